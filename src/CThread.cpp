/*
 * Runs one worker thread per CThread as a loop over an atomic state: idle waits on an auto-reset
 * event, busy runs taskBusiness and then drops back to idle, and quit leaves the loop. doTask and
 * requestQuit store the new state before signalling, so each wake-up finds that state. The event
 * keeps a signal sent before the worker waits. The optional activity signal is bumped after each
 * task, when the loop ends, and from threadFailed.
 */
#include "CThread.h"

#include <cerrno>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "Logging.h"

namespace {

std::string CurrentThreadText() {
  std::ostringstream text;
  text << std::this_thread::get_id();
  return text.str();
}

}  // namespace

void AutoResetEvent::Signal() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = true;
  signalled_.notify_one();
}

void AutoResetEvent::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate absorbs spurious wake-ups and returns at once for a Signal sent earlier;
  // clearing set_ under the lock lets one Signal release one Wait.
  signalled_.wait(lock, [this] { return set_; });
  set_ = false;
}

void ActivitySignal::Notify() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++generation_;
  changed_.notify_all();
}

uint64_t ActivitySignal::Generation() {
  std::lock_guard<std::mutex> lock(mutex_);
  return generation_;
}

uint64_t ActivitySignal::WaitAfter(uint64_t seen, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  // On timeout the unchanged generation comes back, so callers compare with seen. Example: seen 4
  // with no Notify gives 4; one Notify gives 5.
  changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                    [this, seen] { return generation_ != seen; });
  return generation_;
}

CThread::CThread(platform::NamedMutex* writeMutex) : writeMutex_(writeMutex) {}

CThread::~CThread() { quitAndJoin(); }

int CThread::init() {
  if (thread_.Start(
          "download worker", [this] { threadFunc(); }, [this] { threadFailed(); })) {
    return 1;
  }
  LOG(INFO) << "  creat thread error code =  " << EAGAIN;
  return 0;
}

int CThread::doTask(CTask* task) {
  currentTask_.store(task);
  if (task != nullptr && task->LogFlag != 0) {
    LOG(INFO) << " Tasks info, download begin, id = " << task->TaskId.load()
              << ", task status = " << task->TaskStatus.load()
              << ", thread status = " << state_.load();
  }
  // The task is stored before the state turns busy, so the woken worker runs this task.
  state_.store(ThreadBusy);
  wakeUp_.Signal();
  return 1;
}

int CThread::taskBusiness() { return 1; }

void CThread::requestQuit() {
  state_.store(ThreadQuit);
  wakeUp_.Signal();
}

bool CThread::waitForExit(uint32_t timeoutMs) { return thread_.Wait(timeoutMs); }

void CThread::quitAndJoin() {
  if (!thread_.IsSet()) return;
  requestQuit();
  thread_.Wait(UINT32_MAX);
}

void CThread::threadFunc() {
  const std::string id = CurrentThreadText();
  for (;;) {
    const int32_t state = state_.load();
    if (state == ThreadIdle) {
      LOG(INFO) << " wait before thread " << id;
      wakeUp_.Wait();
      LOG(INFO) << " wait after thread " << id;
    } else if (state == ThreadQuit) {
      break;
    } else if (state == ThreadBusy) {
      taskBusiness();
      int32_t busy = ThreadBusy;
      // Busy becomes idle only if the state is still busy; a requestQuit stored during
      // taskBusiness makes this fail, so the next pass breaks.
      state_.compare_exchange_strong(busy, ThreadIdle);
      if (activity_ != nullptr) activity_->Notify();
    }
  }
  if (activity_ != nullptr) activity_->Notify();
}

void CThread::threadFailed() {
  state_.store(ThreadQuit);
  failed_.store(true);
  CTask* task = currentTask_.load();
  int32_t underWay = TaskDispatched;
  // Only a task still marked TaskDispatched is turned to TaskFailed, so its attempt is counted
  // once.
  if (task != nullptr && task->TaskStatus.compare_exchange_strong(underWay, TaskFailed)) {
    task->RequestTimes.fetch_add(1);
    LOG(INFO) << " Tasks info, download fail(error), id = " << task->TaskId.load()
              << ", reqTime = " << task->RequestTimes.load();
  }
  if (activity_ != nullptr) activity_->Notify();
}
