/*
 * Tests a named mutex that keeps a lock file in the user's runtime folder and holds flock on it
 * while some thread owns the mutex. Handles opened by one name in one process share one object,
 * with recursive ownership per thread, so the tests mix several NamedMutex handles, std::async
 * threads and forked children. OtherDescriptionCanLock opens a separate file description and tries
 * a non-blocking flock, to see the lock as another process would. Pipe helpers let a parent and a
 * forked child step through checks in a fixed order. The fixture's TestEnvironment provides the
 * runtime folder in which the lock files are expected.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "PlatformTestSupport.h"
#include "platform/NamedMutex.h"
#include "platform/Paths.h"
#include "support/TestEnvironment.h"

using platform::NamedMutex;

namespace {

class NamedMutexTest : public ::testing::Test {
 protected:
  // Builds the lock-file path the tests expect: the runtime folder, a fixed prefix, the name as
  // SanitizeFileNamePart returns it, and ".lock".
  std::string LockFile(const std::string& sanitizedName) const {
    return env_.Runtime() + "/vornik-mutex-" + sanitizedName + ".lock";
  }

  testing_support::TestEnvironment env_;
};

// Runs fn on a new thread and returns its result.
template <typename Fn>
auto OnOtherThread(Fn fn) {
  // get() waits for the thread to finish, so a Wait made in fn comes from a thread other than the
  // caller's, and that thread is gone when this returns.
  return std::async(std::launch::async, fn).get();
}

// Whether some other open file description could take the lock file now.
bool OtherDescriptionCanLock(const std::string& path) {
  // A new open() gives a new open file description. flock locks conflict between descriptions even
  // inside one process, so this sees what another process would. A missing file yields false.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // LOCK_NB makes the attempt return at once instead of blocking the test.
  const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
  // Closing the only descriptor drops any lock just taken, so the check leaves nothing held.
  close(fd);
  return locked;
}

char ReadByte(int fd) {
  char c = 0;
  // A failed or short read yields '\0'. That never equals the 'y', 'n' or '?' the tests look for,
  // so a dead peer ends loops and fails expectations.
  return read(fd, &c, 1) == 1 ? c : '\0';
}

// ASSERT_* may only be used in a function returning void, hence this separate helper.
void WriteByte(int fd, char c) { ASSERT_EQ(write(fd, &c, 1), 1); }

}  // namespace

// Owned at creation means the lock file is held and another thread's zero-timeout Wait fails;
// after Release the file is free again.
TEST_F(NamedMutexTest, CreateOwnedWhenNew) {
  NamedMutex mutex;
  bool existed = true;
  ASSERT_TRUE(mutex.Create(L"ZEL_Downloader_277", true, &existed));
  EXPECT_FALSE(existed);
  EXPECT_TRUE(mutex.IsOpen());
  EXPECT_TRUE(platform::PathExists(platform_test::Wide(LockFile("ZEL_Downloader_277"))));
  EXPECT_FALSE(OtherDescriptionCanLock(LockFile("ZEL_Downloader_277")));
  EXPECT_FALSE(OnOtherThread([&] { return mutex.Wait(0); }));
  mutex.Release();
  EXPECT_TRUE(OtherDescriptionCanLock(LockFile("ZEL_Downloader_277")));
}

// Space and slash each become '_', so "a b/c" maps to lock file a_b_c.
TEST_F(NamedMutexTest, NamesAreSanitizedForTheLockFile) {
  NamedMutex mutex;
  ASSERT_TRUE(mutex.Create(L"a b/c", false, nullptr));
  EXPECT_TRUE(platform::PathExists(platform_test::Wide(LockFile("a_b_c"))));
}

// Another thread takes the mutex at once and releases it there, so the lock file is not left held
// when that thread ends.
TEST_F(NamedMutexTest, CreateNotOwnedLeavesItFree) {
  NamedMutex mutex;
  bool existed = true;
  ASSERT_TRUE(mutex.Create(L"mutex_for_downloadthread", false, &existed));
  EXPECT_FALSE(existed);
  EXPECT_TRUE(OnOtherThread([&] {
    const bool owned = mutex.Wait(0);
    mutex.Release();
    return owned;
  }));
}

// A second Create of the same name in this process reports existed and reaches the mutex first
// already owns.
TEST_F(NamedMutexTest, SecondCreateInProcessSeesAlreadyExisted) {
  NamedMutex first;
  ASSERT_TRUE(first.Create(L"ZEL_Downloader_0", true, nullptr));
  NamedMutex second;
  bool existed = false;
  ASSERT_TRUE(second.Create(L"ZEL_Downloader_0", true, &existed));
  EXPECT_TRUE(existed);
  // The same object: another thread cannot take it through the second handle.
  EXPECT_FALSE(OnOtherThread([&] { return second.Wait(10); }));
}

// existed is true because the name is known, not because anyone owns it; the request for ownership
// is then not granted, so another thread can still take first.
TEST_F(NamedMutexTest, AlreadyExistedEvenWhenNobodyOwnsIt) {
  NamedMutex first;
  ASSERT_TRUE(first.Create(L"m", false, nullptr));
  NamedMutex second;
  bool existed = false;
  ASSERT_TRUE(second.Create(L"m", true, &existed));
  EXPECT_TRUE(existed);  // and so, as on Windows, not owned through the second handle
  EXPECT_TRUE(OnOtherThread([&] {
    const bool owned = first.Wait(0);
    first.Release();
    return owned;
  }));
}

// UINT32_MAX is the wait-forever timeout. Each Wait by the owning thread adds a level: ownership
// at creation plus two Waits makes 3, two Releases leave 1 so the other thread fails, and the
// third Release lets it in.
TEST_F(NamedMutexTest, OwnershipIsRecursivePerThread) {
  NamedMutex mutex;
  ASSERT_TRUE(mutex.Create(L"recursive", true, nullptr));
  EXPECT_TRUE(mutex.Wait(0));
  EXPECT_TRUE(mutex.Wait(UINT32_MAX));
  mutex.Release();
  mutex.Release();
  EXPECT_FALSE(OnOtherThread([&] { return mutex.Wait(10); }));
  mutex.Release();
  EXPECT_TRUE(OnOtherThread([&] {
    const bool owned = mutex.Wait(1000);
    mutex.Release();
    return owned;
  }));
}

// A Release from a thread that does not own the mutex leaves the count alone, so the owner's final
// Release still balances its ownership at creation.
TEST_F(NamedMutexTest, ReleaseByANonOwnerDoesNothing) {
  NamedMutex mutex;
  ASSERT_TRUE(mutex.Create(L"owned", true, nullptr));
  OnOtherThread([&] {
    mutex.Release();
    return 0;
  });
  EXPECT_FALSE(OnOtherThread([&] { return mutex.Wait(10); }));
  mutex.Release();
}

// The helper thread owns through the same handle, so the test thread is a different owner. The
// promises order the steps: the helper owns, the test's Wait times out, then the release lets the
// test's next Wait succeed.
TEST_F(NamedMutexTest, WaitTimesOutWhileAnotherThreadOwnsAndSucceedsAfterRelease) {
  NamedMutex mutex;
  ASSERT_TRUE(mutex.Create(L"contended", false, nullptr));
  std::promise<void> owned;
  std::promise<void> release;
  std::thread owner([&] {
    ASSERT_TRUE(mutex.Wait(UINT32_MAX));
    owned.set_value();
    release.get_future().wait();
    mutex.Release();
  });
  owned.get_future().wait();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(mutex.Wait(50));
  // The timeout is a lower bound: Wait must not give up before 50 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  release.set_value();
  EXPECT_TRUE(mutex.Wait(5000));
  mutex.Release();
  // The join comes before the lock-file check, so the owner thread is surely finished.
  owner.join();
  // Nobody owns it now, so no other process may be kept out.
  EXPECT_TRUE(OtherDescriptionCanLock(LockFile("contended")));
}

// Contended releases pass the lock file from thread to thread without
// unlocking it; a waiter that gives up must not leave it locked for nobody.
TEST_F(NamedMutexTest, WaitersThatGiveUpLeaveTheLockFileFree) {
  // Thread 0 waits forever while the others try with a zero timeout and give up at once, so many
  // waiters quit while the file is being handed over.
  NamedMutex mutex;
  ASSERT_TRUE(mutex.Create(L"giveup", false, nullptr));
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      NamedMutex own;
      own.Create(L"giveup", false, nullptr);
      while (!stop.load()) {
        // Each successful Wait is matched by one Release, so no thread leaves the loop as owner.
        if (own.Wait(t == 0 ? UINT32_MAX : 0)) own.Release();
      }
    });
  }
  // Let the threads hand the mutex around for a while.
  for (int round = 0; round < 2000; ++round) {
    ASSERT_TRUE(mutex.Wait(UINT32_MAX));
    mutex.Release();
  }
  stop = true;
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(OtherDescriptionCanLock(LockFile("giveup")));
}

// The promise only shows the waiter is about to wait, so the Release may land before or during its
// infinite Wait; either way the waiter must get the mutex.
TEST_F(NamedMutexTest, InfiniteWaitWakesOnRelease) {
  NamedMutex mutex;
  ASSERT_TRUE(mutex.Create(L"forever", true, nullptr));
  std::promise<void> waiting;
  auto waiter = std::async(std::launch::async, [&] {
    NamedMutex own;
    own.Create(L"forever", false, nullptr);
    waiting.set_value();
    const bool result = own.Wait(UINT32_MAX);
    own.Release();
    return result;
  });
  waiting.get_future().wait();
  mutex.Release();
  EXPECT_TRUE(waiter.get());
}

// owner takes ownership twice and never releases; destroying the handle must still give it up so
// keeper's thread can take it.
TEST_F(NamedMutexTest, CloseGivesBackOwnership) {
  NamedMutex keeper;
  ASSERT_TRUE(keeper.Create(L"closing", false, nullptr));
  {
    NamedMutex owner;
    ASSERT_TRUE(owner.Create(L"closing", false, nullptr));
    ASSERT_TRUE(owner.Wait(0));
    ASSERT_TRUE(owner.Wait(0));
  }  // the destructor closes
  EXPECT_TRUE(OnOtherThread([&] {
    const bool owned = keeper.Wait(0);
    keeper.Release();
    return owned;
  }));
  // A handle closed from another thread (the restart path does this) also gives it back.
  NamedMutex owner;
  ASSERT_TRUE(owner.Create(L"closing", false, nullptr));
  ASSERT_TRUE(owner.Wait(0));
  // Close from a thread that is not the owner still ends the ownership and closes the handle.
  OnOtherThread([&] {
    owner.Close();
    return 0;
  });
  EXPECT_FALSE(owner.IsOpen());
  EXPECT_TRUE(OnOtherThread([&] {
    const bool owned = keeper.Wait(0);
    keeper.Release();
    return owned;
  }));
}

// Closing the only handle frees the lock file, and the closed handle's Wait returns false instead
// of blocking.
TEST_F(NamedMutexTest, ClosingTheLastHandleReleasesTheLockFile) {
  NamedMutex mutex;
  ASSERT_TRUE(mutex.Create(L"last", true, nullptr));
  EXPECT_FALSE(OtherDescriptionCanLock(LockFile("last")));
  mutex.Close();
  EXPECT_TRUE(OtherDescriptionCanLock(LockFile("last")));
  EXPECT_FALSE(mutex.Wait(0));  // a closed handle waits for nothing
}

// Moving carries the open handle and its lock; the moved-from handle reads as closed, and closing
// the final holder frees the file.
TEST_F(NamedMutexTest, MovedHandleKeepsOwnership) {
  NamedMutex first;
  ASSERT_TRUE(first.Create(L"moved", true, nullptr));
  NamedMutex second(std::move(first));
  EXPECT_FALSE(first.IsOpen());
  EXPECT_TRUE(second.IsOpen());
  EXPECT_FALSE(OtherDescriptionCanLock(LockFile("moved")));
  NamedMutex third;
  third = std::move(second);
  third.Close();
  EXPECT_TRUE(OtherDescriptionCanLock(LockFile("moved")));
}

// Walks /proc/self/fd to find every descriptor open on the lock file. Exactly one must exist, and
// it must carry FD_CLOEXEC so exec'd programs do not inherit it.
TEST_F(NamedMutexTest, LockFileIsCloseOnExec) {
  NamedMutex mutex;
  ASSERT_TRUE(mutex.Create(L"cloexec", true, nullptr));
  const std::string target = LockFile("cloexec");
  int found = 0;
  DIR* fds = opendir("/proc/self/fd");
  ASSERT_NE(fds, nullptr);
  while (dirent* entry = readdir(fds)) {
    char link[4096] = {};
    const std::string fdPath = std::string("/proc/self/fd/") + entry->d_name;
    // readlink does not end the string, so the buffer is zeroed with one byte kept spare. "." and
    // ".." are folders, so readlink fails on them and they are skipped.
    if (readlink(fdPath.c_str(), link, sizeof(link) - 1) <= 0 || target != link) continue;
    ++found;
    EXPECT_TRUE(fcntl(atoi(entry->d_name), F_GETFD) & FD_CLOEXEC);
  }
  closedir(fds);
  EXPECT_EQ(found, 1);
}

TEST_F(NamedMutexTest, ThreadsTakeTurns) {
  NamedMutex mutex;
  ASSERT_TRUE(mutex.Create(L"turns", false, nullptr));
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      NamedMutex own;
      own.Create(L"turns", false, nullptr);
      for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(own.Wait(UINT32_MAX));
        ++counter;
        own.Release();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 800);
  EXPECT_TRUE(OtherDescriptionCanLock(LockFile("turns")));
}

// The child creates the mutex owned, reports through the pipe whether it was new, then sleeps
// holding the lock. The parent's Create must report existed, and it cannot take the mutex until
// the child dies.
TEST_F(NamedMutexTest, AnotherProcessHoldingItMeansAlreadyExisted) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    NamedMutex mutex;
    bool existed = true;
    const bool ok = mutex.Create(L"ZEL_Downloader_277", true, &existed) && !existed;
    char c = ok ? 'y' : 'n';
    // _exit skips atexit handlers and stream flushing, so the child runs none of the parent's test
    // teardown.
    if (write(ready[1], &c, 1) != 1) _exit(3);
    for (;;) pause();  // holds the lock until killed
  }
  close(ready[1]);
  ASSERT_EQ(ReadByte(ready[0]), 'y');
  close(ready[0]);

  NamedMutex mutex;
  bool existed = false;
  ASSERT_TRUE(mutex.Create(L"ZEL_Downloader_277", true, &existed));
  EXPECT_TRUE(existed);
  EXPECT_FALSE(mutex.Wait(30));

  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(mutex.Wait(5000));  // the kernel let go of the dead child's lock
  mutex.Release();
}

// Only '?' asks the child for a check; any other byte, or a failed read, ends it with status 0.
// The parent asks once while owning and once after Release.
TEST_F(NamedMutexTest, AnotherProcessSeesOurOwnershipUntilRelease) {
  NamedMutex mutex;
  ASSERT_TRUE(mutex.Create(L"shared", true, nullptr));
  int ask[2];
  int answer[2];
  ASSERT_EQ(pipe(ask), 0);
  ASSERT_EQ(pipe(answer), 0);
  const std::string path = LockFile("shared");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A fresh open file description, as an exec'd program would have.
    while (ReadByte(ask[0]) == '?') {
      const char c = OtherDescriptionCanLock(path) ? 'y' : 'n';
      if (write(answer[1], &c, 1) != 1) _exit(3);
    }
    _exit(0);
  }
  WriteByte(ask[1], '?');
  EXPECT_EQ(ReadByte(answer[0]), 'n');
  mutex.Release();
  WriteByte(ask[1], '?');
  EXPECT_EQ(ReadByte(answer[0]), 'y');
  WriteByte(ask[1], '.');
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ask[0], ask[1], answer[0], answer[1]}) close(fd);
}

// The lock files live in this user's private folder: closed to everyone else,
// and a planted link or pipe in a lock file's place is refused, never
// followed or waited on.
TEST_F(NamedMutexTest, LockFilesArePrivateAndNeverFollowed) {
  // The lock file must have mode 0600. A symlink or FIFO already at a lock file's path makes
  // Create fail and leaves the handle closed.
  NamedMutex mutex;
  ASSERT_TRUE(mutex.Create(L"private", false, nullptr));
  struct stat st {};
  ASSERT_EQ(lstat(LockFile("private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  const std::string target = env_.Root() + "/target";
  testing_support::WriteFile(target, "");
  ASSERT_EQ(symlink(target.c_str(), LockFile("linked").c_str()), 0);
  ASSERT_EQ(mkfifo(LockFile("piped").c_str(), 0600), 0);
  for (const wchar_t* name : {L"linked", L"piped"}) {
    NamedMutex planted;
    EXPECT_FALSE(planted.Create(name, true, nullptr));
    EXPECT_FALSE(planted.IsOpen());
  }
}

// Without a runtime folder of its own the program still keeps its mutexes,
// inside the process.
TEST_F(NamedMutexTest, WithoutARuntimeFolderAMutexServesThisProcessOnly) {
  // An empty XDG_RUNTIME_DIR and a world-writable folder at the private-folder path leave
  // GetRuntimeFolder empty. The mutex then works by name within this process only: the second
  // handle sees existed, and ownership passes between threads.
  env_.SetEnv("XDG_RUNTIME_DIR", "");
  const std::string foreign = env_.Root() + "/foreign";
  ASSERT_EQ(mkdir(foreign.c_str(), 0777), 0);
  ASSERT_EQ(chmod(foreign.c_str(), 0777), 0);
  env_.SetEnv("VORNIK_PRIVATE_RUNTIME_FOLDER", foreign);
  ASSERT_EQ(platform::GetRuntimeFolder(), L"");

  NamedMutex first;
  bool existed = true;
  ASSERT_TRUE(first.Create(L"ZEL_Downloader_127", true, &existed));
  EXPECT_FALSE(existed);
  NamedMutex second;
  ASSERT_TRUE(second.Create(L"ZEL_Downloader_127", true, &existed));
  EXPECT_TRUE(existed);
  EXPECT_FALSE(OnOtherThread([&] { return second.Wait(0); }));
  first.Release();
  EXPECT_TRUE(OnOtherThread([&] {
    const bool taken = second.Wait(0);
    if (taken) second.Release();
    return taken;
  }));
  DIR* folder = opendir(foreign.c_str());
  ASSERT_NE(folder, nullptr);
  int entries = 0;
  while (readdir(folder) != nullptr) ++entries;
  closedir(folder);
  EXPECT_EQ(entries, 2);  // "." and "..": nothing was made in the refused folder
}

// A stop ends a wait for a mutex that another process (here: another open
// file description) or another thread holds, however long the wait was meant
// to be, and leaves the mutex as it was.
TEST_F(NamedMutexTest, AStopEndsTheWaitForAMutexHeldElsewhere) {
  // A separate descriptor holding flock keeps the file locked as another process would. A stop
  // raised before the call fails Wait at once, and one raised mid-wait ends the infinite Wait
  // within the 10-second bound.
  NamedMutex mutex;
  ASSERT_TRUE(mutex.Create(L"mutex_for_downloadthread", false, nullptr));
  const int holder = open(LockFile("mutex_for_downloadthread").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);

  platform::StopRequest raisedBefore;
  raisedBefore.Request();
  EXPECT_FALSE(mutex.Wait(UINT32_MAX, &raisedBefore));

  platform::StopRequest stop;
  auto waiter = std::async(std::launch::async, [&] { return mutex.Wait(UINT32_MAX, &stop); });
  EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  stop.Request();
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(waiter.get());

  // Held by a thread of this process instead: the same.
  close(holder);
  // With the descriptor closed the test thread owns the mutex, so the async wait is blocked by a
  // thread of this process. The stop must not disturb that ownership: the test thread's Release
  // then frees the file.
  ASSERT_TRUE(mutex.Wait(0));
  platform::StopRequest second;
  auto threadWaiter =
      std::async(std::launch::async, [&] { return mutex.Wait(UINT32_MAX, &second); });
  second.Request();
  ASSERT_EQ(threadWaiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(threadWaiter.get());
  mutex.Release();
  EXPECT_TRUE(OtherDescriptionCanLock(LockFile("mutex_for_downloadthread")));
}
