/*
 * Keeps three lists: threads_ owns every started worker, while free_ and busy_ hold raw pointers
 * into it. Handing out a task moves the last free worker to busy_, and reclaimFreeThreads moves
 * workers that report idle back to free_. The lists are emptied only after every thread has been
 * waited for.
 */
#include "CThreadManager.h"

#include <algorithm>

#include "CDownloadThread.h"
#include "Logging.h"

CThreadManager::CThreadManager() {
  if (!writeMutex_.Create(kDownloadWriteMutexName, false, nullptr)) {
    LOG(INFO) << " create mutex_for_downloadthread failed";
  }
}

CThreadManager::~CThreadManager() { releaseThreads(); }

int CThreadManager::createThreads(int count) {
  for (int i = 0; i < count; ++i) addThread(std::make_unique<CThread>(writeMutex()));
  return static_cast<int>(threads_.size());
}

void CThreadManager::addThread(std::unique_ptr<CThread> worker) {
  worker->setActivitySignal(activity_);
  // A worker whose thread cannot start is destroyed here, so createThreads may return fewer than
  // count.
  if (worker->init() != 1) return;
  free_.push_back(worker.get());
  threads_.push_back(std::move(worker));
}

CThread* CThreadManager::getOneFreeThreads() {
  if (free_.empty()) {
    LOG(INFO) << "is no free threads";
    return nullptr;
  }
  CThread* worker = free_.back();
  free_.pop_back();
  return worker;
}

int CThreadManager::giveTaskToAThreadTodo(CTask* task) {
  CThread* worker = getOneFreeThreads();
  if (worker == nullptr) {
    LOG(INFO) << "get free thread is null" << (task != nullptr ? task->TaskId.load() : 0);
    return 0;
  }
  worker->doTask(task);
  busy_.push_back(worker);
  return 1;
}

int CThreadManager::reclaimFreeThreads() {
  std::vector<CThread*> stillBusy;
  for (CThread* worker : busy_) {
    if (worker->threadState() == ThreadIdle) {
      free_.push_back(worker);
    } else if (!worker->failed()) {
      stillBusy.push_back(worker);
    }
  }
  busy_.swap(stillBusy);
  return 1;
}

int CThreadManager::stopThreads() {
  for (CThread* worker : free_) worker->requestQuit();
  LOG(INFO) << " start wait threads exit";
  for (const auto& worker : threads_) worker->waitForExit(stopWaitMs_);
  LOG(INFO) << " end wait threads exit";
  return 1;
}

bool CThreadManager::releaseThreads() {
  for (const auto& worker : threads_) worker->requestQuit();
  for (const auto& worker : threads_) {
    // Returns at the first worker that has not ended, before clear(), so no worker object is
    // destroyed while its thread may run.
    if (worker->waitForExit(stopWaitMs_)) continue;
    LOG(INFO) << " [Error]: a download worker did not end within " << stopWaitMs_ << " ms";
    return false;
  }
  threads_.clear();  // every thread has ended: the workers may go
  free_.clear();
  busy_.clear();
  return true;
}
