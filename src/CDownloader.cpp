/*
 * Drives one download on its own thread. setState moves the driver between idle, running and
 * stopping. Each running pass refreshes the progress record and hands to-do slices to free workers
 * until none remain. Two generation signals link the threads: activity_ wakes the driver when a
 * worker finishes or the state changes, and progress_ wakes a supervisor when the record or the
 * state changes. closeDownload releases the workers, the file and the slices in that order, unless
 * a wait ran out, after which nothing is released.
 */
#include "CDownloader.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "CDownloadTaskManager.h"
#include "CDownloadThreadManager.h"
#include "Logging.h"
#include "platform/System.h"

namespace {

// An idle driver is woken by setState; this only bounds a missed wake-up.
constexpr uint32_t kIdleWaitMs = 100;
// Pause after the driver found every slice done, before it stops.
constexpr auto kFinishPause = std::chrono::milliseconds(100);

double PercentOf(int64_t downloaded, int64_t length) {
  if (length <= 0) return 0.0;
  // Scales to ten-thousandths and truncates, which keeps two decimals of a percent: 2 of 3 bytes
  // gives 6666.67, cut to 6666, so 66.66.
  const double tenThousandths = static_cast<double>(downloaded) / static_cast<double>(length) * 1e4;
  return static_cast<double>(static_cast<int64_t>(tenThousandths)) / 100.0;
}

}  // namespace

int WorkerCountForProcessors(unsigned processors) {
  // Integer arithmetic: 6 processors give 48 / 5 = 9 workers, and 2 give 3, raised to 4. A
  // hardware_concurrency of 0 also yields 4.
  return std::max(4, static_cast<int>(processors * 8 / 5));
}

int DefaultWorkerCount() { return WorkerCountForProcessors(std::thread::hardware_concurrency()); }

CDownloader::CDownloader(const std::string& url, const std::string& localPath,
                         const std::string& taskFilePath, int threadCount,
                         platform::StopRequest* stop)
    : url_(url),
      localPath_(localPath),
      taskFilePath_(taskFilePath),
      threadCount_(threadCount),
      tasks_(std::make_unique<CDownloadTaskManager>(url, localPath, taskFilePath)),
      threads_(std::make_unique<CDownloadThreadManager>(localPath, stop)) {
  // The same stop reaches the task manager's length query and the pool's transfers.
  tasks_->setStopRequest(stop);
  threads_->setActivitySignal(&activity_);
  info_.tick = platform::GetTickCount();
  // The driver starts in DriverIdle, so until setState it only sleeps in kIdleWaitMs steps.
  if (!driver_.Start(
          "download driver", [this] { downloaderThread(); }, [this] { driverFailed(); })) {
    LOG(INFO) << " [Error]: "
              << "downloader thread not started";
  }
}

CDownloader::~CDownloader() { closeDownload(); }

EnumErrorCode CDownloader::downloadInit(const std::string& reportTag, int logFlag) {
  const EnumErrorCode loaded = tasks_->loadDownloadTask(reportTag, logFlag);
  if (loaded != DOWNLOAD_OK) {
    LOG(INFO) << " [Error]: "
              << "error to loadDownloadTask";
    return loaded;
  }
  contentLength_ = tasks_->contentLength();
  sliceCount_ = static_cast<int32_t>(tasks_->allTasks().size());
  const int started = threads_->createThreads(threadCount_);
  if (started == -1) return DOWNLOAD_OPEN_FILE_FAILED;
  if (started == 0) {
    LOG(INFO) << " [Error]: "
              << " createThreads is empty";
    return DOWNLOAD_NO_THREADS;
  }
  CDownloadThreadManager* pool = threads_.get();
  // The barrier holds a raw pool pointer; closeDownload clears it before the file is closed.
  tasks_->setSaveBarrier([pool] { return pool->flushSharedFile(); });
  dispatched_ = false;
  return DOWNLOAD_OK;
}

void CDownloader::setState(int32_t state) {
  // A driver that ended by an error drives nothing more.
  if (state == DriverRunning && failed_.load()) return;
  // A stalled transfer would otherwise hold the stop up until its time-out.
  if (state == DriverStopping) threads_->abandonTransfers();
  state_.store(state);
  // The driver may have failed between the look above and the store.
  if (state == DriverRunning && failed_.load()) state_.store(DriverStopping);
  activity_.Notify();
  progress_.Notify();
}

bool CDownloader::waitForDriver(uint32_t timeoutMs) {
  // Once the driver counts as stuck, later calls return false at once instead of waiting again.
  if (stuck_.load()) return false;
  if (driver_.Wait(timeoutMs)) return true;
  stuck_.store(true);
  LOG(INFO) << " [Error]: the download driver did not end within " << timeoutMs << " ms";
  return false;
}

DownloadInfo CDownloader::downloadInfo() const {
  std::lock_guard<std::mutex> lock(infoMutex_);
  return info_;
}

uint64_t CDownloader::waitForProgress(uint64_t seen, uint32_t timeoutMs) {
  return progress_.WaitAfter(seen, timeoutMs);
}

void CDownloader::setWorkerStopWaitMs(uint32_t ms) { threads_->setStopWaitMs(ms); }

void CDownloader::setLengthLimit(int64_t bytes) { tasks_->setLengthLimit(bytes); }

int CDownloader::updateDownloadInfo() {
  const uint32_t now = platform::GetTickCount();
  int64_t downloaded = 0;
  int32_t requestTimes = 0;
  for (const auto& task : tasks_->allTasks()) {
    // Slices are summed before infoMutex_ is taken, so the lock is held only for the record
    // itself.
    downloaded += task->DownloadedPos.load() - task->StartPos + 1;
    requestTimes += task->RequestTimes.load();
  }
  {
    std::lock_guard<std::mutex> lock(infoMutex_);
    // On the same tick as the last update nothing has elapsed, so the record is kept and nobody is
    // notified.
    if (now == info_.tick) return 1;
    // Unsigned subtraction of the 32-bit ticks stays correct across a wrap of the tick count.
    tasks_->setDownloadTime(tasks_->downloadTime() + static_cast<uint32_t>(now - info_.tick));
    DownloadInfo next;
    next.tick = now;
    next.downloaded = downloaded;
    next.elapsed = tasks_->downloadTime();
    next.percent = PercentOf(downloaded, tasks_->contentLength());
    next.requestTimes = requestTimes;
    info_ = next;
  }
  progress_.Notify();
  return 1;
}

void CDownloader::downloaderThread() {
  double checkpoint = 0.0;
  for (;;) {
    const uint64_t seen = activity_.Generation();
    const int32_t state = state_.load();
    if (state == DriverStopping) {
      // The loop ends only when no worker is busy, so no slice is abandoned while it is being
      // written.
      if (threads_->busyCount() == 0) break;
      threads_->reclaimFreeThreads();
      updateDownloadInfo();
      // Draining: back at once when a worker finishes, never spinning.
      if (threads_->busyCount() != 0) activity_.WaitAfter(seen, passMs_);
    } else if (state == DriverRunning) {
      if (runningPass(&checkpoint)) activity_.WaitAfter(seen, passMs_);
    } else {
      activity_.WaitAfter(seen, kIdleWaitMs);
    }
  }
  // With slices unfinished, the task file is saved here and again after the pool stops and the
  // record is refreshed.
  if (anyTaskUnfinished()) {
    LOG(INFO) << " Stopping Download,"
              << "Mission Failed";
    saveTaskFile();
  }
  threads_->stopThreads();
  updateDownloadInfo();
  LOG(INFO) << " Stopping Download,"
            << "Update DownloadInfo";
  saveTaskFile();
  LOG(INFO) << " Download Stopped！";
  progress_.Notify();
}

void CDownloader::driverFailed() {
  failed_.store(true);
  state_.store(DriverStopping);
  activity_.Notify();
  progress_.Notify();
}

// One pass of a running driver; false when it has just decided to stop.
bool CDownloader::runningPass(double* checkpoint) {
  // Each pass whose percent / 10 exceeds the checkpoint saves once and raises the checkpoint by
  // one. At 23.5 percent, 2.35 passes checkpoints 0, 1 and 2 on three successive passes.
  if (downloadInfo().percent / 10.0 > *checkpoint) {
    *checkpoint += 1.0;
    saveTaskFile();
  }
  if (tasks_->todoTasks().empty() && allDispatchedDone() && threads_->busyCount() == 0) {
    int32_t running = DriverRunning;
    // Only a state that is still running becomes stopping; a state the supervisor set in between
    // is kept.
    state_.compare_exchange_strong(running, DriverStopping);
    progress_.Notify();
    std::this_thread::sleep_for(kFinishPause);
    LOG(INFO) << " Download will stop";
    return false;
  }
  dispatched_ = true;
  threads_->reclaimFreeThreads();
  updateDownloadInfo();
  // Ends when either the to-do slices or the free workers run out.
  while (!tasks_->todoTasks().empty() && threads_->freeCount() > 0) {
    threads_->giveTaskToAThreadTodo(tasks_->getTask());
  }
  return true;
}

bool CDownloader::allDispatchedDone() const {
  const auto& dispatched = tasks_->dispatchedTasks();
  // all_of is true for an empty list, so a download with no handed-out slices counts as done here.
  return std::all_of(dispatched.begin(), dispatched.end(),
                     [](const CTask* task) { return task->TaskStatus.load() == TaskDone; });
}

bool CDownloader::anyTaskUnfinished() const {
  const auto& all = tasks_->allTasks();
  return std::any_of(all.begin(), all.end(), [](const std::unique_ptr<CTask>& task) {
    return task->TaskStatus.load() != TaskDone;
  });
}

// A download that never got its slices has nothing to resume: an empty task
// file would only be refused by the next attempt.
void CDownloader::saveTaskFile() {
  if (!tasks_->allTasks().empty()) tasks_->saveTaskFile();
}

bool CDownloader::stopDriver() {
  if (stuck_.load()) return false;
  // A driver that was never started has nothing to wait for.
  if (!driver_.IsSet()) return true;
  if (state_.load() != DriverStopping) setState(DriverStopping);
  return waitForDriver(driverWaitMs_);
}

std::string CDownloader::getCdnSummary() {
  if (!stopDriver()) return std::string();
  std::string probeStatus;
  std::string collected;
  for (const CTask* task : tasks_->dispatchedTasks()) {
    // probeStatus ends as the last handed-out slice's value. Statuses "a", "" and "b" give
    // "C(a;b;)".
    probeStatus = task->CdnProbeStatus;
    if (!task->CdnStatus.empty()) collected += task->CdnStatus + ";";
  }
  if (collected.empty()) return std::string();
  return "T(" + probeStatus + ");C(" + collected + ")";
}

int CDownloader::closeDownload() {
  // If the driver did not end, everything is left in place and 1 is still returned.
  if (!stopDriver()) return 1;
  // Workers that do not stop mark the download stuck, so the file and the slices stay alive for
  // them.
  if (!threads_->releaseThreads()) {
    stuck_.store(true);
    return 1;
  }
  // The barrier is cleared first, so no later save flushes a closed file.
  tasks_->setSaveBarrier(nullptr);
  threads_->closeSharedFile();
  tasks_->clearTasks();
  state_.store(DriverIdle);
  {
    std::lock_guard<std::mutex> lock(infoMutex_);
    // Resetting the tick makes the next updateDownloadInfo measure elapsed time from here, not
    // from the previous download.
    info_.tick = platform::GetTickCount();
  }
  progress_.Notify();
  return 1;
}
