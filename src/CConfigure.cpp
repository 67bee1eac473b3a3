/*
 * Fills the download configuration record from the update server or, failing that, from the
 * embedded product configuration. getDownloadInfoXml forms the request URL, fetches outside the
 * lock and hands the body to storeReplyOf, which keeps only the first Downloader element any
 * thread stores. parseLocked first refuses replies whose names are not plain, then maps each child
 * element through the member-pointer tables kIntFields and kTextFields onto the public fields.
 * applyEmbeddedLocked is the fallback that copies the remembered embedded values. AsyncGetCbsInfo
 * and SyncGetCbsInfo run the fetch-then-parse order on two threads, sharing mutex_, rawReply_ and
 * the abandoned_ flag that the sync sequence sets first.
 */
#include "CConfigure.h"

#include <curl/curl.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <map>

#include "CLibcurlTool.h"
#include "DeploymentValues.h"
#include "FuntionImpl.h"
#include "Logging.h"
#include "PlainName.h"
#include "ProductConfig.h"
#include "RedactedUrl.h"
#include "SingleUserLog.h"
#include "platform/Encoding.h"
#include "platform/System.h"

namespace {

// The two tags bound the slice of the body that is kept; the length leaves out the terminating
// NUL, so the close search starts right after the open tag.
constexpr char kOpenTag[] = "<Downloader>";
constexpr char kCloseTag[] = "</Downloader>";
constexpr size_t kOpenTagLength = sizeof kOpenTag - 1;
// Shared by the three exits of AsyncGetCbsInfo, so every give-up writes the same log line.
constexpr char kAbandonLine[] = " GetDownloaderInfo(Async) abandon";

// Where one try goes: the base URL and the label of the log line.
struct Region {
  std::string baseUrl;
  const char* label;
};

// The test switch wins over mainland, so in a test environment both tries go to the test host.
Region RegionOfTry(bool mainland) {
  if (ProductConfig::TestEnv()) {
    return {deployment::BaseUrl(deployment::Service::kUpdateServerTest), "test"};
  }
  if (mainland) return {deployment::BaseUrl(deployment::Service::kUpdateServerCn), "cn"};
  return {deployment::BaseUrl(deployment::Service::kUpdateServer), "com"};
}

// "host[:port]" of a base URL "scheme://host[:port]".
std::string HostOf(const std::string& baseUrl) {
  const size_t scheme = baseUrl.find("://");
  return scheme == std::string::npos ? baseUrl : baseUrl.substr(scheme + 3);
}

std::string FormatRequestUrl(const std::string& baseUrl, int32_t languageId, int32_t downloaderId,
                             int32_t siteId, const char* suffix) {
  char buffer[CConfigure::kRequestUrlBufferSize];
  std::snprintf(buffer, sizeof buffer,
                "%s/queryDownloaderV2?LanguageId=%d&SoftWareID=%d&SiteID=%d%s", baseUrl.c_str(),
                languageId, downloaderId, siteId, suffix);
  return buffer;
}

int FetchWithCurl(const std::string& url, std::string* body, const platform::StopRequest* stop) {
  // A fresh tool per try, given the stop request so a raised stop can cut the running GET short.
  CLibcurlTool tool;
  tool.setStopRequest(stop);
  return tool.httpGet(url, body);
}

std::wstring WithoutLineBreaks(std::wstring text) {
  // Erase-remove drops every CR and LF wherever they appear, not only at the ends.
  text.erase(
      std::remove_if(text.begin(), text.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }),
      text.end());
  return text;
}

// The element's text; an element without a text child reads as empty.
std::string TextOf(const tinyxml2::XMLElement& element) {
  const char* text = element.GetText();
  return text ? text : "";
}

// The element's integer text within [low, high]; false (nothing stored) for a
// missing, non-integer or out-of-range text.
bool IntegerOf(const tinyxml2::XMLElement& element, int64_t low, int64_t high, int64_t* value) {
  // QueryInt64Text fails on an empty or non-integer text; with the int32 range, "3000000000"
  // parses but is refused, so the field keeps its old value.
  int64_t parsed = 0;
  if (element.QueryInt64Text(&parsed) != tinyxml2::XML_SUCCESS) return false;
  if (parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

// A member pointer lets one loop store into any integer field; published marks the fields whose
// storing is followed by a report to the event logger.
struct IntField {
  const char* name;
  int32_t CConfigure::*field;
  bool published;
};

constexpr IntField kIntFields[] = {
    {"Downloader_id", &CConfigure::Downloader_id, false},
    {"Software_id", &CConfigure::Software_id, false},
    {"Site_id", &CConfigure::Site_id, false},
    {"Downloader_type", &CConfigure::Downloader_type, false},
    {"Downloader_config", &CConfigure::Downloader_config, true},
    {"Slice_num", &CConfigure::Slice_num, true},
    {"Slice_size", &CConfigure::Slice_size, true},
    {"Additional_time", &CConfigure::Additional_time, true},
};

// dropLineBreaks is set for Process_name and the two download addresses, which are used as
// single-line values.
struct TextField {
  const char* name;
  std::wstring CConfigure::*field;
  bool dropLineBreaks;
};

constexpr TextField kTextFields[] = {
    {"Software_version", &CConfigure::Software_version, false},
    {"Install_url", &CConfigure::Install_url, false},
    {"Banner_url", &CConfigure::Banner_url, false},
    {"Licensefile_url", &CConfigure::Licensefile_url, false},
    {"Md5", &CConfigure::Md5, false},
    {"Cnet_download_url", &CConfigure::Cnet_download_url, false},
    {"Md5_extra", &CConfigure::Md5_extra, false},
    {"Process_name", &CConfigure::Process_name, true},
    {"Download_url", &CConfigure::Download_url, true},
    {"Extra_download_url", &CConfigure::Extra_download_url, true},
};

// The text of a text element as the record stores it, or nullopt when name
// is no text field of the reply.
std::optional<std::wstring> StoredText(const std::string& name,
                                       const tinyxml2::XMLElement& element) {
  // Software_name is in no table: it is cut to kMaxSoftwareNameLength characters, so a
  // 300-character name keeps its first 259.
  if (name == "Software_name") {
    return platform::FromUtf8(TextOf(element)).substr(0, CConfigure::kMaxSoftwareNameLength);
  }
  for (const TextField& entry : kTextFields) {
    if (name != entry.name) continue;
    const std::wstring text = platform::FromUtf8(TextOf(element));
    return entry.dropLineBreaks ? WithoutLineBreaks(text) : text;
  }
  return std::nullopt;
}

// The reply's names become parts of the install folder, the package's file
// name, registry keys and the installer's command line: a reply that makes
// one of them a path counts as malformed.
constexpr const char* kNameFields[] = {"Software_name", "Software_version", "Process_name"};

// Every occurrence is checked, duplicates included, and this runs before the parse writes any
// field, so one refused name leaves the whole record untouched.
bool NamesArePlain(const tinyxml2::XMLElement& root) {
  for (const tinyxml2::XMLElement* element = root.FirstChildElement(); element != nullptr;
       element = element->NextSiblingElement()) {
    const std::string name = element->Name();
    if (std::find(std::begin(kNameFields), std::end(kNameFields), name) == std::end(kNameFields))
      continue;
    // StoredText knows all three names here, so value_or never supplies the empty string in
    // practice.
    const std::wstring value = StoredText(name, *element).value_or(std::wstring());
    if (IsPlainName(value)) continue;
    LOG(INFO) << " Configure reply refused: " << name << " is not a plain name (" << value.size()
              << " characters): " << NameForLog(value);
    return false;
  }
  return true;
}

}  // namespace

// embedded_ starts from a null layout, which reads as an empty configuration until
// loadFromProductConfig(layout, ...) fills it; a null fetcher_ means each try uses libcurl.
CConfigure::CConfigure(int32_t downloaderId, int32_t languageId, int32_t siteId)
    : Downloader_id(downloaderId),
      Site_id(siteId),
      Language_id(languageId),
      embedded_(ReadEmbeddedValues(nullptr)),
      fetcher_(nullptr) {}

// ---- Record ---------------------------------------------------------------------

void CConfigure::reset() {
  // The Locked variants exist because std::mutex is not recursive: callers already holding mutex_
  // call them directly instead of relocking.
  std::lock_guard<std::mutex> lock(mutex_);
  resetLocked();
}

// Fields not named here keep their values; applyEmbeddedLocked assigns them itself after calling
// this.
void CConfigure::resetLocked() {
  state = kStateNotLoaded;
  source = kSourceNothing;
  Filesize = 0;
  Software_id = 0;
  Software_name.clear();
  Software_version.clear();
  Download_url.clear();
  Md5.clear();
  Process_name.clear();
  Install_url.clear();
  Banner_url.clear();
  Licensefile_url.clear();
  Download_url_list.clear();
}

std::string CConfigure::getRequestUrl() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requestUrl_;
}

void CConfigure::Read(const std::function<void(const CConfigure&)>& reader) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The lock is held while reader runs, so a reader that calls back into this record would block
  // on its own lock.
  reader(*this);
}

void CConfigure::markNotLoaded() {
  std::lock_guard<std::mutex> lock(mutex_);
  // rawReply_ stays, so the next parse reads the same reply; getDownloadInfoXml answers 0 at once
  // while it is stored.
  state = kStateNotLoaded;
}

void CConfigure::appendCandidatesLocked() {
  // Download_url is listed before Extra_download_url; empty, CDN and service addresses never enter
  // the list.
  for (const std::wstring* url : {&Download_url, &Extra_download_url}) {
    if (url->empty() || ProductConfig::IsCdnOrServiceUrl(*url)) continue;
    // A parse repeated after markNotLoaded must not list an address twice.
    if (std::find(Download_url_list.begin(), Download_url_list.end(), *url) !=
        Download_url_list.end()) {
      continue;
    }
    Download_url_list.push_back(*url);
  }
}

void CConfigure::publishSettingsLocked() const {
  // Sends the current four slicing values together, whichever of them was just stored.
  CSingleUserLog::GetInstance()->SetDownloadSettings(Downloader_config, Slice_num, Slice_size,
                                                     Additional_time);
}

// ---- Fetch -------------------------------------------------------------------------

int CConfigure::getDownloadInfoXml(bool sync, bool mainland, const platform::StopRequest* stop) {
  // The ids are copied under the lock and the lock is dropped, so the network request below never
  // holds mutex_.
  int32_t languageId = 0, downloaderId = 0, siteId = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An already stored non-empty reply makes every later try a no-op that answers 0.
    if (rawReply_ && !rawReply_->empty()) return 0;
    languageId = Language_id;
    downloaderId = Downloader_id;
    siteId = Site_id;
  }
  const uint32_t startTick = platform::GetTickCount();
  float versionNumber = 0.0f;
  const std::string osName = FuntionImpl::GetOSName(&versionNumber);
  // An OS version of 6.1 adds "&package_type=5"; 10.0 or above adds nothing.
  const char* suffix = versionNumber < 10.0f ? "&package_type=5" : "";
  const Region region = RegionOfTry(mainland);
  const std::string url =
      FormatRequestUrl(region.baseUrl, languageId, downloaderId, siteId, suffix);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored before the stop check, so getRequestUrl shows the URL even when no request is sent.
    requestUrl_ = url;
  }

  if (platform::IsStopRequested(stop)) return 0;
  std::string body;
  // The result code drives the two flow-error events below; the body is logged only by size.
  const int result = fetcher_ ? fetcher_(url, &body) : FetchWithCurl(url, &body, stop);
  CSingleUserLog* logger = CSingleUserLog::GetInstance();
  if (result == CURLE_COULDNT_RESOLVE_HOST) logger->AddUserLog("Other", "FlowError", "DL003");
  if (result == CURLE_OPERATION_TIMEDOUT) logger->AddUserLog("Other", "FlowError", "DL002");
  LOG(INFO) << " GetCbsInfo New interface V2(" << (sync ? "Sync " : "Async ") << region.label
            << "): " << result << ", " << body.size() << ", " << osName << ", " << versionNumber;

  // Unsigned tick subtraction still gives the elapsed time across a wrap; 2600 ms reports "2".
  char seconds[16];
  std::snprintf(seconds, sizeof seconds, "%d",
                static_cast<int>((platform::GetTickCount() - startTick) / 1000));
  logger->AddUserLog("Other", sync ? "SyncGetCbsTime" : "AsyncGetCbsTime", seconds);

  // A body without a complete Downloader element, or arriving after another thread stored one,
  // answers 0 and sends no success event.
  if (!storeReplyOf(body)) return 0;
  // The funnel event names the cn or com host from mainland alone.
  const deployment::Service named =
      mainland ? deployment::Service::kUpdateServerCn : deployment::Service::kUpdateServer;
  logger->AddUserLog_funnelEx("Download", "Get download configuration",
                              {{"Download configurationType", "Success"},
                               {"Configuration URL", HostOf(deployment::BaseUrl(named))}},
                              false, false);
  return 1;
}

bool CConfigure::storeReplyOf(const std::string& body) {
  // For "xx<Downloader>a</Downloader>yy" open is 2 and close is 15, so the kept length is 15 + 13
  // - 2 = 26, exactly the element.
  const size_t open = body.find(kOpenTag);
  if (open == std::string::npos) return false;
  const size_t close = body.find(kCloseTag, open + kOpenTagLength);
  if (close == std::string::npos) return false;

  std::lock_guard<std::mutex> lock(mutex_);
  // The first stored reply stays; a later fetch's body is dropped.
  if (rawReply_) {
    LOG(INFO) << " GetCbsInfo reply kept: another fetch stored one first";
    return false;
  }
  rawReply_ = body.substr(open, close + sizeof kCloseTag - 1 - open);
  return true;
}

// ---- Parse ---------------------------------------------------------------------------

bool CConfigure::parseDownloadInfoXml() {
  std::lock_guard<std::mutex> lock(mutex_);
  return parseLocked();
}

bool CConfigure::parseLocked() {
  tinyxml2::XMLDocument document;
  // No reply, malformed XML or no root element all leave the fields as they were and only move
  // state back to 1.
  if (!rawReply_ || document.Parse(rawReply_->data(), rawReply_->size()) != tinyxml2::XML_SUCCESS ||
      document.FirstChildElement() == nullptr) {
    state = kStateNotLoaded;
    return false;
  }
  const tinyxml2::XMLElement* root = document.FirstChildElement();
  if (!NamesArePlain(*root)) {
    state = kStateNotLoaded;
    return false;
  }
  for (const tinyxml2::XMLElement* element = root->FirstChildElement(); element != nullptr;
       element = element->NextSiblingElement()) {
    const std::string name = element->Name();
    int64_t number = 0;
    // An element whose name matches no table entry is skipped; an out-of-range integer leaves its
    // field unchanged.
    for (const IntField& entry : kIntFields) {
      if (name != entry.name) continue;
      if (IntegerOf(*element, std::numeric_limits<int32_t>::min(),
                    std::numeric_limits<int32_t>::max(), &number)) {
        this->*entry.field = static_cast<int32_t>(number);
        // Reported after each published store, so the logger may hear up to four times per parse,
        // the last time with all four values current.
        if (entry.published) publishSettingsLocked();
      }
    }
    for (const TextField& entry : kTextFields) {
      // Only reached for a name StoredText knows, so the dereference always has a value; a
      // repeated element overwrites the earlier one.
      if (name == entry.name) this->*entry.field = *StoredText(name, *element);
    }
    // Filesize takes the full int64 range, unlike the int32 fields above.
    if (name == "Filesize" && IntegerOf(*element, std::numeric_limits<int64_t>::min(),
                                        std::numeric_limits<int64_t>::max(), &number)) {
      Filesize = number;
    }
    if (name == "Software_name") Software_name = *StoredText(name, *element);
  }
  state = kStateLoaded;
  source = kSourceServer;
  // Success appends the reply's addresses to the existing candidate list rather than replacing it.
  appendCandidatesLocked();
  return true;
}

// ---- Embedded load -----------------------------------------------------------------

CConfigure::EmbeddedValues CConfigure::ReadEmbeddedValues(ui::Control* layout) {
  // Touches no member, so it can run before any lock is taken.
  const ProductConfig config(layout);
  EmbeddedValues values;
  values.Downloader_id = config.Int(L"Downloader_id");
  values.Software_id = config.Int(L"Software_id");
  values.Site_id = config.Int(L"Site_id");
  values.Language_id = config.Int(L"Language_id");
  values.Software_name = config.Name(L"Software_name");
  values.Software_version = config.Name(L"Software_version");
  values.Process_name = config.Name(L"Process_name");
  values.Install_url = config.Text(L"Install_url");
  values.Download_url = config.Text(L"Download_url");
  values.Extra_download_url = config.Text(L"Extra_download_url");
  values.Banner_url = config.Text(L"Banner_url");
  values.Licensefile_url = config.Text(L"Licensefile_url");
  values.Md5 = config.Text(L"Md5");
  values.Filesize = config.Int64(L"Filesize");
  values.Md5_extra = config.Text(L"Md5_extra");
  values.InstallTimeout = static_cast<int32_t>(config.InstallTimeoutSeconds());
  values.Cnet_download_url = config.Text(L"Cnet_download_url");
  return values;
}

int CConfigure::loadFromProductConfig(ui::Control* layout, bool mark) {
  // The control tree is walked before locking, so a slow read never blocks the fetch threads.
  const EmbeddedValues values = ReadEmbeddedValues(layout);
  std::lock_guard<std::mutex> lock(mutex_);
  embedded_ = values;
  applyEmbeddedLocked(values, mark);
  return 1;
}

int CConfigure::loadFromProductConfig(bool mark) {
  std::lock_guard<std::mutex> lock(mutex_);
  applyEmbeddedLocked(embedded_, mark);
  return 1;
}

void CConfigure::applyEmbeddedLocked(const EmbeddedValues& values, bool mark) {
  // Resetting first moves state to 1 and source to 0, which is what a call without mark leaves.
  resetLocked();
  Downloader_id = values.Downloader_id;
  Software_id = values.Software_id;
  Site_id = values.Site_id;
  Language_id = values.Language_id;
  Software_name = values.Software_name;
  Software_version = values.Software_version;
  Process_name = values.Process_name;
  Install_url = values.Install_url;
  Download_url = values.Download_url;
  Extra_download_url = values.Extra_download_url;
  Banner_url = values.Banner_url;
  Licensefile_url = values.Licensefile_url;
  Md5 = values.Md5;
  Filesize = values.Filesize;
  Md5_extra = values.Md5_extra;
  InstallTimeout = values.InstallTimeout;
  Cnet_download_url = values.Cnet_download_url;
  // The embedded load always sets type 1 and zero slicing values, and, unlike the parse, does not
  // report them to the event logger.
  Downloader_type = 1;
  Downloader_config = 0;
  Slice_num = 0;
  Slice_size = 0;
  Additional_time = 0;
  if (!mark) return;
  state = kStateLoaded;
  source = kSourceEmbedded;
  appendCandidatesLocked();
}

// ---- Log ---------------------------------------------------------------------------------

int CConfigure::printContent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The label tells which load filled the record; a parse fallback that failed shows "Nothing".
  if (source == kSourceEmbedded) {
    LOG(INFO) << " Configure Load From File! ";
  } else if (source == kSourceServer) {
    LOG(INFO) << " Configure Load From XML! ";
  } else {
    LOG(INFO) << " Configure Load From Nothing! ";
  }
  using platform::ToUtf8;
  LOG(INFO) << " [File ContentLength]: " << Filesize;
  LOG(INFO) << " [Downloader Id]: " << Downloader_id;
  LOG(INFO) << " [SoftWare Id]: " << Software_id;
  LOG(INFO) << " [Site Id]: " << Site_id;
  LOG(INFO) << " [Language Id]: " << Language_id;
  LOG(INFO) << " [Software Name]: " << ToUtf8(Software_name);
  LOG(INFO) << " [Software Version]: " << ToUtf8(Software_version);
  // Addresses go through RedactedUrl, the other texts are converted to UTF-8 unchanged.
  LOG(INFO) << " [Remote Path]: " << RedactedUrl(Download_url);
  LOG(INFO) << " [MD5 String]: " << ToUtf8(Md5);
  LOG(INFO) << " [Process Name]: " << ToUtf8(Process_name);
  LOG(INFO) << " [Install Url]: " << RedactedUrl(Install_url);
  LOG(INFO) << " [Banner Url]: " << RedactedUrl(Banner_url);
  LOG(INFO) << " [Licensefile Url]: " << RedactedUrl(Licensefile_url);
  LOG(INFO) << " [Extra Download Url]: " << RedactedUrl(Extra_download_url);
  LOG(INFO) << " [Cnet Download Url]: " << RedactedUrl(Cnet_download_url);
  LOG(INFO) << " [MD5 Extra String]: " << ToUtf8(Md5_extra);
  LOG(INFO) << " [Downloader config]: " << Downloader_config;
  LOG(INFO) << " [Slice num]: " << Slice_num;
  LOG(INFO) << " [Slice size]: " << Slice_size;
  LOG(INFO) << " [Additional Time]: " << Additional_time;
  return 1;
}

// ---- Fetch sequences -------------------------------------------------------------------

void CConfigure::updateCommonInfo(const LanguageSource& language) const {
  std::string version;
  {
    // Copied under the lock and used after it is released, so the event logger is never called
    // while mutex_ is held.
    std::lock_guard<std::mutex> lock(mutex_);
    version = platform::ToUtf8(Software_version);
  }
  // An empty language source falls back to English.
  CSingleUserLog::GetInstance()->UpdateCommonInfo(language ? language() : LangEnglish, version);
}

void CConfigure::AsyncGetCbsInfo(const LanguageSource& language,
                                 const platform::StopRequest* stop) {
  const int first = getDownloadInfoXml(false, false, stop);
  if (abandoned_.load() || platform::IsStopRequested(stop)) {
    LOG(INFO) << kAbandonLine;
    return;
  }
  // The mainland try runs only when the first did not store a reply; if the flow stored one
  // meanwhile it also answers 0 at once.
  if (first != 1) {
    getDownloadInfoXml(false, true, stop);
    if (abandoned_.load() || platform::IsStopRequested(stop)) {
      LOG(INFO) << kAbandonLine;
      return;
    }
  }
  {
    // The flow sets the flag under this lock: checking it here again, with
    // the parse in the same hold, is what keeps the two threads from parsing
    // at the same moment when the flow starts right after the check above.
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked again inside the lock because SyncGetCbsInfo sets the flag only while holding it;
    // the result of the parse is left to state.
    if (abandoned_.load()) {
      LOG(INFO) << kAbandonLine;
      return;
    }
    parseLocked();
  }
  updateCommonInfo(language);
}

bool CConfigure::SyncGetCbsInfo(const LanguageSource& language, const platform::StopRequest* stop) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taking the lock here waits for a parse the configuration thread is running, so once this
    // store returns no async parse can start or continue.
    abandoned_.store(true);
  }
  auto currentState = [this] {
    std::lock_guard<std::mutex> lock(mutex_);
    return state;
  };
  // A record already loaded, by the async parse or an earlier attempt, skips the fetch and parse
  // entirely.
  if (currentState() != kStateLoaded) {
    if (getDownloadInfoXml(true, false, stop) != 1 && !platform::IsStopRequested(stop)) {
      getDownloadInfoXml(true, true, stop);
    }
    if (platform::IsStopRequested(stop)) {
      LOG(INFO) << " GetDownloaderInfo(Sync) stopped";
      return false;
    }
    // Parses whatever reply is stored, whichever thread fetched it.
    parseDownloadInfoXml();
    updateCommonInfo(language);
    // The remembered embedded values are used only when the server reply gave nothing loadable.
    if (currentState() != kStateLoaded) loadFromProductConfig(true);
  }
  if (currentState() == kStateLoaded) printContent();
  int32_t loadedFrom = kSourceNothing;
  // source is read through Read so the value is taken under the lock like every other access.
  Read([&loadedFrom](const CConfigure& record) { loadedFrom = record.source; });
  CSingleUserLog::GetInstance()->AddUserLog_funnelEx(
      "Download", "DownloadConfigReady", "default_config",
      loadedFrom == kSourceEmbedded ? "1" : "0", false);
  return true;
}
