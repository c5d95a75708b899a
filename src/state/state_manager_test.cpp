/*
 * Exercises the scan record store against a real folder under a temporary home. Each test gets a
 * fresh store from the fixture, plants files either through the store or directly with Put, and
 * then checks both the returned results and what is left on disk. Disk failures come from a
 * FaultEnv handed to a second store that is opened on the same home. Exact error prefixes are
 * compared, so a change of wording in the store shows up here.
 */
#include "state/state_manager.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/atomic_write.h"
#include "base/files.h"
#include "testing/fault_env.h"

namespace kavelo {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;

// Drops the loaded value and keeps only success or error, so that a load can sit in one list with
// operations that return a plain Status.
Status ErrorOf(const Result<ScanState>& r) {
  if (r) return {};
  return Fail(r.error());
}

// A temporary HOME for the store, removed afterwards.
class StateManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kavelo-state-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the template has to be a writable
    // array and is copied to home_ only afterwards.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    Result<StateManager> m = StateManager::NewStateManager(home_);
    ASSERT_TRUE(m.has_value()) << m.error().message;
    // The manager has no public constructor and no default one, so the fixture holds an optional
    // and moves the factory's result into it.
    store_.emplace(std::move(*m));
    dir_ = home_ + "/.kavelo/state";
  }
  void TearDown() override {
    fs::remove_all(home_);
  }

  // Bypasses the store, so a test can plant content and names that SaveScanState would never
  // produce.
  void Put(const std::string& name, const std::string& content) {
    ASSERT_TRUE(WriteFileAtomic(dir_ + "/" + name, content, 0644).has_value());
  }
  // The ID is pasted in without JSON escaping, so pass only plain characters.
  static std::string Record(const std::string& id, const std::string& status) {
    return "{\"scan_id\":\"" + id + "\",\"file_path\":\"" + id +
           ".py\",\"start_time\":\"2024-01-02T03:04:05Z\",\"status\":\"" + status + "\"}";
  }
  std::string Read(const std::string& name) { return ReadWholeFile(dir_ + "/" + name).value(); }
  // Sets a file's modification time to `age` before now.
  void Age(const std::string& name, std::chrono::seconds age) {
    // utimensat takes the access time first and the modification time second. Both are set, though
    // only the second matters to CleanupOldStates.
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= age.count();
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, (dir_ + "/" + name).c_str(), times, 0), 0);
  }
  std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    // Directory iteration has no defined order; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> ActiveIDs() {
    Result<std::vector<ScanState>> states = store_->ListActiveScanStates();
    // A fatal assertion cannot be used in a function that returns a value, so the check is
    // non-fatal and the loop is guarded separately.
    EXPECT_TRUE(states.has_value()) << states.error().message;
    std::vector<std::string> ids;
    if (states) {
      for (const ScanState& s : *states) ids.push_back(s.ScanID);
    }
    return ids;
  }

  std::string home_;
  std::string dir_;
  std::optional<StateManager> store_;
};

TEST_F(StateManagerTest, SavedRecordIsAnIndentedFileThatLoadsBack) {
  // The times taken before and after the save bracket the recorded start, which can then be
  // checked without knowing its exact value.
  Timestamp before = LocalNow();
  ASSERT_TRUE(store_->SaveScanState("scan-1", "src/<main>.py").has_value());
  Timestamp after = LocalNow();

  EXPECT_EQ(store_->stateDir(), dir_);
  // The prefix is added even when the ID itself begins with "scan", hence the doubled word.
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"scan_scan-1.json"});
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/scan_scan-1.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  std::string text = Read("scan_scan-1.json");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m,
                               std::regex("\\{\n"
                                          "  \"scan_id\": \"scan-1\",\n"
                                          "  \"file_path\": \"src/\\\\u003cmain\\\\u003e.py\",\n"
                                          "  \"start_time\": \"([^\"]+)\",\n"
                                          "  \"status\": \"active\"\n"
                                          "\\}")))
      << text;

  Result<ScanState> loaded = store_->LoadScanState("scan-1");
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  EXPECT_EQ(loaded->ScanID, "scan-1");
  EXPECT_EQ(loaded->FilePath, "src/<main>.py");
  EXPECT_EQ(loaded->Status, "active");
  // Formatting the loaded time must give the very text in the file, so neither the fraction nor
  // the offset is lost on the way.
  EXPECT_EQ(FormatRfc3339(loaded->StartTime), m[1].str());
  EXPECT_EQ(loaded->StartTime.utc_offset, before.utc_offset);
  EXPECT_GE(TimeBetween(before, loaded->StartTime), Duration(0));
  EXPECT_GE(TimeBetween(loaded->StartTime, after), Duration(0));
}

TEST_F(StateManagerTest, SavingAgainReplacesTheRecord) {
  // The planted start lies in 2001, so a save that kept any of the old record would fail the
  // one-hour check at the end.
  Put("scan_s.json", "{\"scan_id\":\"s\",\"file_path\":\"old.py\","
                     "\"start_time\":\"2001-01-01T00:00:00Z\",\"status\":\"failed\"}");
  ASSERT_TRUE(store_->SaveScanState("s", "new.py").has_value());
  Result<ScanState> loaded = store_->LoadScanState("s");
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->FilePath, "new.py");
  EXPECT_EQ(loaded->Status, "active");
  EXPECT_LT(TimeSince(loaded->StartTime), hours(1));
}

TEST_F(StateManagerTest, UpdateKeepsTheRecordedStartAndRenewsTheFile) {
  // The input is awkward on purpose: a key in different letter case, an unknown member, a fraction
  // with a trailing zero and text after the JSON value. The rewrite must normalise all of it while
  // the instant and its offset stay the same.
  Put("scan_u.json",
      "{\"Scan_ID\":\"u\",\"file_path\":\"a.py\",\"extra\":[1],"
      "\"start_time\":\"2020-05-06T07:08:09.120+02:00\",\"status\":\"active\"} trailing");
  // The file is made 30 hours old before the update. It survives the 24-hour cleanup below only
  // because the rewrite gives it a new modification time.
  Age("scan_u.json", hours(30));
  ASSERT_TRUE(store_->UpdateScanStatus("u", "completed").has_value());
  EXPECT_EQ(Read("scan_u.json"),
            "{\n"
            "  \"scan_id\": \"u\",\n"
            "  \"file_path\": \"a.py\",\n"
            "  \"start_time\": \"2020-05-06T07:08:09.12+02:00\",\n"
            "  \"status\": \"completed\"\n"
            "}");
  ASSERT_TRUE(store_->CleanupOldStates(hours(24)).has_value());
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"scan_u.json"});
}

TEST_F(StateManagerTest, MissingRecord) {
  // Both calls must give the same bare message, which shows that an update adds no prefix of its
  // own to a load failure.
  for (const Status& s : std::vector<Status>{ErrorOf(store_->LoadScanState("nope")),
                   store_->UpdateScanStatus("nope", "failed")}) {
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().message, "scan state not found: nope");
  }
  EXPECT_TRUE(store_->CleanupScanState("nope").has_value());
  // The failed update must not have created a record either.
  EXPECT_TRUE(Entries(dir_).empty());
}

TEST_F(StateManagerTest, UnreadableOrInvalidRecords) {
  struct Case {
    const char* id;
    const char* content;  // nullptr: a directory stands in the file's place
    const char* message_prefix;
  } cases[] = {
      {"dir", nullptr, "failed to read scan state: read "},
      {"junk", "not json", "failed to parse scan state: "},
      {"array", "[1]", "failed to parse scan state: "},
      {"number", "{\"status\": 7}", "failed to parse scan state: cannot read \"status\""},
      {"time", "{\"start_time\": \"yesterday\"}",
       "failed to parse scan state: cannot read \"start_time\": invalid RFC 3339"},
  };
  for (const Case& c : cases) {
    std::string name = std::string("scan_") + c.id + ".json";
    if (c.content == nullptr) fs::create_directory(dir_ + "/" + name);
    else Put(name, c.content);
    // An update has to read the record first, so it fails with the same message as a load and
    // never reaches the write.
    for (const Status& s : std::vector<Status>{ErrorOf(store_->LoadScanState(c.id)),
                     store_->UpdateScanStatus(c.id, "failed")}) {
      ASSERT_FALSE(s.has_value()) << c.id;
      EXPECT_TRUE(s.error().message.starts_with(c.message_prefix))
          << c.id << ": " << s.error().message;
    }
  }
}

TEST_F(StateManagerTest, NullMembersLeaveTheRecordBlank) {
  // The file path is absent and two other members are null, yet the status after them is still
  // read.
  Put("scan_n.json", "{\"scan_id\": null, \"start_time\": null, \"status\": \"failed\"}");
  Result<ScanState> loaded = store_->LoadScanState("n");
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  EXPECT_EQ(loaded->ScanID, "");
  EXPECT_EQ(loaded->StartTime, Timestamp{});
  EXPECT_EQ(loaded->Status, "failed");
}

TEST_F(StateManagerTest, ListsActiveRecordsInByteOrderOfNames) {
  // An empty folder is a valid store and lists nothing.
  EXPECT_TRUE(ActiveIDs().empty());
  Put("scan_b.json", Record("b", "active"));
  Put("scan_a.json", Record("a", "active"));
  Put("scan_B.json", Record("B", "active"));
  // An empty ID still gives a matching name, so this record is listed.
  Put("scan_.json", Record("", "active"));
  // The status comparison is exact, so a capital letter keeps this record out.
  Put("scan_c.json", Record("c", "Active"));
  Put("scan_d.json", Record("d", "completed"));
  Put("scan_e.json", Record("e", "failed"));
  // Cut off in the middle of the object, this file fails to parse and is passed over.
  Put("scan_f.json", "{\"scan_id\": \"f\", \"status\": ");
  // This record and the next are active, but their names lack the suffix or the prefix, so they
  // are not opened.
  Put("scan_g.txt", Record("g", "active"));
  Put("other.json", Record("o", "active"));
  fs::create_directory(dir_ + "/scan_h.json");
  // The order comes from the whole file names: '.' sorts before 'B', and 'B' before 'a', so the
  // empty ID leads.
  EXPECT_EQ(ActiveIDs(), (std::vector<std::string>{"", "B", "a", "b"}));
}

TEST_F(StateManagerTest, VanishedDirectoryListsNothing) {
  // The store was opened while the folder existed. Its later absence must read as "no records",
  // not as an error.
  fs::remove_all(dir_);
  EXPECT_TRUE(ActiveIDs().empty());
  EXPECT_TRUE(store_->CleanupOldStates(hours(24)).has_value());
}

TEST_F(StateManagerTest, AgeOutLooksAtModificationTimeOnly) {
  // The ages of 25 and 23 hours lie on either side of the 24-hour limit. Status and content vary
  // to show that they play no part, and other.json shows that an old file with a foreign name is
  // left alone.
  struct Case {
    const char* name;
    std::string content;
    int age_hours;
    bool stays;
  } cases[] = {
      {"scan_old.json", Record("old", "active"), 25, false},
      {"scan_young.json", Record("young", "active"), 23, true},
      {"scan_done.json", Record("done", "completed"), 25, false},
      {"scan_.json", Record("", "active"), 25, false},
      {"scan_junk.json", "junk", 25, false},
      {"other.json", Record("other", "active"), 25, true},
  };
  // The expected survivors come from the table itself, sorted below because Entries returns sorted
  // names.
  std::vector<std::string> staying;
  for (const Case& c : cases) {
    Put(c.name, c.content);
    Age(c.name, hours(c.age_hours));
    if (c.stays) staying.push_back(c.name);
  }
  std::sort(staying.begin(), staying.end());
  ASSERT_TRUE(store_->CleanupOldStates(hours(24)).has_value());
  EXPECT_EQ(Entries(dir_), staying);
  // Extreme ages must not overflow the cutoff: the largest keeps all, the most negative
  // puts the cutoff in the future.
  ASSERT_TRUE(store_->CleanupOldStates(Duration::max()).has_value());
  EXPECT_EQ(Entries(dir_), staying);
  ASSERT_TRUE(store_->CleanupOldStates(Duration::min()).has_value());
  // With the cutoff in the future even the young record goes, and only the file whose name does
  // not match is left.
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"other.json"});
}

TEST_F(StateManagerTest, CleanupRemovesTheRecord) {
  ASSERT_TRUE(store_->SaveScanState("gone", "x.py").has_value());
  ASSERT_TRUE(store_->CleanupScanState("gone").has_value());
  EXPECT_TRUE(Entries(dir_).empty());
  // A directory under a record's name makes unlink fail with something other than ENOENT, the one
  // error that cleanup ignores.
  fs::create_directory(dir_ + "/scan_full.json");
  Put("scan_full.json/inner", "x");
  Status s = store_->CleanupScanState("full");
  ASSERT_FALSE(s.has_value());
  EXPECT_TRUE(s.error().message.starts_with("failed to cleanup scan state: remove " + dir_))
      << s.error().message;
}

// Identifiers that would name a file elsewhere are refused before any file is touched.
TEST_F(StateManagerTest, RefusesIdentifiersThatAreNotFileNames) {
  // Without the refusal, "x/../../victim" would reach HOME/.kavelo/victim.json.
  fs::create_directory(dir_ + "/scan_x");
  // The path resolves only because the directory scan_x exists: from state/scan_x, the first ".."
  // leads to state and the second to .kavelo, where this file lies.
  ASSERT_TRUE(WriteFileAtomic(home_ + "/.kavelo/victim.json", "keep", 0644).has_value());
  Put("scan_a.json", Record("a", "active"));
  // The name without a suffix is what "scan_a\0b.json" would become if a C call stopped at the
  // NUL, so its survival shows that the third kind of ID was refused.
  Put("scan_a", Record("a", "active"));
  // The length is given for the last ID because a string built from the literal alone would end at
  // the NUL and be a harmless "a".
  for (std::string id : {std::string("x/../../victim"), std::string("x\\..\\..\\victim"),
                         std::string("/"), std::string("\\"), std::string("a\0b", 3)}) {
    std::vector<Status> results{
        store_->SaveScanState(id, "f.py"),
        ErrorOf(store_->LoadScanState(id)),
        store_->UpdateScanStatus(id, "failed"),
        store_->CleanupScanState(id),
    };
    for (const Status& s : results) {
      ASSERT_FALSE(s.has_value()) << id;
      // The refusal carries no "failed to ..." prefix in any of the four operations, since the ID
      // check comes before the wrapped steps.
      EXPECT_TRUE(s.error().message.starts_with("invalid scan ID \"")) << s.error().message;
    }
  }
  EXPECT_EQ(ReadWholeFile(home_ + "/.kavelo/victim.json").value(), "keep");
  EXPECT_EQ(Entries(home_ + "/.kavelo"), (std::vector<std::string>{"state", "victim.json"}));
  // Neither the refused saves nor the refused cleanups may have added or removed an entry.
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"scan_a", "scan_a.json", "scan_x"}));
  EXPECT_TRUE(Entries(dir_ + "/scan_x").empty());
}

TEST_F(StateManagerTest, StateDirectoryThatCannotBeCreated) {
  std::string file_home = home_ + "/plain-file";
  // A plain file stands where the home directory should be, so no folder can be made beneath it.
  ASSERT_TRUE(WriteFileAtomic(file_home, "", 0644).has_value());
  Result<StateManager> m = StateManager::NewStateManager(file_home);
  ASSERT_FALSE(m.has_value());
  EXPECT_EQ(m.error().message,
            "failed to create state directory: mkdir " + file_home + ": Not a directory");

  Result<StateManager> homeless = StateManager::NewStateManager("");
  ASSERT_FALSE(homeless.has_value());
  EXPECT_EQ(homeless.error().message,
            "failed to get home directory: neither $HOME nor the user database names one");
}

// Rewriting a record (as resume does to mark it completed or failed) must work for
// identifiers up to the file-name limit, keep the mode the record has, and reach the
// disk even in a folder that admits no new file.
TEST_F(StateManagerTest, UpdateSurvivesLongNamesModesAndAFullFolder) {
  // 255 bytes is the usual limit for one file name. A temporary file named after the record with
  // something appended would exceed it, so this update fails if the writer ever names its files
  // that way.
  const std::string long_id(245, 'i');  // "scan_" + 245 + ".json" = 255 bytes
  ASSERT_TRUE(store_->SaveScanState(long_id, "a.py").has_value());
  ASSERT_TRUE(store_->UpdateScanStatus(long_id, "completed").has_value());
  EXPECT_EQ(store_->LoadScanState(long_id)->Status, "completed");

  ASSERT_TRUE(store_->SaveScanState("private", "b.py").has_value());
  const std::string path = dir_ + "/scan_private.json";
  // The mode is narrowed after the save. The update must keep 0600 and not return to the 0644
  // given to new records.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  ASSERT_TRUE(store_->UpdateScanStatus("private", "failed").has_value());
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // No new file can be made in the folder: the record is rewritten in place.
  testing::FaultEnv env;
  // Opening the writer's temporary files now fails with ENOSPC, while opening the record itself
  // still works.
  env.Inject({testing::FaultEnv::Call::kOpen, ENOSPC, dir_ + "/.kavelo-tmp-"});
  Result<StateManager> full = StateManager::NewStateManager(home_, env);
  ASSERT_TRUE(full.has_value());
  ASSERT_TRUE(full->UpdateScanStatus("private", "completed").has_value());
  EXPECT_EQ(full->LoadScanState("private")->Status, "completed");
  // The in-place rewrite must leave no temporary file behind.
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"scan_" + long_id + ".json", "scan_private.json"}));
  // A new record cannot be made there, and says why.
  Status saved = full->SaveScanState("new", "c.py");
  // The fallback needs an existing file to rewrite, and this record has none.
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(saved.error().message.starts_with("failed to save scan state: open ")) << saved.error().message;
  EXPECT_TRUE(saved.error().message.ends_with("No space left on device")) << saved.error().message;
}

// Failures of the disk reach the caller in the store's own words and leave the
// record as it was.
TEST_F(StateManagerTest, FailedRewriteKeepsTheRecord) {
  ASSERT_TRUE(store_->SaveScanState("s1", "a.py").has_value());
  // The three calls are the later stages of an atomic write: filling the temporary file, flushing
  // it and moving it over the record.
  for (testing::FaultEnv::Call call : {testing::FaultEnv::Call::kWrite,
                                       testing::FaultEnv::Call::kFsync,
                                       testing::FaultEnv::Call::kRename}) {
    testing::FaultEnv env;
    // The path limits the fault to temporary files, so the load inside the update still succeeds
    // and the failure comes from the write.
    env.Inject({call, EIO, "/.kavelo-tmp-"});
    Result<StateManager> faulty = StateManager::NewStateManager(home_, env);
    ASSERT_TRUE(faulty.has_value());
    Status s = faulty->UpdateScanStatus("s1", "completed");
    ASSERT_FALSE(s.has_value());
    EXPECT_TRUE(s.error().message.starts_with("failed to update scan state: ")) << s.error().message;
    // The check goes through the store without faults and must find the old status, so the failed
    // update changed nothing.
    EXPECT_EQ(store_->LoadScanState("s1")->Status, "active");
  }
}

// A record that is a FIFO or a link to a device never hangs or exhausts the store:
// loading it fails, and listing passes over it.
TEST_F(StateManagerTest, RecordsThatAreNotFilesAreUnreadable) {
  ASSERT_TRUE(store_->SaveScanState("good", "a.py").has_value());
  // Opening a FIFO for reading normally blocks until a writer appears, so a plain read of this
  // record could wait forever.
  ASSERT_EQ(::mkfifo((dir_ + "/scan_fifo.json").c_str(), 0644), 0);
  // A device like this one never reports an end of file, so reading until the end would not
  // finish.
  ASSERT_EQ(::symlink("/dev/zero", (dir_ + "/scan_zero.json").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/urandom", (dir_ + "/scan_random.json").c_str()), 0);
  for (const char* id : {"fifo", "zero", "random"}) {
    Result<ScanState> loaded = store_->LoadScanState(id);
    ASSERT_FALSE(loaded.has_value()) << id;
    EXPECT_EQ(loaded.error().message, "failed to read scan state: not a regular file");
  }
  // The listing meets all three odd entries and must still return the one real record.
  EXPECT_EQ(ActiveIDs(), std::vector<std::string>{"good"});
}

}  // namespace
}  // namespace kavelo
