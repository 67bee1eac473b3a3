// The task file: its exact format (kept files of each shape under
// tests/fixtures/tasks), the round trip of every field with 64-bit offsets,
// how loaded slices are sorted into the lists, the atomic replacement, and
// the save barrier that keeps the file from claiming unflushed bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "CDownloadThread.h"
#include "TasksTestSupport.h"
#include "platform/NamedMutex.h"
#include "platform/SharedFile.h"

namespace tasks_test {
namespace {

// One gibibyte, 1073741824 bytes, so that lengths and offsets past 32 bits can be written as small
// multiples of it.
constexpr int64_t kGiB = 1LL << 30;

// Every test here runs on the sandbox that TasksTest sets up, so the task file path, local path
// and logged lines belong to that test alone.
class TaskFileTest : public TasksTest {
 protected:
  // A manager as the kept files were written by.
  std::unique_ptr<CDownloadTaskManager> FixtureManager() const {
    // Uses the same URL and local path that the kept files record, because the saved text is
    // compared with them byte for byte and any other path would show up as a difference.
    return std::make_unique<CDownloadTaskManager>(kFixtureUrl, kFixtureLocalPath, TaskFilePath());
  }
  // A manager on the sandbox's files that reads the task file.
  std::unique_ptr<CDownloadTaskManager> Loaded(bool* noStates = nullptr) const {
    auto manager = Manager(kFixtureUrl);
    // The result is true only when the file records no slice states, as the stateless test shows;
    // the tests that need that answer ask for it through noStates.
    const bool result = manager->loadTaskFromFile(1);
    if (noStates) *noStates = result;
    return manager;
  }
  // Reads back whatever saveTaskFile last wrote at the task file path.
  std::string SavedText() const { return testing_support::ReadFile(TaskFilePath()); }
};

// ---- The format -------------------------------------------------------------------

// Brings a fresh manager into the state that a kept file records.
struct Shape {
  // File name under the fixtures folder; its part before the first dot also names the test case.
  const char* fixture;
  std::function<void(CDownloadTaskManager*)> build;
};

void Fresh10MiB(CDownloadTaskManager* manager) {
  // The length must be known before generateDownloadTask; with the default slicing this
  // 10485760-byte file gives the two slices the stateless test counts.
  KnowLength(kFixtureUrl, 10485760);
  ASSERT_EQ(manager->generateDownloadTask("", 0), DOWNLOAD_OK);
}

// 1000 bytes in four slices: done, dispatched midway, failed midway, waiting.
void MidDownload(CDownloadTaskManager* manager) {
  // Four slices of 1000 bytes start at 0, 250, 500 and 750, which is why the loaded fourth slice
  // waits at 750.
  SetSlicing(4, 0);
  KnowLength(kFixtureUrl, 1000);
  ASSERT_EQ(manager->generateDownloadTask("", 0), DOWNLOAD_OK);
  // Each getTask hands out the next slice in id order, so the fourth stays untaken and the second
  // keeps the dispatched status that getTask gave it.
  CTask* first = manager->getTask();
  CTask* second = manager->getTask();
  CTask* third = manager->getTask();
  first->DownloadedPos = first->EndPos;
  first->TaskStatus = TaskDone;
  // 50 bytes into the second slice; the third stops 100 bytes into its own range.
  second->DownloadedPos = 300;
  third->DownloadedPos = 600;
  third->TaskStatus = TaskFailed;
  // Set to 1 here, yet the load test expects 0, so the attempt count does not carry over into the
  // file that is loaded.
  third->RequestTimes = 1;
  manager->setDownloadTime(1234);
}

void Complete(CDownloadTaskManager* manager) {
  SetSlicing(4, 0);
  KnowLength(kFixtureUrl, 1000);
  ASSERT_EQ(manager->generateDownloadTask("", 0), DOWNLOAD_OK);
  // getTask returns null once no slice is left to hand out, which ends the loop with every slice
  // marked done.
  while (CTask* task = manager->getTask()) {
    task->DownloadedPos = task->EndPos;
    task->TaskStatus = TaskDone;
  }
  manager->setDownloadTime(5678);
}

class TaskFileFormatTest : public TaskFileTest, public ::testing::WithParamInterface<Shape> {};

TEST_P(TaskFileFormatTest, SavedFileEqualsTheKeptOne) {
  auto manager = FixtureManager();
  GetParam().build(manager.get());
  // 1 means the file was written; the unwritable-path and failed-barrier tests show 0 for a
  // skipped save.
  ASSERT_EQ(manager->saveTaskFile(), 1);
  // Exact text: a change in element order, spacing or escaping makes the kept files fail.
  EXPECT_EQ(SavedText(), Fixture(GetParam().fixture));
}

INSTANTIATE_TEST_SUITE_P(Shapes, TaskFileFormatTest,
                         ::testing::Values(Shape{"fresh.xml", Fresh10MiB},
                                           Shape{"resume.xml", MidDownload},
                                           Shape{"complete.xml", Complete}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           const std::string name = info.param.fixture;
                           // The part before the first dot, so "resume.xml" names the case
                           // "resume".
                           return name.substr(0, name.find('.'));
                         });

// ---- Reading --------------------------------------------------------------------------

TEST_F(TaskFileTest, LoadedSlicesKeepTheirStatesAndWaitFromTheirSavedPositions) {
  WriteTaskFile(Fixture("resume.xml"));
  // Starts true so the check below proves that Loaded overwrote it.
  bool noStates = true;
  auto manager = Loaded(&noStates);
  EXPECT_FALSE(noStates);
  EXPECT_EQ(manager->contentLength(), 1000);
  EXPECT_EQ(manager->downloadTime(), 1234);
  EXPECT_EQ(manager->sliceCount(), 4);

  const auto& all = manager->allTasks();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(manager->dispatchedTasks(), std::vector<CTask*>{all[0].get()});
  ASSERT_EQ(manager->todoTasks().size(), 3u);
  struct Expected {
    int32_t id, status;
    int64_t downloaded;
  };
  // The dispatched and failed slices keep their saved status and position; only the untaken one
  // sits at its start.
  const Expected waiting[] = {{2, TaskDispatched, 300}, {3, TaskFailed, 600}, {4, TaskTodo, 750}};
  for (size_t i = 0; i < 3; ++i) {
    const CTask& task = *manager->todoTasks()[i];
    EXPECT_EQ(task.TaskId, waiting[i].id);
    EXPECT_EQ(task.TaskStatus, waiting[i].status);
    EXPECT_EQ(task.DownloadedPos, waiting[i].downloaded);
  }
  for (const auto& task : all) {
    EXPECT_EQ(task->RequestTimes, 0);  // attempts count per download
    EXPECT_EQ(task->ContentLength, 1000);
    EXPECT_EQ(task->LogFlag, 1);
    EXPECT_EQ(task->RemotePath, kFixtureUrl);
    EXPECT_EQ(task->LocalPath, kFixtureLocalPath);
  }
  EXPECT_TRUE(log_.Contains(" Tasks info, load ok, total 4, todo 3, complete 1"));

  // The next worker resumes the dispatched slice where it stopped.
  CTask* next = manager->getTask();
  // The first waiting slice is handed out again from its saved position, not from its start.
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->TaskId, 2);
  EXPECT_EQ(next->DownloadedPos, 300);
}

TEST_F(TaskFileTest, OnlyAFileWithoutSlicesStatesReadsAsNoStates) {
  std::string stateless = Fixture("fresh.xml");
  // Each find searches again from the beginning, since every erase shifts what follows; the loop
  // ends when no status element is left.
  for (size_t at; (at = stateless.find("<TaskStatus>0</TaskStatus>")) != std::string::npos;) {
    stateless.erase(at, std::string("<TaskStatus>0</TaskStatus>").size());
  }
  WriteTaskFile(stateless);
  bool noStates = false;
  auto manager = Loaded(&noStates);
  EXPECT_TRUE(noStates);
  // Slices without a status still load: both of them are there.
  EXPECT_EQ(manager->allTasks().size(), 2u);
}

TEST_F(TaskFileTest, EveryFieldSurvivesTheRoundTripPast4GiB) {
  // 5 × 1073741824 + 7 = 5368709127, so the content length itself needs 64 bits.
  const int64_t length = 5 * kGiB + 7;
  // Ampersand, angle brackets and both quote kinds must be escaped on save and restored on load,
  // in the URL as in the local path.
  const std::string url = "https://cdn.example.invalid/a?b=1&c=<2>\"'";
  KnowLength(url, length);
  auto saved =
      std::make_unique<CDownloadTaskManager>(url, LocalPath() + " & <copy>", TaskFilePath());
  ASSERT_EQ(saved->generateDownloadTask("", 0), DOWNLOAD_OK);
  const auto& tasks = saved->allTasks();
  // 4294967296 + 12345 = 4294979641, past the 32-bit maximum of 4294967295.
  tasks[1024]->DownloadedPos = 4 * kGiB + 12345;  // beyond 32 bits
  tasks[1024]->TaskStatus = TaskFailed;
  tasks[1279]->DownloadedPos = length;
  tasks[1279]->TaskStatus = TaskDone;
  tasks[600]->TaskStatus = TaskDispatched;
  tasks[600]->DownloadedPos = tasks[600]->StartPos + 99;
  // Also larger than 32 bits, so the download time needs 64 bits as well.
  saved->setDownloadTime(9876543210LL);
  ASSERT_EQ(saved->saveTaskFile(), 1);

  auto loaded = Manager(url);
  // The file records states, so the load reports false.
  EXPECT_FALSE(loaded->loadTaskFromFile(0));
  EXPECT_EQ(loaded->contentLength(), length);
  EXPECT_EQ(loaded->downloadTime(), 9876543210LL);
  EXPECT_EQ(loaded->sliceCount(), saved->sliceCount());
  ASSERT_EQ(loaded->allTasks().size(), tasks.size());
  for (size_t i = 0; i < tasks.size(); ++i) {
    const CTask& a = *tasks[i];
    const CTask& b = *loaded->allTasks()[i];
    ASSERT_EQ(b.StartPos, a.StartPos) << i;
    ASSERT_EQ(b.EndPos, a.EndPos) << i;
    ASSERT_EQ(b.DownloadedPos, a.DownloadedPos) << i;
    ASSERT_EQ(b.TaskStatus, a.TaskStatus) << i;
    ASSERT_EQ(b.TaskId, a.TaskId) << i;
    ASSERT_EQ(b.RemotePath, url) << i;
    ASSERT_EQ(b.LocalPath, LocalPath() + " & <copy>") << i;
  }
  // Only the done slice lands in dispatchedTasks; the failed and dispatched ones wait with the
  // rest.
  EXPECT_EQ(loaded->dispatchedTasks(), std::vector<CTask*>{loaded->allTasks()[1279].get()});
  EXPECT_EQ(loaded->todoTasks().size(), tasks.size() - 1);
}

// ---- Writing ----------------------------------------------------------------------------

TEST_F(TaskFileTest, SavingReplacesTheFileAndLeavesNothingElseBehind) {
  // Old content that is no valid task file must simply be replaced.
  WriteTaskFile("an older file");
  auto manager = FixtureManager();
  Fresh10MiB(manager.get());
  ASSERT_EQ(manager->saveTaskFile(), 1);
  EXPECT_EQ(SavedText(), Fixture("fresh.xml"));
  std::vector<std::string> names;
  // Only the task file may remain in the folder: a temporary file left over from the replacement
  // would show up here.
  for (const auto& entry : std::filesystem::directory_iterator(env_.Root() + "/drive")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"lumaclear_setup.exe.xml"});
}

TEST_F(TaskFileTest, AnUnwritableTaskFileIsSkipped) {
  KnowLength(kFixtureUrl, 1000);
  // A directory takes the task file's name, and the second path's parent folder does not exist.
  const std::string folder = env_.Root() + "/drive/taken.xml";
  // The subfolder keeps the directory non-empty; it is checked afterwards to be still in place.
  std::filesystem::create_directories(folder + "/inside");
  for (const std::string& path : {folder, env_.Root() + "/no-such-folder/setup.exe.xml"}) {
    SCOPED_TRACE(path);
    CDownloadTaskManager manager(kFixtureUrl, LocalPath(), path);
    ASSERT_EQ(manager.generateDownloadTask("", 0), DOWNLOAD_OK);
    EXPECT_EQ(manager.saveTaskFile(), 0);
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/inside"));
  // A failed save must not create the missing folder.
  EXPECT_FALSE(std::filesystem::exists(env_.Root() + "/no-such-folder"));
}

TEST_F(TaskFileTest, PositionsAreReadBeforeTheBarrierFlushes) {
  auto manager = FixtureManager();
  MidDownload(manager.get());
  CTask* second = manager->allTasks()[1].get();
  // Counts barrier calls, so the test proves the barrier runs once per save.
  int barriers = 0;
  // A worker writes on while the save flushes: its new bytes may not be
  // flushed yet, so the file must not claim them.
  manager->setSaveBarrier([&] {
    ++barriers;
    // Moves the position after the save has read it; the file must still say 300.
    second->DownloadedPos = 450;
    return true;
  });
  ASSERT_EQ(manager->saveTaskFile(), 1);
  EXPECT_EQ(barriers, 1);
  EXPECT_EQ(SavedText(), Fixture("resume.xml"));  // still 300
}

TEST_F(TaskFileTest, AFailedBarrierKeepsThePreviousFile) {
  auto manager = FixtureManager();
  MidDownload(manager.get());
  ASSERT_EQ(manager->saveTaskFile(), 1);
  manager->allTasks()[1]->DownloadedPos = 450;
  // A false barrier makes the save return 0 and keeps the earlier text with 300, not 450.
  manager->setSaveBarrier([] { return false; });
  EXPECT_EQ(manager->saveTaskFile(), 0);
  EXPECT_EQ(SavedText(), Fixture("resume.xml"));
}

TEST_F(TaskFileTest, TheSharedFileFlushServesAsBarrier) {
  platform::NamedMutex mutex;
  // The shared file's flush takes this named mutex, so it has to exist before the barrier runs.
  ASSERT_TRUE(mutex.Create(kDownloadWriteMutexName, false, nullptr));
  platform::SharedFile file;
  auto manager = FixtureManager();
  Fresh10MiB(manager.get());
  manager->setSaveBarrier([&] { return FlushSharedFile(&mutex, &file, nullptr); });
  EXPECT_EQ(manager->saveTaskFile(), 0);  // no open file: nothing can be vouched for
  // Once the local file is open, the flush succeeds and the save goes through.
  ASSERT_TRUE(file.Open(LocalPath(), nullptr));
  EXPECT_EQ(manager->saveTaskFile(), 1);
  EXPECT_EQ(SavedText(), Fixture("fresh.xml"));
}

}  // namespace
}  // namespace tasks_test
