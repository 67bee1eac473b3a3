// A joinable thread with a timed wait (_beginthreadex + WaitForSingleObject),
// and RunThreadBody, the guard that every thread of the program enters
// through.
//
// Start and Wait belong to the owning thread; the body runs on the new thread,
// inside RunThreadBody: an exception that escapes the body is logged and
// ends that thread's work (through its failure handler), never the process.
// The destructor waits for the body without a limit, so an owner that must not
// block uses Wait with a time-out first; a thread still running after a timed
// out Wait is detached by Abandon() and may outlive the handle.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

// What a thread does after its body ended by an exception: leaves the
// thread's work in a defined failed state (posts the failure, marks its task
// failed, wakes whoever waits for it). Runs on that thread; may be empty.
using ThreadFailure = std::function<void()>;

// Runs body on the calling thread. An exception that escapes it, of any type,
// is caught and logged as "<name> thread: uncaught exception: <what>", and
// onFailure runs; an exception that escapes onFailure is logged the same way
// and goes no further. So nothing thrown on a thread ends the process
// (std::terminate). True when body returned normally. The entry of every
// thread the program starts runs its body through this (ThreadHandle::Start
// does it for its threads); the UI thread's own loop is not a thread entry
// of this kind and keeps the crash handling of the process.
bool RunThreadBody(const char* name, const std::function<void()>& body,
                   const ThreadFailure& onFailure = ThreadFailure());

class ThreadHandle {
 public:
  ThreadHandle() = default;
  ~ThreadHandle();
  ThreadHandle(const ThreadHandle&) = delete;
  ThreadHandle& operator=(const ThreadHandle&) = delete;

  // False when a thread is already set on this handle or cannot be started.
  // The body runs through RunThreadBody under name (a text that outlives the
  // thread, such as a literal), onFailure after an exception; the handle
  // counts as ended after either.
  bool Start(const char* name, std::function<void()> body,
             ThreadFailure onFailure = ThreadFailure());
  // The same, named "worker", without a failure handler.
  bool Start(std::function<void()> body) { return Start("worker", std::move(body)); }
  bool IsSet() const { return thread_.joinable(); }
  // True when the body has ended within timeoutMs; the thread is then joined
  // and the handle is free again.
  bool Wait(uint32_t timeoutMs);
  // Lets a thread that did not end run on without this handle.
  void Abandon();

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
  };
  std::shared_ptr<State> state_;
  std::thread thread_;
};

// Keeps object alive until the process ends: what a thread that was given up
// on (it did not end within its bound) may still use is never destroyed
// under it. Any thread.
void KeepForAbandonedThread(std::shared_ptr<void> object);

}  // namespace platform
