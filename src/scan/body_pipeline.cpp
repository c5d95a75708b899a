#include "scan/body_pipeline.h"

#include <algorithm>
#include <exception>
#include <new>

#include "scan/source_file.h"

namespace kavelo {
namespace {

// The most source room a worker keeps for the next file.
constexpr size_t kKeptRoomBytes = size_t{8} << 20;

// What a finished body holds in memory while it waits: nothing once it is in a file.
uint64_t MemoryHeld(const Submission& body) {
  return body.body.spilled() ? 0 : body.body.size();
}

}  // namespace

BodyPipeline::BodyPipeline(int workers, size_t max_in_flight, uint64_t waiting_bytes,
                           std::string spill_dir, uint64_t early_bytes)
    : spill_dir_(std::move(spill_dir)),
      max_in_flight_(max_in_flight < 1 ? 1 : max_in_flight),
      waiting_bytes_(waiting_bytes),
      early_bytes_(early_bytes) {
  // The caller prepares bodies too (in Take), so one worker fewer runs on a thread of
  // its own.
  for (int i = 1; i < workers; i++) workers_.emplace_back([this] { Work(); });
}

BodyPipeline::~BodyPipeline() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void BodyPipeline::Add(FileData file) {
  bool may_begin;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (file.Size >= early_bytes_) large_.push_back(files_.size());
    files_.push_back(std::move(file));
    done_.emplace_back();
    begun_.push_back(false);
    may_begin = MayBegin();
  }
  if (may_begin) work_.notify_one();
}

bool BodyPipeline::MayBegin() const {
  // The entry begun ahead of its turn counts for neither bound until the caller takes
  // it: held there, it would leave the files in turn one place short for as long as it
  // waited, and workers would take turns with the sender instead of working beside it.
  // There is at most one such entry.
  const size_t in_flight = begun_count_ - released_ - (ahead_ ? 1 : 0);
  return begun_count_ < files_.size() &&
         (in_flight < max_in_flight_ ||
          waiting_ - ahead_bytes_ < std::max(waiting_bytes_, largest_ / 2));
}

size_t BodyPipeline::NextInTurn() {
  while (begun_[next_]) next_++;
  return next_;
}

size_t BodyPipeline::Pick(bool may_go_ahead) {
  size_t i = NextInTurn();
  // Whatever the places in flight: the entry in turn is not left waiting, as the caller
  // prepares it when no thread has (and a thread takes a large one first).
  if (may_go_ahead && !large_.empty() && !ahead_ && large_.front() != next_) {
    i = large_.front();
    ahead_ = i;
  }
  if (!large_.empty() && large_.front() == i) large_.pop_front();
  begun_[i] = true;
  begun_count_++;
  return i;
}

Result<Submission> BodyPipeline::Prepare(FileData& file, Preparer& preparer) {
  Result<Submission> body = [&]() -> Result<Submission> {
    // A thread has no caller to unwind to, and a file must fail the same way whoever
    // prepares it: running out of memory fails this file.
    try {
      if (!file.Unread) return WriteSubmission(file, preparer.scratch, spill_dir_);
      file.Source.swap(preparer.room);
      Status read = ReadSourceInto(file, &file.Source);
      Result<Submission> written =
          read ? WriteSubmission(file, preparer.scratch, spill_dir_) : Fail(read.error());
      file.Source.swap(preparer.room);
      return written;
    } catch (const std::bad_alloc&) {
      return Fail("out of memory");
    }
  }();
  // The bytes are not needed again; give them back before the next file. The room
  // stays unless it is larger than sources usually are.
  std::string().swap(file.Source);
  if (preparer.room.capacity() > kKeptRoomBytes) std::string().swap(preparer.room);
  return body;
}

// Under the lock: entry i is done. Whether the caller waits for it.
bool BodyPipeline::Finish(size_t i, Result<Submission> body) {
  const uint64_t held = body ? MemoryHeld(*body) : 0;
  waiting_ += held;
  largest_ = std::max(largest_, held);
  if (ahead_ == i) ahead_bytes_ = held;
  done_[i].emplace(std::move(body));
  return wanted_ == i;
}

void BodyPipeline::Work() {
  Preparer preparer;
  for (;;) {
    size_t i;
    FileData* file;
    {
      std::unique_lock<std::mutex> lock(mu_);
      work_.wait(lock, [&] { return stopping_ || MayBegin(); });
      if (stopping_) return;
      i = Pick(true);
      file = &files_[i];
      // Wakes are passed on one at a time, to a worker that has a file to begin: on
      // these machines a needless wake costs about as much as parsing a small file.
      if (MayBegin()) work_.notify_one();
    }
    Result<Submission> body = Prepare(*file, preparer);
    bool wanted, may_begin;
    {
      std::lock_guard<std::mutex> lock(mu_);
      wanted = Finish(i, std::move(body));
      may_begin = MayBegin();
    }
    if (wanted) ready_.notify_one();
    // A larger body raises the allowance, which may let another worker begin.
    if (may_begin) work_.notify_one();
  }
}

Result<Submission> BodyPipeline::Take(size_t i) {
  std::unique_lock<std::mutex> lock(mu_);
  wanted_ = i;
  bool woke_worker = false;
  while (!done_[i].has_value()) {
    // Rather than sleep until a worker is done with it, the caller prepares a body
    // itself: the entry in turn, or the next one no worker has. Not a large file while
    // there are threads to take it: its long parse would hold up the bodies behind it,
    // and the workers would sit at the bounds meanwhile.
    if (MayBegin() && (workers_.empty() || files_[NextInTurn()].Size < early_bytes_)) {
      const size_t j = Pick(false);
      FileData& file = files_[j];
      const bool more = MayBegin();
      lock.unlock();
      if (more) work_.notify_one();
      Result<Submission> body = Prepare(file, caller_);
      lock.lock();
      Finish(j, std::move(body));
      if (j != i && MayBegin()) {
        lock.unlock();
        work_.notify_one();
        lock.lock();
      }
      continue;
    }
    // A large file in turn is a thread's; make sure one is awake to take it.
    if (MayBegin() && !woke_worker) {
      woke_worker = true;
      lock.unlock();
      work_.notify_one();
      lock.lock();
      continue;
    }
    ready_.wait(lock);
  }
  wanted_.reset();
  Result<Submission> body = std::move(*done_[i]);
  done_[i].reset();
  if (ahead_ == i) {
    ahead_.reset();
    ahead_bytes_ = 0;
  }
  taken_bytes_[i] = body ? MemoryHeld(*body) : 0;
  return body;
}

void BodyPipeline::Release(size_t i) {
  bool may_begin;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto taken = taken_bytes_.find(i);
    if (taken == taken_bytes_.end()) return;
    released_++;
    waiting_ -= taken->second;
    taken_bytes_.erase(taken);
    may_begin = MayBegin();
  }
  if (may_begin) work_.notify_one();
}

}  // namespace kavelo
