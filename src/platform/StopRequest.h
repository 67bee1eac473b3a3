// StopRequest: a one-way "stop now" for work that runs on other threads (a
// cancelled installation, a download being abandoned, a window closing).
//
// Request raises it for good; every piece of work that was handed the request
// looks at IsRequested between its steps and sleeps through SleepFor, which
// returns early once the request is raised. A request may have a parent: it
// then also counts as raised once the parent is, and sleepers on it wake up
// then too, so one raise (the user's Cancel) reaches every narrower request
// made from it (an attempt, a download's transfers).
//
// Threads: every operation on any thread; Request never blocks on a sleeper.
// Ownership: a parent must outlive its children, unless the child has been
// raised itself (a raised request no longer looks at its parent); a child
// unregisters itself from the parent in its destructor. Neither copied nor
// moved.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace platform {

class StopRequest {
 public:
  // The longest a stop-aware wait on another object sleeps between two looks
  // at the request (see WaitSliced).
  static constexpr uint32_t kLookIntervalMs = 20;

  explicit StopRequest(StopRequest* parent = nullptr);
  ~StopRequest();
  StopRequest(const StopRequest&) = delete;
  StopRequest& operator=(const StopRequest&) = delete;

  // Raises the request (and so every child's); later calls do nothing more.
  void Request();
  // True once this request or one of its parents is raised.
  bool IsRequested() const;
  // Sleeps up to ms; true (at once) when the request is raised before.
  bool SleepFor(uint32_t ms) const;

 private:
  void WakeSleepers();
  void AddChild(StopRequest* child);
  void RemoveChild(StopRequest* child);

  StopRequest* const parent_;
  std::atomic<bool> requested_{false};
  mutable std::mutex mutex_;  // guards children_; pairs with wake_
  mutable std::condition_variable wake_;
  std::vector<StopRequest*> children_;
};

// Sleeps up to ms, ending early when stop (may be null) is raised; true then.
bool SleepUnlessStopped(uint32_t ms, const StopRequest* stop);

// True when stop (may be null) is raised.
inline bool IsStopRequested(const StopRequest* stop) {
  return stop != nullptr && stop->IsRequested();
}

// Waits for something another object announces without telling this request:
// calls waitStep(ms) with slices of at most StopRequest::kLookIntervalMs until
// it answers true, the stop (may be null) is raised, or timeoutMs has passed
// (UINT32_MAX: no limit but the stop). True when waitStep answered true.
bool WaitSliced(const std::function<bool(uint32_t sliceMs)>& waitStep, uint32_t timeoutMs,
                const StopRequest* stop);

}  // namespace platform
