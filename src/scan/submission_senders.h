#ifndef KAVELO_SCAN_SUBMISSION_SENDERS_H_
#define KAVELO_SCAN_SUBMISSION_SENDERS_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "api/client.h"
#include "api/scan_result.h"
#include "api/submit_throttle.h"
#include "base/error.h"
#include "scan/deferred_events.h"
#include "scan/submission.h"

namespace kavelo {

// Sends the bodies of one scan several at once, each on a thread and a connection of its
// own, so that a distant service's answer time is waited out once per `limit` files
// rather than once per file. Nothing is told here: what a submission's client says is
// kept with its outcome, and the caller tells outcomes in its own order, so the story
// reads as if the files had been sent one after another.
//
// How many are in flight follows the run's SubmitThrottle: one until a submission has
// got through, then never more than its limit, which an overloaded service lowers, and
// nothing new before the wait it asked for.
//
// Used from one thread (the caller); the sending threads are its own.
class SubmissionSenders {
 public:
  struct Outcome {
    Result<ScanResult> result;
    DeferredEvents said;  // what the client said during the submission, and the submitter
  };
  // How entry i's body is submitted on a sending thread, with that thread's client,
  // whose lines go to `said`; anything else told about the submission goes there too.
  // Empty: `client.Submit(body)`.
  using Submitter = std::function<Result<ScanResult>(size_t i, Client& client, BodyView body,
                                                     ScanObserver& said)>;

  // Up to `max_threads` threads, started as they are needed, each with a fork of
  // `client` that shares `throttle`.
  SubmissionSenders(const Client& client, std::shared_ptr<SubmitThrottle> throttle,
                    int max_threads, Submitter submit = {});
  // Waits for the submissions in flight to end.
  ~SubmissionSenders();
  SubmissionSenders(const SubmissionSenders&) = delete;
  SubmissionSenders& operator=(const SubmissionSenders&) = delete;

  // Whether another submission may start now.
  bool HasRoom();
  // Sends entry i's body; `done` runs on the sending thread once the body is gone.
  void Send(size_t i, Submission body, std::function<void()> done);
  // Records entry i as failed without sending anything.
  void Fail(size_t i, Error error);
  // Entry i's outcome, once it has one; it is handed out once.
  std::optional<Outcome> Take(size_t i);
  // Waits until entry i has its outcome or, when `room_wanted`, until another
  // submission may start (HasRoom).
  void WaitFor(size_t i, bool room_wanted);

 private:
  struct Job {
    size_t i;
    Submission body;
    std::function<void()> done;
  };
  void Work(std::unique_ptr<Client> client);
  bool HasRoomLocked() const;

  const Client& client_;
  std::shared_ptr<SubmitThrottle> throttle_;
  size_t max_threads_;
  Submitter submit_;
  std::mutex mu_;
  std::condition_variable job_ready_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  std::map<size_t, Outcome> outcomes_;
  size_t in_flight_ = 0;
  size_t idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kavelo

#endif  // KAVELO_SCAN_SUBMISSION_SENDERS_H_
