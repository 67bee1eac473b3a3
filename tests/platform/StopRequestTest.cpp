#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "platform/ManualResetEvent.h"
#include "platform/StopRequest.h"

namespace {

using platform::StopRequest;
using Clock = std::chrono::steady_clock;

// Generous against a loaded machine, yet far below the waits that a lost
// wake-up would leave behind.
constexpr uint32_t kLongWaitMs = 60000;
constexpr auto kPrompt = std::chrono::seconds(10);

TEST(StopRequestTest, ARequestReachesEveryChildButNotTheParent) {
  StopRequest window;
  StopRequest attempt(&window);
  StopRequest transfers(&attempt);
  StopRequest other(&window);

  attempt.Request();
  EXPECT_TRUE(attempt.IsRequested());
  EXPECT_TRUE(transfers.IsRequested());
  EXPECT_FALSE(window.IsRequested());
  EXPECT_FALSE(other.IsRequested());

  window.Request();
  EXPECT_TRUE(other.IsRequested());
  EXPECT_TRUE(platform::IsStopRequested(&other));
  EXPECT_FALSE(platform::IsStopRequested(nullptr));
}

// A sleeper on a grandchild wakes when the top request is raised, long before
// its sleep would end; a request raised earlier ends every later sleep at once.
TEST(StopRequestTest, SleepersWakeWhenAnyAncestorIsRaised) {
  StopRequest window;
  auto attempt = std::make_unique<StopRequest>(&window);
  StopRequest transfers(attempt.get());
  std::atomic<bool> sleeping{false};
  auto sleeper = std::async(std::launch::async, [&] {
    sleeping = true;
    return transfers.SleepFor(kLongWaitMs);
  });
  while (!sleeping) std::this_thread::yield();
  const auto start = Clock::now();
  window.Request();
  ASSERT_EQ(sleeper.wait_for(kPrompt), std::future_status::ready);
  EXPECT_TRUE(sleeper.get());
  EXPECT_LT(Clock::now() - start, kPrompt);
  EXPECT_TRUE(transfers.SleepFor(kLongWaitMs));
}

TEST(StopRequestTest, ASleepThatIsNotStoppedLastsItsTime) {
  StopRequest stop;
  const auto start = Clock::now();
  EXPECT_FALSE(stop.SleepFor(30));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
}

// Children come and go while the parent is raised from another thread.
TEST(StopRequestTest, ChildrenMayComeAndGoWhileTheParentIsRaised) {
  StopRequest parent;
  std::atomic<bool> started{false};
  // The churn goes on until a child sees the raise (the limit only keeps a
  // broken request from hanging the test); how far it got before the raise
  // depends on the scheduler and does not matter.
  auto churn = std::async(std::launch::async, [&] {
    const auto limit = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < limit) {
      StopRequest child(&parent);
      started = true;
      if (child.IsRequested()) return true;
    }
    return false;
  });
  while (!started) std::this_thread::yield();
  parent.Request();
  EXPECT_TRUE(churn.get());
}

TEST(StopRequestTest, SlicedWaitsEndOnTheirEventTheirTimeOrTheStop) {
  StopRequest stop;
  platform::ManualResetEvent event;
  event.Set();
  EXPECT_TRUE(event.Wait(kLongWaitMs, &stop));

  event.Reset();
  const auto start = Clock::now();
  EXPECT_FALSE(event.Wait(40, &stop));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(40));

  auto waiter = std::async(std::launch::async, [&] { return event.Wait(UINT32_MAX, &stop); });
  stop.Request();
  ASSERT_EQ(waiter.wait_for(kPrompt), std::future_status::ready);
  EXPECT_FALSE(waiter.get());
  // An event set as well counts as set.
  event.Set();
  EXPECT_TRUE(event.Wait(UINT32_MAX, &stop));
}

}  // namespace
