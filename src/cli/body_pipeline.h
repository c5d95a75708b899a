#ifndef KAVELO_CLI_BODY_PIPELINE_H_
#define KAVELO_CLI_BODY_PIPELINE_H_

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "cli/file_data.h"
#include "cli/submission.h"

namespace kavelo {

// Prepares the request bodies of a directory scan's queue on worker threads, in queue
// order, while the caller submits them one after another, so that the parsing of the
// next files overlaps the upload of the current one. Everything that is sent or
// printed stays with the caller, in queue order, so the output cannot depend on the
// number of workers.
//
// At most `max_in_flight` files are begun and not yet released by the caller: that
// bounds the bodies held at once (the one being sent, those being written, those
// waiting), and with them the scan's memory.
class BodyPipeline {
 public:
  // `queue` must outlive the pipeline; a worker frees each file's source once its body
  // is written. Workers start at once.
  BodyPipeline(std::vector<FileData>* queue, int workers, size_t max_in_flight,
               std::string spill_dir);
  ~BodyPipeline();
  BodyPipeline(const BodyPipeline&) = delete;
  BodyPipeline& operator=(const BodyPipeline&) = delete;

  // Waits for the body of queue entry i; entries are taken in order, each once.
  Result<Submission> Take(size_t i);
  // The caller is done with the body taken last: another file may begin.
  void Release();

 private:
  void Work();

  std::vector<FileData>* queue_;
  std::string spill_dir_;
  size_t max_in_flight_;
  std::mutex mu_;
  std::condition_variable changed_;
  size_t next_ = 0;      // the next entry to begin
  size_t released_ = 0;  // entries the caller is done with
  bool stopping_ = false;
  std::vector<std::optional<Result<Submission>>> done_;
  std::vector<std::thread> workers_;
};

}  // namespace kavelo

#endif  // KAVELO_CLI_BODY_PIPELINE_H_
