#ifndef KAVELO_SCAN_BODY_PIPELINE_H_
#define KAVELO_SCAN_BODY_PIPELINE_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "scan/file_data.h"
#include "scan/submission.h"

namespace kavelo {

// Prepares the request bodies of a directory scan's queue on worker threads, in queue
// order, while the caller submits them one after another, so that the parsing of the
// next files overlaps the walk that queues them and the upload of the current one.
// Everything that is sent or printed stays with the caller, in queue order, so the
// output cannot depend on the number of workers.
//
// The caller is one of the workers: while it waits for a body that is not ready it
// prepares one itself (the entry in turn, or the next one no worker has) instead of
// sleeping until a thread wakes it. As a third thread on two cores it took turns with
// the workers it waited for and moved them between cores; working in their place, it
// made a scan of small files cost about a twentieth less CPU.
//
// Bodies begun and not yet released by the caller are bounded: at most `max_in_flight`
// of them, or more while the finished ones waiting in memory (the one being sent
// included) come to less than `waiting_bytes`, or less than half the largest body
// finished so far when that is more. Small bodies then queue up and keep the workers
// busy through a slow upload, while a run of large ones holds no more than the count
// allows, plus that many bytes. Where bodies run to tens of megabytes a fixed allowance
// is smaller than one of them: a worker that finished the files after a slow one would
// sit idle until the slow one was sent, which left a core idle for a third of a scan of
// Go sources; half a large body more lets it go on. A body that went to a temporary
// file holds no memory and counts for nothing but its place.
//
// Files are begun in queue order, but for large ones: a file of at least `early_bytes`
// of source is begun by a worker thread as soon as one is free and no other such file
// is being prepared, or waits, ahead of its turn. The caller leaves them to the threads
// (but when there are none). Otherwise a long parse would start only when its turn
// came, and the caller would wait on it while the threads sat at the bounds; begun
// early, it is parsed beside the small files before it. Until the caller takes it, it
// counts for neither bound above.
class BodyPipeline {
 public:
  // `workers` prepare bodies at once, the caller among them: workers - 1 threads start
  // at once and take files as they are added.
  BodyPipeline(int workers, size_t max_in_flight, uint64_t waiting_bytes, std::string spill_dir,
               uint64_t early_bytes = UINT64_MAX);
  ~BodyPipeline();
  BodyPipeline(const BodyPipeline&) = delete;
  BodyPipeline& operator=(const BodyPipeline&) = delete;

  // Queues the next file. A worker frees its source once its body is written.
  void Add(FileData file);
  // The body of queue entry i, once added, prepared here or by a worker; entries are
  // taken in order, each once.
  Result<Submission> Take(size_t i);
  // The caller is done with the body of entry i, taken earlier: another file may begin.
  // Bodies may be released in any order and from any thread, so that several can be
  // on their way at once.
  void Release(size_t i);

 private:
  // What one preparer of bodies keeps from file to file: its scratch, and the room its
  // files are read into.
  struct Preparer {
    AnalysisScratch scratch;
    std::string room;
  };
  void Work();
  Result<Submission> Prepare(FileData& file, Preparer& preparer);
  bool Finish(size_t i, Result<Submission> body);
  bool MayBegin() const;
  // The first entry not yet begun; MayBegin() must hold.
  size_t NextInTurn();
  // The entry to begin now; MayBegin() must hold.
  size_t Pick(bool may_go_ahead);

  std::string spill_dir_;
  size_t max_in_flight_;
  uint64_t waiting_bytes_;
  uint64_t early_bytes_;
  std::mutex mu_;
  std::condition_variable work_;   // a file may begin, or the pipeline stops
  std::condition_variable ready_;  // the body the caller waits for is done
  // Entries keep their place as the queue grows; a worker holds one while it works.
  std::deque<FileData> files_;
  std::deque<std::optional<Result<Submission>>> done_;
  std::deque<bool> begun_;
  std::deque<size_t> large_;  // large entries not yet begun, in queue order
  // The large entry begun ahead of its turn, until the caller takes it, and the memory
  // its body holds once finished.
  std::optional<size_t> ahead_;
  uint64_t ahead_bytes_ = 0;
  size_t next_ = 0;          // the first entry in queue order not yet begun
  size_t begun_count_ = 0;   // entries begun
  size_t released_ = 0;      // entries the caller is done with
  uint64_t waiting_ = 0;     // bytes of the finished bodies not yet released
  uint64_t largest_ = 0;     // the most memory one finished body has held
  // Of them, the memory held by each body taken and not yet released.
  std::unordered_map<size_t, uint64_t> taken_bytes_;
  std::optional<size_t> wanted_;  // the entry the caller waits for
  bool stopping_ = false;
  Preparer caller_;
  std::vector<std::thread> workers_;
};

}  // namespace kavelo

#endif  // KAVELO_SCAN_BODY_PIPELINE_H_
