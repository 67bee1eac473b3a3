/*
 * Runs one worker's attempt at its current slice and guards every flush of the shared file with a
 * bounded hold on the cross-process write mutex. DownloadWriteLock decides in its constructor
 * whether it owns the mutex and releases it only when it does. FlushSharedFile takes that lock
 * only when the platform forbids flushing beside a write. taskBusiness passes the slice's
 * remaining range to the transfer tool with the worker as callback context, then marks the slice
 * done or failed.
 */
#include "CDownloadThread.h"

#include <cstdint>

#include "Logging.h"

DownloadWriteLock::DownloadWriteLock(platform::NamedMutex* mutex,
                                     const platform::StopRequest* abandon, uint32_t waitMs)
    : mutex_(mutex), owned_(mutex != nullptr && mutex->Wait(waitMs, abandon)) {
  // A timeout is logged only when no stop was requested; an abandoned wait stays silent.
  if (mutex != nullptr && !owned_ && !platform::IsStopRequested(abandon)) {
    LOG(INFO) << " mutex_for_downloadthread not taken within " << waitMs << " ms";
  }
}

DownloadWriteLock::~DownloadWriteLock() {
  // Releasing only when owned keeps a wait that did not take the mutex from releasing it.
  if (owned_) mutex_->Release();
}

bool FlushSharedFile(platform::NamedMutex* writeMutex, platform::SharedFile* file,
                     const platform::StopRequest* abandon) {
  if (file == nullptr) return false;
  if (!platform::SharedFile::FlushExcludesWriters()) return file->Flush();
  DownloadWriteLock lock(writeMutex, abandon);
  return lock.owned() && file->Flush();
}

CDownloadThread::CDownloadThread(platform::NamedMutex* writeMutex, platform::SharedFile* sharedFile,
                                 const platform::StopRequest* abandon)
    : CThread(writeMutex), sharedFile_(sharedFile), abandon_(abandon) {
  if (!tool_.hasHandle()) LOG(INFO) << "  m_pCurl init error !!!";
}

CDownloadThread::~CDownloadThread() { quitAndJoin(); }

int CDownloadThread::taskBusiness() {
  CTask* task = currentTask();
  if (task == nullptr) return 1;
  if (task->DownloadedPos.load() == task->EndPos) {
    task->TaskStatus = TaskDone;
    return 1;
  }
  const CURLcode result =
      tool_.httpDownloadContent(task->RemotePath, task->DownloadedPos.load(), task->EndPos, this);
  // Success needs both CURLE_OK and a complete range, so an OK transfer that ended short still
  // counts as a failed attempt.
  if (result == CURLE_OK && task->DownloadedPos.load() == task->EndPos) {
    task->TaskStatus = TaskDone;
    if (task->LogFlag != 0) {
      LOG(INFO) << " Tasks info, download success(" << static_cast<int>(result)
                << "), id = " << task->TaskId.load() << ", reqTime = " << task->RequestTimes.load();
    }
    return 1;
  }
  task->RequestTimes.fetch_add(1);
  task->TaskStatus = TaskFailed;
  if (task->LogFlag != 0) {
    LOG(INFO) << " Tasks info, download fail(" << static_cast<int>(result)
              << "), id = " << task->TaskId.load() << ", reqTime = " << task->RequestTimes.load();
  }
  return 1;
}
