// The download server as libcurl (the program's client) sees it: ranges,
// HEAD, redirects, CDN headers, rate limits, every fault, the update server's
// reply and byte counts; plus the pieces it is made of (range judging, rate
// pacing, rules) and the streamed replies of the underlying server.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ByteRange.h"
#include "DownloadServer.h"
#include "RatePacer.h"
#include "TestCertificates.h"
#include "support/Noise.h"
#include "support/TestEnvironment.h"

using localserver::ByteRange;
using localserver::Content;
using localserver::DownloadServer;
using localserver::Exchange;
using localserver::Fault;
using localserver::RatePacer;
using localserver::Rule;
using localserver::ServedFile;
using testing_support::Noise;

namespace {

using Clock = std::chrono::steady_clock;
using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using SlistPtr = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

constexpr char kFile[] = "/files/lumaclear_setup.exe";

// Truncates to whole milliseconds; the steady clock keeps wall-clock changes out of the elapsed
// time.
long MillisecondsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Binary mode writes the bytes untranslated, and trunc drops the old contents, so a shorter second
// write leaves no tail of the first behind.
void WriteBinary(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Has libcurl's write and header callback signature; returning size × count tells libcurl every
// byte was taken, and any other value would abort the transfer.
size_t Append(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// Bundles the body and the progress callback so that one WRITEDATA pointer serves both; progress
// points into the caller's FetchOptions, which must outlive the transfer.
struct BodySink {
  std::string* body;
  const std::function<void(size_t)>* progress;
};

// Reports the body's running total, not the piece size, and only when a progress function is set.
size_t AppendBody(char* data, size_t size, size_t count, void* target) {
  auto* sink = static_cast<BodySink*>(target);
  sink->body->append(data, size * count);
  if (*sink->progress) (*sink->progress)(sink->body->size());
  return size * count;
}

struct FetchOptions {
  std::string range;                 // "a-b" for "Range: bytes=a-b"; "" none
  std::vector<std::string> headers;  // extra request header lines
  bool head = false;                 // HEAD, as the program's length probe asks
  std::string method;                // another method; "" GET
  // Passed to CURLOPT_FOLLOWLOCATION; with it off, a redirect is returned to the test as it
  // stands.
  bool follow = false;
  // Passed to CURLOPT_MAXREDIRS: a chain of five hops completes, and a sixth ends in
  // CURLE_TOO_MANY_REDIRECTS.
  long maxRedirects = 5;
  // Covers the whole transfer, so a stalled body ends in CURLE_OPERATION_TIMEDOUT once this many
  // milliseconds pass.
  long timeoutMs = 20000;
  std::string caFile;
  std::string resolve;  // "host:port:127.0.0.1"
  // Called on the fetching thread with the body's size after every piece.
  std::function<void(size_t received)> progress;
};

struct Fetched {
  // The result of curl_easy_perform; a status can still be set when this is an error, such as
  // after a cut body.
  CURLcode code = CURLE_OK;
  // The code of the last response after any redirects, as CURLINFO_RESPONSE_CODE reports it.
  long status = 0;
  long redirects = 0;
  std::string headers;  // every header block received, in order
  std::string body;

  // A header of the last response; "" when absent.
  std::string Header(const std::string& name) const {
    // Starts from the last "HTTP/" so that, after redirects, only the final header block is
    // searched. Prefixing the name with CRLF lets the status line's line break count and stops
    // partial names from matching; the match is case-sensitive. For example, "HTTP/1.1 206
    // …\r\nContent-Range: bytes 0-99/102400\r\n" yields "bytes 0-99/102400" once the leading
    // blanks are skipped.
    const size_t block = headers.rfind("HTTP/");
    const std::string wanted = "\r\n" + name + ":";
    const size_t at = headers.find(wanted, block == std::string::npos ? 0 : block);
    if (at == std::string::npos) return std::string();
    const size_t start = headers.find_first_not_of(' ', at + wanted.size());
    return headers.substr(start, headers.find("\r\n", start) - start);
  }
};

void InitialiseCurlOnce() {
  // A function-local static, so curl_global_init runs once per process even when tests call this
  // repeatedly; later calls only recheck the stored result.
  static const bool initialised = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
  // A failed ASSERT here returns from this helper only, but it still marks the calling test as
  // failed.
  ASSERT_TRUE(initialised);
}

// One request on the given handle (its connection cache carries over).
Fetched Fetch(CURL* handle, const std::string& url, const FetchOptions& options) {
  Fetched fetched;
  // Clears every option left by an earlier request on the same handle (range, NOBODY, custom
  // method) while keeping its connection cache, so a reused handle reuses the connection and
  // nothing else.
  curl_easy_reset(handle);
  SlistPtr headers(nullptr, curl_slist_free_all);
  for (const std::string& line : options.headers) {
    // The list is released before appending because curl_slist_append returns the new head of the
    // list; the unique_ptr then takes ownership of that head.
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  }
  SlistPtr resolve(nullptr, curl_slist_free_all);
  // A resolve entry makes the named host resolve to the given address, so a URL can carry a host
  // name other than the server's own.
  if (!options.resolve.empty()) resolve.reset(curl_slist_append(nullptr, options.resolve.c_str()));
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  // Both lists must live until curl_easy_perform returns; they are freed only when this function
  // exits.
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_RESOLVE, resolve.get());
  // Keeps libcurl from using signals for timeouts, which matters because fetches run on background
  // threads and in parallel clients.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // Bypasses any proxy taken from the environment, so every request reaches the local server
  // directly.
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, options.timeoutMs);
  // libcurl sends "Range: bytes=" followed by this text; extra Range header lines in headers are
  // sent as they are.
  if (!options.range.empty()) curl_easy_setopt(handle, CURLOPT_RANGE, options.range.c_str());
  // Set explicitly each time: 0 turns a HEAD back into a GET.
  curl_easy_setopt(handle, CURLOPT_NOBODY, options.head ? 1L : 0L);
  if (!options.method.empty()) {
    // Replaces only the method word; the request is otherwise built like a GET.
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, options.method.c_str());
  }
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, options.follow ? 1L : 0L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, options.maxRedirects);
  // The sink lives on this stack frame, which lasts until the transfer has finished.
  BodySink sink{&fetched.body, &options.progress};
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, Append);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &fetched.headers);
  if (!options.caFile.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, options.caFile.c_str());
    // With CAPATH cleared, only the test CA file is used to verify the server certificate.
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  }
  fetched.code = curl_easy_perform(handle);
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &fetched.status);
  curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &fetched.redirects);
  return fetched;
}

Fetched FetchFresh(const std::string& url, const FetchOptions& options) {
  // A new handle has no connection cache, so each call opens its own connection; the handle is
  // cleaned up on return.
  CurlHandle handle(curl_easy_init(), curl_easy_cleanup);
  return Fetch(handle.get(), url, options);
}

// A started server, plain or TLS by the test's parameter, with one file.
class DownloadServerTest : public ::testing::TestWithParam<bool> {
 protected:
  // 100 × 1024 = 102400 bytes, the total that appears in every expected Content-Range of the
  // fixture's file.
  static constexpr size_t kFileSize = 100 * 1024;

  // Members are built before SetUp runs, so bytes_ is already filled when the file is added; the
  // file is added only after Start succeeds.
  void SetUp() override {
    InitialiseCurlOnce();
    if (Tls()) {
      // TLS runs create certificates under the test's root, and the server is built with the
      // server certificate they produce.
      ASSERT_TRUE(localserver::MakeTestCertificates(environment_.Root() + "/tls", &certificates_));
      server_ = std::make_unique<DownloadServer>(certificates_.server);
    } else {
      server_ = std::make_unique<DownloadServer>();
    }
    ASSERT_TRUE(server_->Start());
    server_->AddFile(kFile, Content::Text(bytes_));
  }

  bool Tls() const { return GetParam(); }
  FetchOptions Options() const {
    FetchOptions options;
    options.caFile = certificates_.caCertificatePem;
    return options;
  }
  FetchOptions Ranged(const std::string& range) const {
    FetchOptions options = Options();
    options.range = range;
    return options;
  }
  Fetched Get(const std::string& path, const FetchOptions& options) const {
    // Each call uses a fresh handle, and therefore a fresh connection.
    return FetchFresh(server_->Url(path), options);
  }
  Fetched Get(const std::string& path = kFile) const { return Get(path, Options()); }
  std::string Slice(size_t first, size_t count) const { return bytes_.substr(first, count); }

  testing_support::TestEnvironment environment_;
  localserver::TestCertificates certificates_;
  std::unique_ptr<DownloadServer> server_;
  // The content of kFile, against which every received body and slice is compared.
  const std::string bytes_ = Noise(kFileSize);
};

struct RangeCase {
  const char* name;
  std::vector<std::string> headers;
  long status;
  const char* contentRange;  // "" when the answer has none
  size_t first;              // the body: bytes_ from first, count bytes
  size_t count;
};

TEST_P(DownloadServerTest, AnswersRangesAsAClientAsksThem) {
  // Worked cases: a suffix of -100 on 102400 bytes gives 102300-102399; 98304-102400 has its last
  // byte clamped to 102399, which is 4096 bytes. Several ranges, malformed ranges and other units
  // all fall back to the whole file with a 200.
  const RangeCase cases[] = {
      {"no range", {}, 200, "", 0, kFileSize},
      {"closed range", {"Range: bytes=0-99"}, 206, "bytes 0-99/102400", 0, 100},
      {"open range", {"Range: bytes=102000-"}, 206, "bytes 102000-102399/102400", 102000, 400},
      {"suffix", {"Range: bytes=-100"}, 206, "bytes 102300-102399/102400", 102300, 100},
      {"last slice asks up to the length itself",
       {"Range: bytes=98304-102400"},
       206,
       "bytes 98304-102399/102400",
       98304,
       4096},
      {"suffix longer than the file",
       {"Range: bytes=-200000"},
       206,
       "bytes 0-102399/102400",
       0,
       kFileSize},
      {"unit in capitals, blanks", {"Range: BYTES = 5-9 "}, 206, "bytes 5-9/102400", 5, 5},
      {"several ranges are ignored", {"Range: bytes=0-1,5-6"}, 200, "", 0, kFileSize},
      {"malformed range is ignored", {"Range: bytes=x-y"}, 200, "", 0, kFileSize},
      {"other unit is ignored", {"Range: items=0-1"}, 200, "", 0, kFileSize},
  };
  // One handle is kept for every row, so all the requests share its connection cache; the check
  // after the loop relies on this.
  CurlHandle keptAlive(curl_easy_init(), curl_easy_cleanup);
  for (const RangeCase& row : cases) {
    SCOPED_TRACE(row.name);
    // Rebuilt on each row, so the head flag set for the previous row does not carry over.
    FetchOptions options = Options();
    options.headers = row.headers;
    const Fetched fetched = Fetch(keptAlive.get(), server_->Url(kFile), options);
    ASSERT_EQ(fetched.code, CURLE_OK) << curl_easy_strerror(fetched.code);
    EXPECT_EQ(fetched.status, row.status);
    EXPECT_EQ(fetched.Header("Content-Range"), row.contentRange);
    EXPECT_EQ(fetched.Header("Accept-Ranges"), "bytes");
    EXPECT_EQ(fetched.Header("Content-Length"), std::to_string(row.count));
    EXPECT_TRUE(fetched.body == Slice(row.first, row.count));

    // The HEAD reuses the row's Range header and must report the same status and headers as the
    // GET, but with no body.
    options.head = true;
    const Fetched head = Fetch(keptAlive.get(), server_->Url(kFile), options);
    ASSERT_EQ(head.code, CURLE_OK);
    EXPECT_EQ(head.status, row.status);
    EXPECT_EQ(head.Header("Content-Length"), std::to_string(row.count));
    EXPECT_EQ(head.Header("Content-Range"), row.contentRange);
    EXPECT_EQ(head.body, "");
  }
  // One connection carried every answer: each left the connection in step.
  const auto requests = server_->Server().Requests();
  // Each row makes two requests, a GET and a HEAD.
  ASSERT_EQ(requests.size(), 2 * std::size(cases));
  // Only the first and last requests are compared; a shared connection means no answer closed it
  // or left it out of step.
  EXPECT_EQ(requests.front().connection, requests.back().connection);
}

TEST_P(DownloadServerTest, ARangeBeyondTheEndIsRefusedWithTheTotal) {
  // The first byte equals the length (102400) in both of the first two ranges, and "-0" asks for
  // an empty suffix, so all three get a 416.
  for (const char* range : {"102400-", "102400-200000", "-0"}) {
    SCOPED_TRACE(range);
    const Fetched fetched = Get(kFile, Ranged(range));
    ASSERT_EQ(fetched.code, CURLE_OK);
    EXPECT_EQ(fetched.status, 416);
    EXPECT_EQ(fetched.Header("Content-Range"), "bytes */102400");
  }
  // An empty file can satisfy no range, yet a request without a range still gets a 200.
  server_->AddFile("/empty", Content());
  const Fetched empty = Get("/empty", Ranged("0-"));
  EXPECT_EQ(empty.status, 416);
  EXPECT_EQ(empty.Header("Content-Range"), "bytes */0");
  EXPECT_EQ(Get("/empty").status, 200);
}

TEST_P(DownloadServerTest, UnknownPathsAndOtherMethodsAreRefused) {
  EXPECT_EQ(Get("/files/other.exe").status, 404);
  FetchOptions remove = Options();
  remove.method = "DELETE";
  const Fetched refused = Get(kFile, remove);
  EXPECT_EQ(refused.status, 405);
  // The 405 answer names the two methods that are served.
  EXPECT_EQ(refused.Header("Allow"), "GET, HEAD");
}

TEST_P(DownloadServerTest, ServesADiskFileAsItIsAtEachRequest) {
  const std::string path = environment_.Root() + "/served.bin";
  const std::string first = Noise(300000, 1);
  WriteBinary(path, first);
  // A disk file is read at each request, as the rewrite and the deletion further on show.
  server_->AddFile("/disk.bin", Content::DiskFile(path));
  const Fetched whole = Get("/disk.bin");
  EXPECT_EQ(whole.status, 200);
  EXPECT_TRUE(whole.body == first);
  // 262000-262143 is 144 bytes, taken from near the end of the 300000-byte file.
  const Fetched part = Get("/disk.bin", Ranged("262000-262143"));
  EXPECT_EQ(part.status, 206);
  EXPECT_TRUE(part.body == first.substr(262000, 144));

  const std::string second = Noise(1000, 2);
  // The 1000-byte rewrite replaces the 300000 bytes entirely because WriteBinary truncates, so the
  // total becomes 1000.
  WriteBinary(path, second);
  const Fetched changed = Get("/disk.bin", Ranged("0-"));
  EXPECT_EQ(changed.Header("Content-Range"), "bytes 0-999/1000");
  EXPECT_TRUE(changed.body == second);

  std::remove(path.c_str());
  // Once the file is gone from disk, the path answers 404.
  EXPECT_EQ(Get("/disk.bin").status, 404);
}

TEST_P(DownloadServerTest, FollowsRedirectChainsUpToTheClientsLimit) {
  // A chain of five hops stays within the client's limit of five; a chain of six exceeds it.
  server_->AddRedirectChain("/r/five", 5, kFile);
  server_->AddRedirectChain("/r/six", 6, kFile);
  FetchOptions follow = Options();
  follow.follow = true;

  const Fetched five = Get("/r/five", follow);
  ASSERT_EQ(five.code, CURLE_OK);
  EXPECT_EQ(five.status, 200);
  EXPECT_EQ(five.redirects, 5);
  EXPECT_TRUE(five.body == bytes_);

  const Fetched six = Get("/r/six", follow);
  EXPECT_EQ(six.code, CURLE_TOO_MANY_REDIRECTS);
  // libcurl stops after its fifth redirect, so the count is 5 even though the chain has six hops.
  EXPECT_EQ(six.redirects, 5);

  const Fetched unfollowed = Get("/r/six");
  EXPECT_EQ(unfollowed.status, 302);
  // The first hop of a chain points at the chain's name with "/2" added, as a full URL.
  EXPECT_EQ(unfollowed.Header("Location"), server_->Url("/r/six/2"));
}

TEST_P(DownloadServerTest, ALengthProbeSeesEveryHopAndTheFinalLength) {
  server_->AddRedirect("/r/cdn", "/r/edge", 301);
  server_->AddRedirect("/r/edge", kFile, 302);
  FetchOptions probe = Options();
  probe.head = true;
  probe.follow = true;
  // The Location keeps the host name the client used.
  const int port = server_->Server().Port();
  probe.resolve = "localhost:" + std::to_string(port) + ":127.0.0.1";
  const std::string base =
      std::string(Tls() ? "https" : "http") + "://localhost:" + std::to_string(port);
  const Fetched fetched = FetchFresh(base + "/r/cdn", probe);
  ASSERT_EQ(fetched.code, CURLE_OK) << curl_easy_strerror(fetched.code);
  EXPECT_EQ(fetched.status, 200);
  // headers accumulates every hop's block, so earlier hops can be searched there, while Header
  // reads only the final one.
  EXPECT_NE(fetched.headers.find("HTTP/1.1 301 Moved Permanently\r\n"), std::string::npos);
  EXPECT_NE(fetched.headers.find("\r\nLocation: " + base + "/r/edge\r\n"), std::string::npos);
  EXPECT_NE(fetched.headers.find("\r\nLocation: " + base + kFile + "\r\n"), std::string::npos);
  EXPECT_EQ(fetched.Header("Content-Length"), "102400");
  // With NOBODY set, libcurl sends HEAD on every hop, and the server logs each request.
  for (const auto& request : server_->Server().Requests()) EXPECT_EQ(request.method, "HEAD");
}

TEST_P(DownloadServerTest, AddsCdnHeadersPerFileAndPerRequest) {
  ServedFile cdn;
  cdn.content = Content::Text("cdn bytes");
  // Headers on the ServedFile come with every answer for that path.
  cdn.headers = {{"CF-RAY", "8a1b2c3d4e5f6a7b-FRA"}, {"CF-Cache-Status", "HIT"}};
  server_->AddFile("/files/cdn.exe", cdn);
  // An empty method matches the HEAD as well. Left at its default count, the rule adds X-Cache to
  // the first request only, as the second request shows.
  Rule once = Rule::For("", "/files/cdn.exe", Fault::None());
  once.headers = {{"X-Cache", "MISS from edge"}};
  server_->AddRule(once);

  FetchOptions head = Options();
  head.head = true;
  const Fetched first = Get("/files/cdn.exe", head);
  const Fetched second = Get("/files/cdn.exe", Ranged("0-2"));
  for (const Fetched* fetched : {&first, &second}) {
    EXPECT_EQ(fetched->Header("CF-RAY"), "8a1b2c3d4e5f6a7b-FRA");
    EXPECT_EQ(fetched->Header("CF-Cache-Status"), "HIT");
  }
  EXPECT_EQ(first.Header("X-Cache"), "MISS from edge");
  EXPECT_EQ(second.Header("X-Cache"), "");
  EXPECT_EQ(second.body, "cdn");
  // The headers belong to /files/cdn.exe only; kFile gets none.
  EXPECT_EQ(Get().Header("CF-RAY"), "");
}

struct FaultCase {
  const char* name;
  Fault fault;
  long clientTimeoutMs;
  CURLcode code;
  long status;
  const char* contentRange;
  // What the client receives; bodyBytes is what the server recorded sending, including the body of
  // an error page.
  std::string body;  // expected, as received
  int64_t bodyBytes;
};

// The range 1000-50999 of the file, through each fault.
TEST_P(DownloadServerTest, EachFaultReachesTheClientAsAdvertised) {
  // The expected body for the range 1000-50999 is 50000 bytes.
  const std::string range = Slice(1000, 50000);
  // The replacement has the same length, so the Content-Range total stays 102400.
  const std::string changed = Noise(kFileSize, 7);
  const FaultCase cases[] = {
      {"not found", Fault::NotFound(), 20000, CURLE_OK, 404, "", "Not Found", 9},
      {"refused", Fault::Status(503), 20000, CURLE_OK, 503, "", "Service Unavailable", 19},
      {"wrong total", Fault::WrongTotal(999), 20000, CURLE_OK, 206, "bytes 1000-50999/999", range,
       50000},
      {"extra bytes", Fault::ExtraBytes(10), 20000, CURLE_OK, 206, "bytes 1000-50999/102400",
       range + std::string(10, '!'), 50010},
      {"dropped mid-body", Fault::DropAfter(4096), 20000, CURLE_PARTIAL_FILE, 206,
       "bytes 1000-50999/102400", range.substr(0, 4096), 4096},
      {"stalled mid-body", Fault::StallAfter(4096), 2000, CURLE_OPERATION_TIMEDOUT, 206,
       "bytes 1000-50999/102400", range.substr(0, 4096), 4096},
      {"changed body", Fault::ChangedBody(Content::Text(changed)), 20000, CURLE_OK, 206,
       "bytes 1000-50999/102400", changed.substr(1000, 50000), 50000},
  };
  for (const FaultCase& row : cases) {
    SCOPED_TRACE(row.name);
    // Cleared so that the exchange for this row is at index 0.
    server_->ClearExchanges();
    // One queued fault goes to the next file request only.
    server_->QueueFaults({row.fault});
    FetchOptions options = Ranged("1000-50999");
    // The stalled row gets a 2 s limit so that the client gives up; the other rows use 20 s.
    options.timeoutMs = row.clientTimeoutMs;
    const Fetched fetched = Get(kFile, options);
    EXPECT_EQ(fetched.code, row.code) << curl_easy_strerror(fetched.code);
    EXPECT_EQ(fetched.status, row.status);
    EXPECT_EQ(fetched.Header("Content-Range"), row.contentRange);
    EXPECT_TRUE(fetched.body == row.body) << fetched.body.size() << " bytes received";
    // A stalled answer ends when the client gives up, not before.
    ASSERT_TRUE(server_->WaitForExchanges(1, 20000));
    const Exchange exchange = server_->Exchanges().at(0);
    // Compared through FaultName, so a failure prints readable kind names.
    EXPECT_STREQ(localserver::FaultName(exchange.fault), localserver::FaultName(row.fault.kind));
    EXPECT_EQ(exchange.status, row.status);
    EXPECT_EQ(exchange.bodyBytes, row.bodyBytes);

    // The queued fault has been spent, so the next request gets the unchanged file; even
    // ChangedBody leaves no lasting change.
    const Fetched next = Get(kFile, Ranged("1000-50999"));
    EXPECT_EQ(next.code, CURLE_OK);
    EXPECT_TRUE(next.body == range);
  }
}

TEST_P(DownloadServerTest, AWrongTotalReachesAPlainGetAndAProbeToo) {
  // A rule's WrongTotal also reaches a request without a range, which gets a 200 that still
  // carries a Content-Range with the false total.
  server_->AddRule(Rule::For("", kFile, Fault::WrongTotal(5)));
  FetchOptions head = Options();
  head.head = true;
  const Fetched probe = Get(kFile, head);
  EXPECT_EQ(probe.status, 200);
  EXPECT_EQ(probe.Header("Content-Range"), "bytes 0-102399/5");
  // Only the total is falsified; Content-Length stays the true 102400.
  EXPECT_EQ(probe.Header("Content-Length"), "102400");
}

TEST_P(DownloadServerTest, RulesPickRequestsByMethodPathRangeAndWindow) {
  Rule slice = Rule::For("GET", kFile, Fault::NotFound());
  // Matches only requests whose range starts exactly at 4096: both 4096-8191 and 4096- match,
  // while 0-4095 and 4097-8191 do not.
  slice.rangeFirst = 4096;
  slice.times = -1;
  server_->AddRule(slice);
  Rule window = Rule::For("HEAD", kFile, Fault::Status(503));
  // The rule skips its first matching HEAD and faults the next two, giving 200, 503, 503, 200; the
  // GETs above do not count because the method differs.
  window.skip = 1;
  window.times = 2;
  server_->AddRule(window);

  EXPECT_EQ(Get(kFile, Ranged("0-4095")).status, 206);
  EXPECT_EQ(Get(kFile, Ranged("4096-8191")).status, 404);
  EXPECT_EQ(Get(kFile, Ranged("4096-")).status, 404);
  EXPECT_EQ(Get(kFile, Ranged("4097-8191")).status, 206);
  FetchOptions head = Options();
  head.head = true;
  std::vector<long> statuses;
  for (int i = 0; i < 4; ++i) statuses.push_back(Get(kFile, head).status);
  EXPECT_EQ(statuses, (std::vector<long>{200, 503, 503, 200}));

  // Removes the rules, so the range starting at 4096 is served normally again.
  server_->ClearFaults();
  EXPECT_EQ(Get(kFile, Ranged("4096-8191")).status, 206);
}

TEST_P(DownloadServerTest, QueuedFaultsGoToFileRequestsInOrderBeforeRules) {
  server_->SetConfigurationReply(200, "<Downloader></Downloader>");
  Rule headers = Rule::For("", kFile, Fault::StallAfter(0));
  headers.times = -1;
  headers.headers = {{"X-Cache", "HIT"}};
  server_->AddRule(headers);
  // The three queued faults go to the next three file requests, in order.
  server_->QueueFaults({Fault::NotFound(), Fault::None(), Fault::DropAfter(10)});

  // The configuration request does not take a queued fault.
  EXPECT_EQ(Get("/queryDownloaderV2?LanguageId=1").status, 200);
  const Fetched first = Get();
  const Fetched second = Get();
  const Fetched third = Get();
  EXPECT_EQ(first.status, 404);
  // The queued None takes precedence over the rule's stall, so the whole body arrives.
  EXPECT_EQ(second.code, CURLE_OK);
  EXPECT_TRUE(second.body == bytes_);
  EXPECT_EQ(third.code, CURLE_PARTIAL_FILE);
  // The rule's headers still come with the queue's faults.
  for (const Fetched* fetched : {&first, &second, &third}) {
    EXPECT_EQ(fetched->Header("X-Cache"), "HIT");
  }
  // Queue spent: the rule's stall applies again.
  FetchOptions impatient = Options();
  // With the rule's StallAfter(0), the head arrives but no body bytes, so the 300 ms limit ends
  // the request.
  impatient.timeoutMs = 300;
  EXPECT_EQ(Get(kFile, impatient).code, CURLE_OPERATION_TIMEDOUT);
}

TEST_P(DownloadServerTest, AFileCanChangeAfterItsFirstRequest) {
  const std::string longer = Noise(kFileSize + 1, 9);
  Rule changes = Rule::For("", kFile, Fault::ChangedBody(Content::Text(longer)));
  // The first request gets the original content; every later one gets the 102401-byte replacement,
  // which shows in the Content-Range total.
  changes.skip = 1;
  changes.times = -1;
  server_->AddRule(changes);
  EXPECT_TRUE(Get(kFile, Ranged("0-9")).body == bytes_.substr(0, 10));
  const Fetched after = Get(kFile, Ranged("0-9"));
  EXPECT_TRUE(after.body == longer.substr(0, 10));
  EXPECT_EQ(after.Header("Content-Range"), "bytes 0-9/102401");
  EXPECT_TRUE(Get().body == longer);
}

// A fetch on another thread; `arrived` is ready once the body has reached
// the awaited size.
struct Background {
  // Declared before arrived, because arrived is initialised from it.
  std::promise<void> reached;
  std::future<void> arrived = reached.get_future();
  // Declared last, so it is destroyed first: a future from std::async blocks until its task ends,
  // so the fetch finishes before the promise goes away.
  std::future<Fetched> fetched;
};

std::unique_ptr<Background> FetchInBackground(const std::string& url, FetchOptions options,
                                              size_t bytes) {
  // Kept on the heap so that the promise's address, captured by the progress callback, stays fixed
  // after this function returns.
  auto background = std::make_unique<Background>();
  // Shared by every copy of the callback, so set_value runs only once; a second call would throw.
  auto reached = std::make_shared<bool>(false);
  options.progress = [promise = &background->reached, reached, bytes](size_t received) {
    // Runs on the fetch thread after each piece. If the body never reaches the given size, arrived
    // never becomes ready, which is why callers wait with a limit.
    if (received < bytes || *reached) return;
    *reached = true;
    promise->set_value();
  };
  background->fetched =
      std::async(std::launch::async, [url, options] { return FetchFresh(url, options); });
  return background;
}

TEST_P(DownloadServerTest, AStallHoldsTheConnectionUntilTheServerStops) {
  // The answer sends 100 body bytes and then holds the connection open.
  server_->QueueFaults({Fault::StallAfter(100)});
  FetchOptions patient = Options();
  // The client would wait 120 s, so only Stop can end the transfer within the test.
  patient.timeoutMs = 120000;
  const auto background = FetchInBackground(server_->Url(kFile), patient, 100);
  ASSERT_EQ(background->arrived.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  const auto start = Clock::now();
  server_->Stop();
  // Stop must return promptly, even with a connection held by a stall.
  EXPECT_LT(MillisecondsSince(start), 10000);
  const Fetched fetched = background->fetched.get();
  // Closing the connection short of Content-Length gives CURLE_PARTIAL_FILE with exactly the 100
  // bytes sent.
  EXPECT_EQ(fetched.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(fetched.body.size(), 100u);
}

TEST_P(DownloadServerTest, ARateLimitHoldsTheBodyBackAndStopCutsItShort) {
  // 128 KiB at 256 KiB/s: the last piece cannot leave before
  // (128 KiB - one piece) / rate = 0.45 s; only this lower bound is checked.
  server_->AddFile("/slow.bin", Content::Text(Noise(128 * 1024, 3)));
  // At 256 KiB/s a piece is 13107 bytes, so the wait is (131072 − 13107) / 262144 ≈ 0.45 s; the
  // 400 ms check stays below that.
  server_->SetRateLimit(256 * 1024);
  const auto start = Clock::now();
  const Fetched paced = Get("/slow.bin");
  EXPECT_EQ(paced.code, CURLE_OK);
  EXPECT_EQ(paced.body.size(), 128u * 1024);
  EXPECT_GE(MillisecondsSince(start), 400);

  ServedFile crawling;
  crawling.content = Content::Text(Noise(1000, 4));
  // A per-file rate of 1 byte per second would take about 1000 s for this body, so Stop is what
  // ends the transfer.
  crawling.bytesPerSecond = 1;
  server_->AddFile("/crawl.bin", crawling);
  // Waits only for the first byte to arrive before stopping the server.
  const auto background = FetchInBackground(server_->Url("/crawl.bin"), Options(), 1);
  ASSERT_EQ(background->arrived.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  const auto stopping = Clock::now();
  server_->Stop();
  EXPECT_LT(MillisecondsSince(stopping), 10000);
  const Fetched crawled = background->fetched.get();
  EXPECT_EQ(crawled.code, CURLE_PARTIAL_FILE);
  EXPECT_LT(crawled.body.size(), 1000u);
}

TEST_P(DownloadServerTest, PlaysTheUpdateServer) {
  const std::string query = "LanguageId=1033&SoftWareID=127&SiteID=61";
  // No configuration reply is set yet, so the request is answered with 404, but its query is still
  // recorded.
  EXPECT_EQ(Get("/queryDownloaderV2?" + query).status, 404);

  const std::string reply = "junk<Downloader><Md5>abc</Md5></Downloader>tail";
  server_->SetConfigurationReply(200, reply);
  const Fetched fetched = Get("/queryDownloaderV2?" + query + "&package_type=5");
  EXPECT_EQ(fetched.status, 200);
  EXPECT_EQ(fetched.body, reply);
  // The same reply is also served under the /api/ path.
  EXPECT_EQ(Get("/api/queryDownloaderV2?" + query).body, reply);

  server_->SetConfigurationReply(500, "");
  EXPECT_EQ(Get("/queryDownloaderV2?" + query).status, 500);

  // A stall needs a body to cut: an empty body is complete with the head.
  server_->SetConfigurationReply(200, reply);
  // The rule names the path without its query string, and it still matches the request that
  // carries one.
  server_->AddRule(Rule::For("GET", "/queryDownloaderV2", Fault::StallAfter(0)));
  FetchOptions impatient = Options();
  impatient.timeoutMs = 300;
  EXPECT_EQ(Get("/queryDownloaderV2?" + query, impatient).code, CURLE_OPERATION_TIMEDOUT);

  // One entry per configuration request, in order, covering the 404, the 500 and the stalled
  // request too; only the query string is kept.
  EXPECT_EQ(server_->ConfigurationQueries(),
            (std::vector<std::string>{query, query + "&package_type=5", query, query, query}));
}

TEST_P(DownloadServerTest, CountsTheBodyBytesOfEachAnswer) {
  FetchOptions head = Options();
  head.head = true;
  // A HEAD is logged with 0 body bytes.
  Get(kFile, head);
  Get(kFile, Ranged("0-999"));
  // The queued fault goes to the next file request, the range 1000-, which is cut after 123 bytes.
  server_->QueueFaults({Fault::DropAfter(123)});
  Get(kFile, Ranged("1000-"));
  Get("/nothing");
  // Waits until all four exchanges are recorded.
  ASSERT_TRUE(server_->WaitForExchanges(4, 20000));
  const std::vector<Exchange> exchanges = server_->Exchanges();
  ASSERT_EQ(exchanges.size(), 4u);
  EXPECT_EQ(exchanges[0].request.method, "HEAD");
  EXPECT_EQ(exchanges[0].bodyBytes, 0);
  EXPECT_EQ(exchanges[1].bodyBytes, 1000);
  EXPECT_EQ(exchanges[1].request.Header("Range"), "bytes=0-999");
  EXPECT_EQ(exchanges[2].bodyBytes, 123);
  EXPECT_EQ(exchanges[2].fault, Fault::Kind::kDropAfter);
  EXPECT_EQ(exchanges[3].status, 404);
  // The total is the sum of each exchange's body bytes, including whatever the 404 page sent.
  EXPECT_EQ(server_->BodyBytesServed(), 0 + 1000 + 123 + exchanges[3].bodyBytes);

  server_->ClearExchanges();
  // ClearExchanges resets the running total as well as the log.
  EXPECT_EQ(server_->BodyBytesServed(), 0);
  EXPECT_TRUE(server_->Exchanges().empty());
}

INSTANTIATE_TEST_SUITE_P(Transports, DownloadServerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tls" : "Plain"; });

// A 64 MiB file on disk, fetched in 4 MiB slices by four clients at once, as
// the program's workers fetch it.
TEST(DownloadServerLargeFileTest, SlicesFetchedInParallelReassembleToTheSameBytes) {
  InitialiseCurlOnce();
  // 64 MiB in 4 MiB slices gives 16 slices, dealt round-robin: client 1 takes slices 1, 5, 9 and
  // 13.
  constexpr size_t kSize = 64 * 1024 * 1024;
  constexpr size_t kSlice = 4 * 1024 * 1024;
  constexpr size_t kSlices = kSize / kSlice;
  constexpr size_t kClients = 4;
  testing_support::TestEnvironment environment;
  const std::string path = environment.Root() + "/large.bin";
  const std::string original = Noise(kSize, 11);
  WriteBinary(path, original);
  DownloadServer server;
  ASSERT_TRUE(server.Start());
  server.AddFile(kFile, Content::DiskFile(path));

  FetchOptions head;
  head.head = true;
  // A HEAD is logged as an exchange, which is why kSlices + 1 exchanges are awaited.
  EXPECT_EQ(FetchFresh(server.Url(kFile), head).Header("Content-Length"), std::to_string(kSize));

  // Allocated to full size up front; each slice writes only its own disjoint region, so the
  // threads need no lock.
  std::string assembled(kSize, '\0');
  std::vector<std::future<bool>> clients;
  for (size_t client = 0; client < kClients; ++client) {
    // Captures the server, the buffer and the constants by reference and client by value; each
    // thread makes its own handle rather than sharing one.
    clients.push_back(std::async(std::launch::async, [&, client] {
      CurlHandle handle(curl_easy_init(), curl_easy_cleanup);
      bool allFine = true;
      for (size_t slice = client; slice < kSlices; slice += kClients) {
        FetchOptions options;
        // Slice 1, for example, asks for 4194304-8388607.
        options.range =
            std::to_string(slice * kSlice) + "-" + std::to_string((slice + 1) * kSlice - 1);
        const Fetched fetched = Fetch(handle.get(), server.Url(kFile), options);
        allFine = allFine && fetched.code == CURLE_OK && fetched.status == 206 &&
                  fetched.body.size() == kSlice;
        // Only a slice of the right size is copied in; a short slice leaves zeros, which the final
        // comparison catches.
        if (fetched.body.size() == kSlice) {
          std::copy(fetched.body.begin(), fetched.body.end(), assembled.begin() + slice * kSlice);
        }
      }
      return allFine;
    }));
  }
  for (auto& client : clients) EXPECT_TRUE(client.get());
  EXPECT_TRUE(assembled == original);
  ASSERT_TRUE(server.WaitForExchanges(kSlices + 1, 20000));
  // The HEAD adds 0, and the 16 slices add up to exactly kSize.
  EXPECT_EQ(server.BodyBytesServed(), static_cast<int64_t>(kSize));
}

// The pacing arithmetic, on a clock of the test's own.
TEST(RatePacerTest, SpreadsBytesOverTimeAtTheRate) {
  // A fixed point on the pacer's own clock, so DueTime can be checked exactly, with no real
  // waiting.
  const RatePacer::Clock::time_point start{std::chrono::seconds(1000)};
  using std::chrono::milliseconds;
  using std::chrono::nanoseconds;
  using std::chrono::seconds;
  // DueTime(n) is start plus n / rate seconds: at 1000 B/s, 1500 bytes are due at 1.5 s.
  const RatePacer paced(1000, start);
  EXPECT_TRUE(paced.Limited());
  EXPECT_EQ(paced.DueTime(0), start);
  EXPECT_EQ(paced.DueTime(1000), start + seconds(1));
  EXPECT_EQ(paced.DueTime(1500), start + milliseconds(1500));
  EXPECT_EQ(paced.DueTime(1), start + milliseconds(1));
  // At 3 B/s, one byte is due after 1/3 s, truncated to 333333333 ns.
  EXPECT_EQ(RatePacer(3, start).DueTime(1), start + nanoseconds(333333333));
  // A rate above 9 GB/s, where remainder × 10^9 would overflow 64 bits.
  const int64_t fast = int64_t{10} * 1000 * 1000 * 1000;
  // At 10^10 B/s, 1.5 × 10^10 bytes are due at exactly 1.5 s.
  EXPECT_EQ(RatePacer(fast, start).DueTime(fast + fast / 2), start + milliseconds(1500));
  // Far beyond any test: saturates instead of wrapping into the past.
  EXPECT_GT(RatePacer(1, start).DueTime(INT64_MAX), start + seconds(int64_t{1} << 29));

  // A rate of 0 means no limit: every byte is due at start.
  const RatePacer unlimited(0, start);
  EXPECT_FALSE(unlimited.Limited());
  EXPECT_EQ(unlimited.DueTime(int64_t{1} << 40), start);
}

TEST(RatePacerTest, PiecesAreATwentiethOfASecondWithinBounds) {
  const RatePacer::Clock::time_point start{};
  // A piece is a twentieth of the rate, at least 1 byte and at most 64 KiB: 100 gives 5, and
  // 262144 / 20 = 13107.2 gives 13107. The 100 MiB/s rate is capped at 64 KiB, while an unlimited
  // rate uses 256 KiB.
  const std::pair<int64_t, size_t> cases[] = {
      {1, 1}, {100, 5}, {256 * 1024, 13107}, {100 * 1024 * 1024, 64 * 1024}, {0, 256 * 1024}};
  for (const auto& [rate, piece] : cases) {
    EXPECT_EQ(RatePacer(rate, start).PieceBytes(), piece) << rate;
  }
}

struct JudgeCase {
  const char* header;
  // The file size the range is judged against.
  int64_t size;
  ByteRange::Kind kind;
  // first and last are checked only for kPart.
  int64_t first;
  int64_t last;
};

TEST(ByteRangeTest, JudgesRangesAgainstTheFileSize) {
  using Kind = ByteRange::Kind;
  // A last byte past the end is clamped (3-1000000 on 10 bytes gives 3-9), and a suffix is counted
  // from the end (-1 gives 9-9). A reversed range, several ranges or an odd form count as whole,
  // while an empty file or a start at or past the end is unsatisfiable. The last row shows that
  // offsets above 2^32 are kept exactly.
  const JudgeCase cases[] = {
      {"", 10, Kind::kWhole, 0, -1},
      {"bytes=0-0", 10, Kind::kPart, 0, 0},
      {"bytes=9-9", 10, Kind::kPart, 9, 9},
      {"bytes=9-", 10, Kind::kPart, 9, 9},
      {"bytes=3-1000000", 10, Kind::kPart, 3, 9},
      {"bytes=-1", 10, Kind::kPart, 9, 9},
      {"bytes=-10", 10, Kind::kPart, 0, 9},
      {"bytes=10-", 10, Kind::kUnsatisfiable, 0, -1},
      {"bytes=-0", 10, Kind::kUnsatisfiable, 0, -1},
      {"bytes=-5", 0, Kind::kUnsatisfiable, 0, -1},
      {"bytes=0-", 0, Kind::kUnsatisfiable, 0, -1},
      {"bytes=5-4", 10, Kind::kWhole, 0, -1},
      {"bytes=-", 10, Kind::kWhole, 0, -1},
      {"bytes=1-2-3", 10, Kind::kWhole, 0, -1},
      {"bytes=+1-2", 10, Kind::kWhole, 0, -1},
      {"bytes 1-2", 10, Kind::kWhole, 0, -1},
      {"bytes=1-2,4-5", 10, Kind::kWhole, 0, -1},
      {"bytes=1234567890123456789-", 10, Kind::kWhole, 0, -1},
      {"bytes=4294967296-4294967299", int64_t{1} << 33, Kind::kPart, int64_t{1} << 32,
       (int64_t{1} << 32) + 3},
  };
  for (const JudgeCase& row : cases) {
    SCOPED_TRACE(row.header);
    const ByteRange range = localserver::JudgeRange(row.header, row.size);
    EXPECT_EQ(range.kind, row.kind);
    if (row.kind == Kind::kPart) {
      EXPECT_EQ(range.first, row.first);
      EXPECT_EQ(range.last, row.last);
    }
  }
  // Gives the first byte of an "a-b" or "a-" form, and −1 for a suffix range or anything it cannot
  // parse.
  EXPECT_EQ(localserver::RangeFirstByte("bytes=4194304-8388607"), 4194304);
  EXPECT_EQ(localserver::RangeFirstByte("bytes=-100"), -1);
  EXPECT_EQ(localserver::RangeFirstByte("junk"), -1);
}

// Streamed replies of the underlying server, which the download server's
// files rely on: framing when a source ends early, throws or announces no
// length.
TEST(StreamedReplyTest, TheConnectionClosesWhenTheBodyMissesItsLength) {
  InitialiseCurlOnce();
  localserver::LocalHttpServer server;
  ASSERT_TRUE(server.Start());
  // Copies of a reply share its source's state, so each reply gets its own.
  auto streamed = [](std::vector<std::string> parts, int64_t length, bool throwAtEnd) {
    // The position in parts is held behind a shared_ptr, so every copy of the callback advances
    // one counter.
    auto next = std::make_shared<size_t>(0);
    localserver::Reply reply;
    reply.bodyLength = length;
    // Returning false marks the end of the source. An empty piece, as in the first reply, only
    // adds nothing, so "abc", "" and "def" arrive as "abcdef".
    reply.bodySource = [parts, next, throwAtEnd](std::string* piece) -> bool {
      if (*next == parts.size()) {
        if (throwAtEnd) throw std::runtime_error("source failed");
        return false;
      }
      *piece = parts[(*next)++];
      return true;
    };
    return reply;
  };
  // The five replies answer the next five requests, in order: complete, complete, three of six
  // bytes, three bytes then a throw, and no length given.
  server.QueueReplies({streamed({"abc", "", "def"}, 6, false), streamed({"abcdef"}, 6, false),
                       streamed({"abc"}, 6, false), streamed({"abc"}, 6, true),
                       streamed({"abc", "def"}, -1, false)});

  // All five fetches share one handle, so a connection is reused whenever the server leaves it
  // open.
  CurlHandle handle(curl_easy_init(), curl_easy_cleanup);
  const Fetched first = Fetch(handle.get(), server.BaseUrl() + "/", FetchOptions());
  const Fetched second = Fetch(handle.get(), server.BaseUrl() + "/", FetchOptions());
  EXPECT_EQ(first.body, "abcdef");
  EXPECT_EQ(second.body, "abcdef");
  const Fetched cut = Fetch(handle.get(), server.BaseUrl() + "/", FetchOptions());
  EXPECT_EQ(cut.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(cut.body, "abc");
  const Fetched thrown = Fetch(handle.get(), server.BaseUrl() + "/", FetchOptions());
  EXPECT_EQ(thrown.code, CURLE_PARTIAL_FILE);
  const Fetched closeDelimited = Fetch(handle.get(), server.BaseUrl() + "/", FetchOptions());
  EXPECT_EQ(closeDelimited.code, CURLE_OK);
  EXPECT_EQ(closeDelimited.body, "abcdef");
  EXPECT_EQ(closeDelimited.Header("Content-Length"), "");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 5u);
  // The first three requests share a connection, since only the short body closes it. The short
  // body and the throw each close theirs, so the fourth and fifth requests each use a new
  // connection.
  EXPECT_EQ(requests[0].connection, requests[2].connection);
  EXPECT_NE(requests[2].connection, requests[3].connection);
  EXPECT_NE(requests[3].connection, requests[4].connection);
}

}  // namespace
