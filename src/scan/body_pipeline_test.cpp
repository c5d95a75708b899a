#include "scan/body_pipeline.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scan/source_file.h"
#include "testing/body_bytes.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::BodyBytes;
using testing::TempDir;

// The queue: every other file only checked on disk, as a directory scan's walk leaves
// it for a worker to read, the rest held in memory; one checked file is gone by the
// time it is read.
std::vector<FileData> Files(const TempDir& dir) {
  std::vector<FileData> files;
  for (int i = 0; i < 24; i++) {
    const std::string n = std::to_string(i);
    const FileData kinds[] = {
        {dir.Join("a" + n + ".py"), "python", "def f" + n + "(x):\n  return x\n"},
        {dir.Join("b" + n + ".go"), "go", "package p\nfunc F() int { return " + n + " }\n"},
        {dir.Join("c" + n + ".rs"), "rust", "fn main() {}"},  // fails
        {dir.Join("d" + n + ".tsx"), "tsx", std::string(size_t(i) * 40, ' ') + "<a/>;\n"},
    };
    FileData file = kinds[i % 4];
    file.Size = file.Source.size();
    if (i % 2 == 1) {
      dir.Write(file.Path.substr(dir.path().size() + 1), file.Source);
      Result<FileData> checked = CheckSourceFile(file.Path);
      EXPECT_TRUE(checked.has_value() && checked->Unread && checked->Size == file.Size);
      if (checked) file = *checked;
      if (i == 13) ::unlink(file.Path.c_str());
    }
    files.push_back(file);
  }
  return files;
}

// Files added while the workers already run come out in queue order, each as the body
// (or the error) its own submission writes, whether one body may be in flight at a
// time or finished ones may wait in numbers, with more workers than files in flight,
// and with large files begun ahead of their turn (or not, where one place in flight
// leaves no room for it).
TEST(BodyPipelineTest, BodiesComeOutInQueueOrderWhateverTheBounds) {
  TempDir spill, sources;
  const std::vector<FileData> files = Files(sources);
  std::vector<std::string> want;
  AnalysisScratch scratch;
  for (FileData file : files) {
    Result<Submission> body = Fail("not read");
    if (Status read = file.Unread ? ReadSourceInto(file, &file.Source) : Status{}; !read) {
      body = Fail(read.error());
    } else {
      body = WriteSubmission(file, scratch, spill.path());
    }
    want.push_back(body ? BodyBytes(body->body.View()) : "error: " + body.error().message);
  }
  EXPECT_EQ(want[13], "error: cannot read file " + files[13].Path + ": open " + files[13].Path +
                          ": No such file or directory");
  struct Bounds {
    int workers;
    size_t in_flight;
    uint64_t waiting_bytes;
    uint64_t early_bytes;
  } cases[] = {{1, 1, 0, UINT64_MAX}, {3, 1, 0, UINT64_MAX}, {4, 2, 1 << 10, UINT64_MAX},
               {2, 3, UINT64_MAX, UINT64_MAX}, {1, 1, 0, 200},  {2, 3, 0, 200},
               {2, 2, 1 << 10, 400},           {4, 3, UINT64_MAX, 1}};
  for (const Bounds& b : cases) {
    SCOPED_TRACE(std::to_string(b.workers) + " workers, " + std::to_string(b.in_flight) +
                 " in flight, " + std::to_string(b.waiting_bytes) + " bytes waiting, early from " +
                 std::to_string(b.early_bytes));
    BodyPipeline pipeline(b.workers, b.in_flight, b.waiting_bytes, spill.path(), b.early_bytes);
    size_t added = 0, taken = 0;
    // Half the queue first; the rest is added while the first quarter is being sent.
    for (; added < files.size() / 2; added++) pipeline.Add(files[added]);
    for (; taken < files.size(); taken++) {
      if (taken == files.size() / 4) {
        for (; added < files.size(); added++) pipeline.Add(files[added]);
      }
      Result<Submission> body = pipeline.Take(taken);
      EXPECT_EQ(body ? BodyBytes(body->body.View()) : "error: " + body.error().message,
                want[taken])
          << files[taken].Path;
      pipeline.Release(taken);
    }
  }
}

}  // namespace
}  // namespace kavelo
