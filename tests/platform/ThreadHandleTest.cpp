/*
 * Exercises platform::ThreadHandle, which runs one thread at a time. Start fails while a thread is
 * set, Wait(ms) reports whether the thread ended, and a successful Wait empties the handle for the
 * next Start. A body that throws is caught on its own thread. A log line then names the thread,
 * the thrown type and, for std exceptions, what() in parentheses, and the optional failure handler
 * runs once. platform::RunThreadBody is the same wrapper without a thread, and it returns whether
 * the body returned.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/ThreadHandle.h"
#include "support/LogRecorder.h"

namespace {

TEST(ThreadHandle, TimedWaitThenJoin) {
  std::mutex mutex;
  std::condition_variable cv;
  bool release = false;
  platform::ThreadHandle thread;
  // The body blocks on the condition variable until release is set, so the 20 ms Wait below must
  // time out.
  ASSERT_TRUE(thread.Start([&] {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return release; });
  }));
  EXPECT_FALSE(thread.Start([] {}));  // one thread per handle
  EXPECT_FALSE(thread.Wait(20));
  EXPECT_TRUE(thread.IsSet());
  {
    std::lock_guard<std::mutex> lock(mutex);
    // release is set under the mutex so that the waiting thread's predicate check cannot miss it
    // between its test and its wait.
    release = true;
  }
  cv.notify_all();
  EXPECT_TRUE(thread.Wait(10000));
  // The successful Wait cleared the handle: IsSet is false, Wait(0) succeeds at once, and Start is
  // accepted again.
  EXPECT_FALSE(thread.IsSet());
  EXPECT_TRUE(thread.Wait(0));  // an empty handle is already signalled
  EXPECT_TRUE(thread.Start([] {}));
}

// Not derived from std::exception, so the log can show only its type name and no message in
// parentheses.
struct NotAStandardException {
  int code;
};

// Each row throws something else out of a thread's body: the thread ends,
// its failure handler runs once on that thread, the line says what was
// thrown, and the process (this test) goes on.
TEST(ThreadHandle, AnExceptionThrownInTheBodyIsCaughtAndEndsOnlyThatThread) {
  const struct {
    const char* name;
    std::function<void()> body;
    std::string line;
  } rows[] = {
      {"runtime_error", [] { throw std::runtime_error("boom"); },
       " worker thread: uncaught exception: std::runtime_error (boom)"},
      {"bad_alloc", [] { throw std::bad_alloc(); },
       " worker thread: uncaught exception: std::bad_alloc (std::bad_alloc)"},
      {"an int", [] { throw 42; }, " worker thread: uncaught exception: int"},
      {"no standard exception", [] { throw NotAStandardException{7}; },
       " worker thread: uncaught exception: (anonymous namespace)::NotAStandardException"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testing_support::LogRecorder log;
    std::atomic<int> failures{0};
    std::thread::id failedOn;
    platform::ThreadHandle thread;
    ASSERT_TRUE(thread.Start("worker", row.body, [&] {
      failedOn = std::this_thread::get_id();
      ++failures;
    }));
    EXPECT_TRUE(thread.Wait(10000));
    EXPECT_FALSE(thread.IsSet());
    EXPECT_EQ(failures.load(), 1);
    // The handler ran on the worker thread, not on the test thread that waits.
    EXPECT_NE(failedOn, std::this_thread::get_id());
    // On a miss, the last logged line is printed for comparison.
    EXPECT_TRUE(log.Contains(row.line)) << (log.Lines().empty() ? "" : log.Lines().back());
    // The handle serves the next thread as ever.
    EXPECT_TRUE(thread.Start([] {}));
    EXPECT_TRUE(thread.Wait(10000));
  }
}

TEST(ThreadHandle, ABodyThatReturnsRunsNoFailureHandler) {
  int failures = 0;
  bool ran = false;
  platform::ThreadHandle thread;
  ASSERT_TRUE(thread.Start(
      "quiet", [&ran] { ran = true; }, [&failures] { ++failures; }));
  ASSERT_TRUE(thread.Wait(10000));
  EXPECT_TRUE(ran);
  EXPECT_EQ(failures, 0);
}

// When the failure handler throws as well, that second exception is caught too and logged with "in
// its failure handling". The first line still appears, and the thread still ends.
TEST(ThreadHandle, AFailureHandlerThatThrowsToo) {
  testing_support::LogRecorder log;
  platform::ThreadHandle thread;
  ASSERT_TRUE(thread.Start(
      "banner", [] { throw std::runtime_error("first"); },
      [] { throw std::logic_error("second"); }));
  EXPECT_TRUE(thread.Wait(10000));
  EXPECT_TRUE(log.Contains(" banner thread: uncaught exception: std::runtime_error (first)"));
  EXPECT_TRUE(log.Contains(
      " banner thread: uncaught exception in its failure handling: std::logic_error (second)"));
}

TEST(RunThreadBody, TellsWhetherTheBodyReturned) {
  std::vector<std::string> order;
  EXPECT_TRUE(platform::RunThreadBody(
      "plain", [&order] { order.push_back("body"); }, [&order] { order.push_back("failure"); }));
  EXPECT_FALSE(platform::RunThreadBody(
      "plain",
      [&order] {
        order.push_back("body");
        throw std::out_of_range("index");
      },
      [&order] { order.push_back("failure"); }));
  // Without a failure handler the exception is only logged.
  EXPECT_FALSE(platform::RunThreadBody("plain", [] { throw 1; }));
  // Traced order: the first call pushes "body" and returns true; the second pushes "body", throws,
  // then pushes "failure"; the third has no handler and pushes nothing.
  EXPECT_EQ(order, (std::vector<std::string>{"body", "body", "failure"}));
}

}  // namespace
