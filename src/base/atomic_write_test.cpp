#include "base/atomic_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/files.h"
#include "testing/fault_env.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::FaultEnv;
using testing::TempDir;
using Call = FaultEnv::Call;

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// The publication order that makes the new content durable: the data is synced
// before the rename, and the folder after it.
TEST(AtomicWriteTest, SyncsFileThenRenamesThenSyncsFolder) {
  TempDir dir;
  const std::string path = dir.Write("record", "old");
  FaultEnv env;
  ASSERT_TRUE(WriteFileAtomic(path, "new", AtomicWriteOptions{}, env).has_value());
  EXPECT_EQ(*ReadWholeFile(path), "new");
  const std::vector<std::string>& calls = env.calls();
  ASSERT_GE(calls.size(), 5u);
  const std::string tmp = calls[0].substr(5);  // "open TMP"
  EXPECT_TRUE(tmp.starts_with(dir.Join(".kavelo-tmp-"))) << tmp;
  EXPECT_TRUE(tmp.ends_with("-record")) << tmp;
  EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
            (std::vector<std::string>{"fsync " + tmp, "rename " + tmp + " " + path,
                                      "open " + dir.path(), "fsync " + dir.path()}));
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"record"});
}

// Each failing call leaves the old file as it was and no temporary file behind, and
// names what failed.
TEST(AtomicWriteTest, FailuresKeepTheOldFile) {
  struct Case {
    Call call;
    int err;
    std::string message_start;
  };
  const Case cases[] = {
      {Call::kWrite, ENOSPC, "write "},   // a full disk
      {Call::kFsync, EIO, "sync "},       // the data never reached the disk
      {Call::kFchmod, EPERM, "chmod "},
      {Call::kClose, EIO, "close "},      // NFS reports write-back errors here
      {Call::kRename, EXDEV, "rename "},
      {Call::kOpen, EACCES, "open "},     // no temporary file can be made
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message_start);
    TempDir dir;
    const std::string path = dir.Write("record", "old");
    FaultEnv env;
    env.Inject({c.call, c.err, "/.kavelo-tmp-"});
    Status s = WriteFileAtomic(path, "new", AtomicWriteOptions{}, env);
    ASSERT_FALSE(s.has_value());
    EXPECT_TRUE(s.error().message.starts_with(c.message_start)) << s.error().message;
    EXPECT_NE(s.error().message.find(std::strerror(c.err)), std::string::npos) << s.error().message;
    EXPECT_EQ(*ReadWholeFile(path), "old");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"record"});
  }
}

// After the rename the new content is in place; a failed folder sync is still
// reported, since the rename itself may not survive a crash.
TEST(AtomicWriteTest, FailedFolderSyncIsReported) {
  TempDir dir;
  const std::string path = dir.Write("record", "old");
  FaultEnv env;
  env.Inject({Call::kFsync, EIO, dir.path(), false, /*exact=*/true});
  Status s = WriteFileAtomic(path, "new", AtomicWriteOptions{}, env);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().message, "sync " + dir.path() + ": Input/output error");
  EXPECT_EQ(*ReadWholeFile(path), "new");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"record"});
}

TEST(AtomicWriteTest, ShortTemporaryNameForLongFileNames) {
  TempDir dir;
  const std::string path = dir.Join(std::string(250, 'n') + ".json");
  ASSERT_TRUE(WriteFileAtomic(path, "first", 0644).has_value());
  ASSERT_TRUE(WriteFileAtomic(path, "second", 0644).has_value());
  EXPECT_EQ(*ReadWholeFile(path), "second");
  EXPECT_EQ(Entries(dir.path()).size(), 1u);
}

TEST(AtomicWriteTest, ModeOfNewAndKeptFiles) {
  TempDir dir;
  const std::string path = dir.Join("record");
  AtomicWriteOptions keep;
  keep.mode = 0644;
  keep.keep_mode = true;
  ASSERT_TRUE(WriteFileAtomic(path, "a", keep).has_value());
  EXPECT_EQ(ModeOf(path), 0644u);
  ::chmod(path.c_str(), 0600);
  ASSERT_TRUE(WriteFileAtomic(path, "b", keep).has_value());
  EXPECT_EQ(ModeOf(path), 0600u);
  // Without keep_mode the given mode wins, as for the token file.
  ASSERT_TRUE(WriteFileAtomic(path, "c", 0640).has_value());
  EXPECT_EQ(ModeOf(path), 0640u);
}

// A folder that admits no new file: the temporary file cannot be made, so an existing
// file is rewritten where it is; a file that does not exist yet cannot be made either.
TEST(AtomicWriteTest, InPlaceWhenNoTemporaryFileCanBeMade) {
  TempDir dir;
  const std::string path = dir.Write("record", "old and longer");
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  AtomicWriteOptions options;
  options.in_place_fallback = true;
  FaultEnv env;
  env.Inject({Call::kOpen, EACCES, "", /*only_creating=*/true});
  ASSERT_TRUE(WriteFileAtomic(path, "new", options, env).has_value());
  EXPECT_EQ(*ReadWholeFile(path), "new");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, before.st_ino);
  EXPECT_NE(std::find(env.calls().begin(), env.calls().end(), "fsync " + path), env.calls().end());

  Status absent = WriteFileAtomic(dir.Join("absent"), "x", options, env);
  ASSERT_FALSE(absent.has_value());
  EXPECT_NE(absent.error().message.find("Permission denied"), std::string::npos);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"record"});
}

// The same with real permission bits, in a child without root's override.
TEST(AtomicWriteTest, InPlaceInAReadOnlyFolder) {
  TempDir dir;
  const std::string sub = dir.Mkdir("state");
  const std::string path = dir.Write("state/record", "old");
  ::chmod(dir.path().c_str(), 0755);
  ::chown(sub.c_str(), 65534, 65534);
  ::chown(path.c_str(), 65534, 65534);
  ::chmod(sub.c_str(), 0555);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    AtomicWriteOptions options;
    options.in_place_fallback = true;
    ::_exit(WriteFileAtomic(path, "new", options).has_value() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::chmod(sub.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(*ReadWholeFile(path), "new");
}

TEST(AtomicWriteTest, WritesThroughALinkNextToItsTarget) {
  TempDir dir;
  const std::string real = dir.Write("real/config", "old");
  const std::string link = dir.Symlink("real/config", "config");
  const std::string chain = dir.Symlink(link, "config2");
  AtomicWriteOptions options;
  options.mode = 0600;
  options.follow_link = true;
  FaultEnv env;
  ASSERT_TRUE(WriteFileAtomic(chain, "new", options, env).has_value());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::is_symlink(chain));
  EXPECT_EQ(*ReadWholeFile(real), "new");
  EXPECT_EQ(ModeOf(real), 0600u);
  EXPECT_TRUE(env.calls()[0].starts_with("open " + dir.Join("real/.kavelo-tmp-"))) << env.calls()[0];
  // A link to a file not made yet makes it.
  const std::string dangling = dir.Symlink("real/later", "later");
  ASSERT_TRUE(WriteFileAtomic(dangling, "made", options).has_value());
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
  EXPECT_EQ(*ReadWholeFile(dir.Join("real/later")), "made");
}

// A writer killed between creating and renaming its temporary file leaves it behind,
// possibly holding a token; the next write in the folder this program owns removes it,
// but never the temporary file of a writer still running. In any other folder (one
// --output names) nothing but the writer's own file is touched, whatever its name.
TEST(AtomicWriteTest, RemovesLeftoversOfDeadWritersOnlyInTheOwnedFolder) {
  pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string live = ".kavelo-tmp-" + std::to_string(::getpid()) + "-0123456789ab-config";
  const std::vector<std::string> leftovers = {
      ".config.tmp-Ab12Cd",
      ".kavelo-tmp-" + std::to_string(dead) + "-0123456789ab-config",
      ".tmp-" + std::to_string(dead) + "-0123456789ab",
  };
  for (bool owned : {true, false}) {
    SCOPED_TRACE(owned ? "owned" : "not owned");
    TempDir dir;
    for (const std::string& name : leftovers) dir.Write(name, "kavelo_old_token");
    dir.Write(live, "in flight");
    dir.Write(".other.tmp-Ab12Cd", "not ours to judge");
    AtomicWriteOptions options;
    options.mode = 0600;
    if (owned) options.owned_folder = dir.path();
    ASSERT_TRUE(WriteFileAtomic(dir.Join("config"), "{}", options).has_value());
    std::vector<std::string> want = {".other.tmp-Ab12Cd", live, "config"};
    if (!owned) want.insert(want.end(), leftovers.begin(), leftovers.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Entries(dir.path()), want);
  }
}

// What is not a regular file is never renamed over: a result file is written into it
// as it stands (through a link too), a kept file refuses it. A FIFO nobody reads is an
// error, not a wait.
TEST(AtomicWriteTest, NeverReplacesWhatIsNotARegularFile) {
  TempDir dir;
  const std::string fifo = dir.Join("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string link = dir.Symlink(fifo, "link");
  AtomicWriteOptions into;
  into.follow_link = true;
  into.other_files = AtomicWriteOptions::OtherFiles::kWriteInto;
  for (const std::string& path : {fifo, link}) {
    SCOPED_TRACE(path);
    std::string got;
    std::thread reader([&] {
      std::ifstream in(fifo, std::ios::binary);
      got.assign(std::istreambuf_iterator<char>(in), {});
    });
    // The reader may not have opened its end yet: a missing reader is reported at once.
    Status written;
    for (int attempt = 0; attempt < 500; attempt++) {
      written = WriteFileAtomic(path, "results", into);
      if (written || written.error().message.find("No such device") == std::string::npos) break;
      ::usleep(10000);
    }
    // Should the reader still wait in its open, an empty write lets it finish.
    if (!written) ::close(::open(fifo.c_str(), O_WRONLY));
    reader.join();
    ASSERT_TRUE(written.has_value()) << written.error().message;
    EXPECT_EQ(got, "results");
  }
  Status unread = WriteFileAtomic(fifo, "results", into);
  ASSERT_FALSE(unread.has_value());
  EXPECT_EQ(unread.error().message, "open " + fifo + ": No such device or address");

  AtomicWriteOptions kept;
  kept.mode = 0600;
  kept.follow_link = true;
  for (const std::string& path : {fifo, link}) {
    Status refused = WriteFileAtomic(path, "kavelo_a_b", kept);
    ASSERT_FALSE(refused.has_value()) << path;
    EXPECT_EQ(refused.error().message, path + " is not a regular file");
  }
  struct stat st;
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"fifo", "link"}));
}

}  // namespace
}  // namespace kavelo
