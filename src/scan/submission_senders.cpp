#include "scan/submission_senders.h"

#include "scan/client_output.h"

namespace kavelo {

SubmissionSenders::SubmissionSenders(const Client& client, std::shared_ptr<SubmitThrottle> throttle,
                                     int max_threads, Submitter submit)
    : client_(client),
      throttle_(std::move(throttle)),
      max_threads_(max_threads < 1 ? 1 : static_cast<size_t>(max_threads)),
      submit_(std::move(submit)) {}

SubmissionSenders::~SubmissionSenders() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  job_ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool SubmissionSenders::HasRoom() {
  std::lock_guard<std::mutex> lock(mu_);
  return HasRoomLocked();
}

bool SubmissionSenders::HasRoomLocked() const {
  const auto limit = static_cast<size_t>(throttle_->in_flight_limit());
  return in_flight_ < std::min(max_threads_, limit) &&
         SubmitThrottle::Clock::now() >= throttle_->resume_at();
}

void SubmissionSenders::Send(size_t i, Submission body, std::function<void()> done) {
  bool start_thread;
  {
    std::lock_guard<std::mutex> lock(mu_);
    in_flight_++;
    jobs_.push_back({i, std::move(body), std::move(done)});
    start_thread = idle_ < jobs_.size() && threads_.size() < max_threads_;
  }
  if (start_thread) {
    // The fork is made here, on the caller's thread: the client it copies is not to be
    // read from another.
    threads_.emplace_back([this, client = client_.Fork()]() mutable { Work(std::move(client)); });
  } else {
    job_ready_.notify_one();
  }
}

void SubmissionSenders::Fail(size_t i, Error error) {
  std::lock_guard<std::mutex> lock(mu_);
  outcomes_.emplace(i, Outcome{kavelo::Fail(std::move(error)), {}});
}

std::optional<SubmissionSenders::Outcome> SubmissionSenders::Take(size_t i) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = outcomes_.find(i);
  if (it == outcomes_.end()) return std::nullopt;
  Outcome outcome = std::move(it->second);
  outcomes_.erase(it);
  return outcome;
}

void SubmissionSenders::WaitFor(size_t i, bool room_wanted) {
  std::unique_lock<std::mutex> lock(mu_);
  // Judged on the state itself, not on a change since the caller last looked: an
  // outcome that came in between must not be waited for again.
  auto ready = [&] { return outcomes_.contains(i) || (room_wanted && HasRoomLocked()); };
  const auto resume_at = throttle_->resume_at();
  if (room_wanted && resume_at > SubmitThrottle::Clock::now()) {
    changed_.wait_until(lock, resume_at, ready);
  } else {
    changed_.wait(lock, ready);
  }
}

void SubmissionSenders::Work(std::unique_ptr<Client> client) {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    idle_++;
    job_ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    idle_--;
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();

    Outcome outcome{kavelo::Fail("not sent"), {}};
    {
      ClientOutput to_outcome(*client, outcome.said);
      outcome.result = submit_ ? submit_(job.i, *client, job.body.body.View(), outcome.said)
                               : client->Submit(job.body.body.View());
    }
    // The body's memory goes back before the pipeline hears that it may begin another.
    { Submission sent = std::move(job.body); }
    job.done();

    lock.lock();
    in_flight_--;
    outcomes_.emplace(job.i, std::move(outcome));
    changed_.notify_all();
  }
}

}  // namespace kavelo
