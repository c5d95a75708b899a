/*
 * Worker threads claim queue indexes in rising order, build each body outside the lock and park it
 * in done_, where Take picks it up by index. One mutex guards the counters, the slots and the stop
 * flag. Each Take needs a later Release, or the window fills up and the next Take can wait
 * forever.
 */
#include "cli/body_pipeline.h"

#include <exception>
#include <new>

namespace kavelo {

BodyPipeline::BodyPipeline(std::vector<FileData>* queue, int workers, size_t max_in_flight,
                           std::string spill_dir)
    : queue_(queue),
      spill_dir_(std::move(spill_dir)),
      max_in_flight_(max_in_flight < 1 ? 1 : max_in_flight),
      done_(queue->size()) {
  for (int i = 0; i < workers; i++) workers_.emplace_back([this] { Work(); });
}

BodyPipeline::~BodyPipeline() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void BodyPipeline::Work() {
  AnalysisScratch scratch;
  for (;;) {
    size_t i;
    {
      std::unique_lock<std::mutex> lock(mu_);
      changed_.wait(lock, [&] {
        // With max_in_flight_ 2, entries 0 and 1 begin at once; entry 2 waits until released_ is
        // 1, because 2 - 0 is not below 2.
        return stopping_ || (next_ < done_.size() && next_ - released_ < max_in_flight_);
      });
      if (stopping_) return;
      i = next_++;
    }
    FileData& file = (*queue_)[i];
    Result<Submission> body = [&]() -> Result<Submission> {
      // A worker has no caller to unwind to: running out of memory fails this file.
      try {
        return WriteSubmission(file, scratch, spill_dir_);
      } catch (const std::bad_alloc&) {
        return Fail("out of memory");
      }
    }();
    // The bytes are not needed again; give them back before the next file.
    std::string().swap(file.Source);
    {
      std::lock_guard<std::mutex> lock(mu_);
      done_[i].emplace(std::move(body));
    }
    // Workers and Take wait on the same condition, so waking just one thread could miss the one
    // that needs this body.
    changed_.notify_all();
  }
}

Result<Submission> BodyPipeline::Take(size_t i) {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [&] { return done_[i].has_value(); });
  Result<Submission> body = std::move(*done_[i]);
  // The slot is empty again, so a second Take of the same entry would never return.
  done_[i].reset();
  return body;
}

void BodyPipeline::Release() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    released_++;
  }
  changed_.notify_all();
}

}  // namespace kavelo
