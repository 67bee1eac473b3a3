// A manual-reset event ("ProgressFinish100"): once set it stays set, and every
// wait returns at once, until Reset. In-process only. Any thread.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/StopRequest.h"

namespace platform {

class ManualResetEvent {
 public:
  void Set();
  void Reset();
  bool IsSet() const;
  // True when set before timeoutMs passes; UINT32_MAX waits without limit.
  bool Wait(uint32_t timeoutMs) const;
  // The same, but a raised stop (may be null) ends the wait within
  // StopRequest::kLookIntervalMs; false then, unless the event is set too.
  bool Wait(uint32_t timeoutMs, const StopRequest* stop) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool set_ = false;
};

}  // namespace platform
