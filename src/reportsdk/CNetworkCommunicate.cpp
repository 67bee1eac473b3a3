/*
 * Queues report records, refuses bursts of repeats, and posts them one at a time with libcurl from
 * one background thread. Offer, from any thread, records the key in a history, appends the item
 * and optionally writes it to the backlog. Run takes items through NextItem only while this
 * process holds the backlog's owner lock, tries each through Deliver and Attempt, and re-queues
 * failures. mutex_ guards queue, history and flags; wake_ wakes both sender and waiters; stop_
 * also cuts a running transfer short.
 */
#include "reportsdk/CNetworkCommunicate.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "CurlTls.h"
#include "DeploymentValues.h"
#include "platform/ThreadHandle.h"
#include "reportsdk/RecordKey.h"

namespace reportsdk {
namespace {

struct CurlHandle {
  CURL* handle = curl_easy_init();
  ~CurlHandle() {
    if (handle != nullptr) curl_easy_cleanup(handle);
  }
};

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  void Add(const char* header) { list = curl_slist_append(list, header); }
};

// Returning the full byte count lets curl go on; each chunk is appended.
size_t CollectResponse(char* data, size_t size, size_t count, void* response) {
  static_cast<std::string*>(response)->append(data, size * count);
  return size * count;
}

// A nonzero return makes curl abort the transfer, so setting stop_ ends a post within one progress
// callback.
int AbortWhenStopping(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

// Funnel markers are checked first, so content with both sets is kind 2; "a&tid=x&en=y" is kind 1;
// anything else is kind 0, which Attempt never sends.
int KindOf(const std::string& content) {
  if (content.find("source_type") != std::string::npos &&
      content.find("cross_end_id") != std::string::npos) {
    return 2;
  }
  if (content.find("&tid=") != std::string::npos && content.find("&en=") != std::string::npos) {
    return 1;
  }
  return 0;
}

}  // namespace

SenderTiming CNetworkCommunicate::TimingFromEnvironment() {
  SenderTiming timing;
  const char* text = std::getenv("VORNIK_REPORT_TIMING");
  if (text == nullptr) return timing;
  std::stringstream items(text);
  std::string item;
  // "retry_pause=50,junk,idle_poll=-1" sets only retryPauseMs: "junk" has no "=", the negative
  // value is skipped, and unknown names are ignored; a non-numeric value reads as 0 through atoi
  // and is kept.
  while (std::getline(items, item, ',')) {
    const size_t equals = item.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = item.substr(0, equals);
    const int value = std::atoi(item.c_str() + equals + 1);
    if (value < 0) continue;
    if (name == "idle_poll") timing.idlePollMs = value;
    if (name == "retry_pause") timing.retryPauseMs = value;
    if (name == "drain_poll") timing.drainPollMs = value;
    if (name == "drain_limit") timing.drainLimitMs = value;
  }
  return timing;
}

namespace {
std::atomic<CNetworkCommunicate*> g_instance{nullptr};
}  // namespace

CNetworkCommunicate& CNetworkCommunicate::Instance() {
  // Never destroyed: its thread runs for the life of the process.
  static CNetworkCommunicate* instance = [] {
    curl_global_init(CURL_GLOBAL_ALL);
    auto* created = new CNetworkCommunicate(CManagement::Instance(), TimingFromEnvironment());
    g_instance = created;
    return created;
  }();
  return *instance;
}

void CNetworkCommunicate::StopInstanceIfRunning(int timeoutMs) {
  CNetworkCommunicate* instance = g_instance.load();
  if (instance != nullptr) instance->Stop(timeoutMs);
}

CNetworkCommunicate::CNetworkCommunicate(CManagement& management, const SenderTiming& timing)
    : management_(management), timing_(timing) {
  thread_ = std::thread([this] {
    platform::RunThreadBody(
        "report sender", [this] { Run(); }, [this] { RunFailed(); });
  });
}

CNetworkCommunicate::~CNetworkCommunicate() { Stop(60000); }

void CNetworkCommunicate::Stop(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  stop_ = true;
  wake_.notify_all();
  // Setting stop_ first makes NextItem, PauseUnlessStopped and the progress callback return; a
  // thread that still has not finished within timeoutMs is detached and runs on alone.
  const bool ended = finishedSignal_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                              [this] { return finished_; });
  lock.unlock();
  if (!thread_.joinable()) return;
  if (ended) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

int CNetworkCommunicate::CountRepeats(const std::string& key) {
  const ParsedKey added = ParseRecordKey(key);
  int count = 0;
  // Walks newest first; the first key whose time differs by more than the window in whole seconds
  // ends the walk and is erased with all older keys. E.g. 60,999 ms reads as 60 and stays; 61,000
  // ms reads as 61 and is cut.
  for (auto it = history_.end(); it != history_.begin();) {
    --it;
    const ParsedKey earlier = ParseRecordKey(*it);
    const int64_t difference = added.timestampMs - earlier.timestampMs;
    if ((difference < 0 ? -difference : difference) / 1000 > kRepeatWindowSeconds) {
      history_.erase(history_.begin(), std::next(it));
      break;
    }
    if (earlier.prefix == added.prefix && earlier.rest == added.rest) ++count;
  }
  return count;
}

int CNetworkCommunicate::Offer(const std::string& key, const std::string& content, bool replayed,
                               bool writeToBacklog) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int repeats = CountRepeats(key);
  // Recorded even when refused, so a burst keeps counting; eleven matching keys within the window
  // make the twelfth refused.
  history_.push_back(key);
  if (repeats > kRepeatLimit) {
    management_.Log("Detect repeat %d, more than %d within %d seconds", repeats, kRepeatLimit,
                    kRepeatWindowSeconds);
    return -1;
  }
  queue_.push_back(Item{replayed, key, KindOf(content), content});
  if (writeToBacklog) {
    const std::wstring path = management_.BacklogPath();
    // Status 0 marks the record taken; Run writes status 2 after delivery.
    if (!path.empty()) Backlog(path).Update(key, content, 0);
  }
  wake_.notify_all();
  return 0;
}

bool CNetworkCommunicate::TakeOwnership() {
  std::lock_guard<std::mutex> lock(ownerMutex_);
  // A held lock is kept; a new FileLock is made only when none exists or the backlog path changed.
  if (owner_ && owner_->Held()) return true;
  const std::wstring backlog = management_.BacklogPath();
  if (backlog.empty()) return false;
  if (!owner_ || ownerPath_ != backlog + L".owner") {
    ownerPath_ = backlog + L".owner";
    owner_ = std::make_unique<platform::FileLock>(ownerPath_);
  }
  return owner_->TryLock();
}

bool CNetworkCommunicate::WaitForOwnership(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!TakeOwnership()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    // The holder is another process, which announces nothing: look again soon.
    wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stop_.load(); });
    if (stop_) return false;
  }
  return true;
}

size_t CNetworkCommunicate::Pending() {
  std::lock_guard<std::mutex> lock(mutex_);
  // inFlight_ counts the record Run is posting as still pending.
  return queue_.size() + (inFlight_ ? 1 : 0);
}

bool CNetworkCommunicate::WaitUntilDelivered(int pollMs, int limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (queue_.empty() && !inFlight_) return true;
    // An ended sender delivers nothing more.
    if (finished_) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    const auto wait = std::min<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(pollMs), deadline - now);
    // Run's notify after each record wakes this early; otherwise it rechecks every pollMs, the
    // last wait cut to the deadline.
    wake_.wait_for(lock, wait);
  }
}

bool CNetworkCommunicate::NextItem(Item* item) {
  for (;;) {
    // Taken before mutex_ is locked, so ownerMutex_ and mutex_ are never held together; without
    // the owner lock queued items wait and the loop looks again every idlePollMs.
    const bool owned = TakeOwnership();
    std::unique_lock<std::mutex> lock(mutex_);
    if (stop_) return false;
    if (owned && !queue_.empty()) {
      *item = std::move(queue_.front());
      queue_.pop_front();
      inFlight_ = true;
      return true;
    }
    wake_.wait_for(lock, std::chrono::milliseconds(timing_.idlePollMs));
    if (stop_) return false;
  }
}

void CNetworkCommunicate::Run() {
  Item item;
  while (NextItem(&item)) {
    const bool delivered = Deliver(item);
    std::lock_guard<std::mutex> lock(mutex_);
    if (delivered) {
      const std::wstring path = management_.BacklogPath();
      if (!path.empty()) Backlog(path).Update(item.key, item.content, 2);
    } else {
      // A failed or stop-interrupted record goes to the back of the queue so others get their
      // turn; its backlog entry stays at status 0.
      queue_.push_back(std::move(item));
    }
    inFlight_ = false;
    wake_.notify_all();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = true;
  finishedSignal_.notify_all();
}

void CNetworkCommunicate::RunFailed() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The record in hand when Run threw is not re-queued; clearing inFlight_ and setting finished_
  // releases Pending, WaitUntilDelivered and Stop.
  inFlight_ = false;
  finished_ = true;
  wake_.notify_all();
  finishedSignal_.notify_all();
}

bool CNetworkCommunicate::PauseUnlessStopped(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
  return !stop_;
}

bool CNetworkCommunicate::Deliver(const Item& item) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (Attempt(item)) return true;
    // Every failure, the third included, is followed by a pause: with retryPauseMs 2000 a record
    // failing three times holds the sender about 6 s plus its post times.
    if (!PauseUnlessStopped(timing_.retryPauseMs)) return false;
  }
  return false;
}

std::string CNetworkCommunicate::FunnelUrl() const {
  if (management_.TestEnvironment()) {
    return deployment::BaseUrl(deployment::Service::kTestCollector) + "/collector";
  }
  return deployment::BaseUrl(deployment::Service::kCollector) + "/collect";
}

bool CNetworkCommunicate::Attempt(const Item& item) {
  switch (item.kind) {
    case 1:
      // Kind 1 content is itself the request URL, posted with an empty body and accepted only on
      // 204; funnel records go to FunnelUrl as the body and need 200.
      return PostData(item.content, "", 0) == 204;
    case 2:
      return PostData(FunnelUrl(), item.content.data(), item.content.size()) == 200;
    default:
      return false;
  }
}

int CNetworkCommunicate::PostData(const std::string& url, const char* body, size_t length) {
  CurlHandle curl;
  if (curl.handle == nullptr) return 0;
  HeaderList headers;
  headers.Add("User-Agent:PostmanRuntime/7.29.2");
  headers.Add("Accept:*/*");
  headers.Add("Accept-Encoding:gzip, deflate, br");
  headers.Add("Connection:keep-alive");
  headers.Add("Content-Type:application/json; charset=utf-8");
  std::string response;
  const std::string proxy = management_.Proxy();
  CURL* handle = curl.handle;
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
  // curl reads body in place during curl_easy_perform, so the caller's buffer need only outlive
  // this call.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body);
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  // Keeps curl from using signals for its time-outs, as this runs off the main thread.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_HEADER, 1L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, CollectResponse);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
  ApplyTlsVerification(handle);
  if (!proxy.empty()) curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
  // Bounded, so that one dead server cannot stall the sender for good; and
  // cut short when the sender stops.
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, timing_.connectTimeoutS);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, timing_.transferTimeoutS);
  // Progress reporting must be on for curl to call AbortWhenStopping.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, AbortWhenStopping);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &stop_);
  const CURLcode result = curl_easy_perform(handle);
  long status = 0;
  // With no response, status stays 0, which Attempt counts as a failure.
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (result != CURLE_OK || (status != 200 && status != 204)) {
    management_.Log("PostDataError: %d, %s, %d", static_cast<int>(result),
                    curl_easy_strerror(result), static_cast<int>(status));
  }
  return static_cast<int>(status);
}

}  // namespace reportsdk
