/*
 * Forms a tree of stop requests: each one registers with its parent when built and leaves it when
 * destroyed. Request sets its own flag once and wakes the sleepers on it and, through children_,
 * on every descendant, while IsRequested walks up the parent chain. SleepFor waits on the
 * request's own condition variable, and WaitSliced cuts a wait on another object into short slices
 * so that a stop is noticed within kLookIntervalMs.
 */
#include "platform/StopRequest.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {

StopRequest::StopRequest(StopRequest* parent) : parent_(parent) {
  if (parent_ != nullptr) parent_->AddChild(this);
}

StopRequest::~StopRequest() {
  if (parent_ != nullptr) parent_->RemoveChild(this);
}

void StopRequest::Request() {
  // exchange lets only the first call wake sleepers; every later call returns at once.
  if (requested_.exchange(true)) return;
  WakeSleepers();
}

bool StopRequest::IsRequested() const {
  for (const StopRequest* request = this; request != nullptr; request = request->parent_) {
    // A raised flag ends the walk before any further parent is read.
    if (request->requested_.load()) return true;
  }
  return false;
}

// The flag is set before the lock is taken, so a sleeper either sees it in its
// predicate or is already waiting when the notification comes.
void StopRequest::WakeSleepers() {
  std::lock_guard<std::mutex> lock(mutex_);
  wake_.notify_all();
  // Each child's mutex is taken while this one is held, so locks are always taken parent before
  // child.
  for (StopRequest* child : children_) child->WakeSleepers();
}

bool StopRequest::SleepFor(uint32_t ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is checked before sleeping and after every wake, so a raise that lands between a
  // caller's look and the wait is not missed; the result is the predicate's final value.
  return wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return IsRequested(); });
}

void StopRequest::AddChild(StopRequest* child) {
  std::lock_guard<std::mutex> lock(mutex_);
  children_.push_back(child);
}

void StopRequest::RemoveChild(StopRequest* child) {
  std::lock_guard<std::mutex> lock(mutex_);
  children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

bool SleepUnlessStopped(uint32_t ms, const StopRequest* stop) {
  if (stop != nullptr) return stop->SleepFor(ms);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  // Without a stop request the full time is slept and false is returned.
  return false;
}

bool WaitSliced(const std::function<bool(uint32_t sliceMs)>& waitStep, uint32_t timeoutMs,
                const StopRequest* stop) {
  using Clock = std::chrono::steady_clock;
  // UINT32_MAX (the same value as kWaitForever) means no deadline; the deadline computed below is
  // then never read.
  const bool forever = timeoutMs == UINT32_MAX;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (IsStopRequested(stop)) return false;
    uint32_t slice = StopRequest::kLookIntervalMs;
    if (!forever) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // After the deadline, waitStep gets one last look with 0 ms, so something that finished just
      // in time still counts.
      if (left <= 0) return waitStep(0);
      slice = static_cast<uint32_t>(std::min<int64_t>(left, slice));
    }
    if (waitStep(slice)) return true;
  }
}

}  // namespace platform
