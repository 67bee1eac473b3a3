// A supervised download and the things that must end it promptly: the
// caller's stop request, a write mutex another process holds, a driver that
// no longer publishes progress.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "SuperviseFixture.h"
#include "platform/Encoding.h"
#include "platform/StopRequest.h"

namespace supervise_test {
namespace {

using Clock = std::chrono::steady_clock;

int64_t MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Far above what a prompt stop takes, far below the waits it replaces (a
// transfer's 20 s, a length query's 30 s, the stall limit's minute).
constexpr int64_t kPromptMs = 5000;

class StopTest : public SuperviseTest {
 protected:
  int DownloadWith(platform::StopRequest* stop, const std::string& url,
                   const SupervisionSettings& settings = TestSettings()) {
    std::string summary;
    return CDownLoadImpl(settings, stop)
        .SuperDownloadFile(platform::FromUtf8(url), WideLocalPath(), summary, true);
  }
};

// Cancel at about a third: the download ends at once, the task file keeps
// what arrived, and the next start fetches only what is missing, apart from
// at most the slice each worker was in the middle of.
TEST_F(StopTest, AStopEndsTheDownloadPromptlyAndTheNextStartResumes) {
  SetSliceCount(16);
  const std::string bytes = Noise(8 * 1048576, 14);
  localserver::ServedFile file;
  file.content = localserver::Content::Text(bytes);
  file.bytesPerSecond = 1 << 20;  // four workers: about two seconds in all
  server_->AddFile(kPath, file);
  platform::StopRequest stop;
  Clock::time_point stoppedAt;
  std::atomic<int64_t> downloadedAtStop{0};
  int result = 0;
  {
    ProgressRecorder progress([&](int64_t downloaded, int64_t total) {
      if (downloaded * 3 >= total && !stop.IsRequested()) {
        downloadedAtStop = downloaded;
        stoppedAt = Clock::now();
        stop.Request();
      }
    });
    result = DownloadWith(&stop, server_->Url(kPath));
  }
  EXPECT_EQ(result, DOWNLOAD_CANCELLED);
  EXPECT_LT(MillisecondsSince(stoppedAt), kPromptMs);
  EXPECT_TRUE(log_.Contains(" download stopped on request"));
  EXPECT_FALSE(log_.Contains("too long no speed:"));
  ASSERT_TRUE(std::filesystem::exists(LocalPath() + ".xml"));

  ASSERT_TRUE(server_->WaitForExchanges(server_->Exchanges().size(), 5000));
  server_->ClearExchanges();
  file.bytesPerSecond = 0;
  server_->AddFile(kPath, file);
  platform::StopRequest fresh;
  EXPECT_EQ(DownloadWith(&fresh, server_->Url(kPath)), DOWNLOAD_OK);
  EXPECT_TRUE(bytes == LocalBytes());
  const int64_t slice = static_cast<int64_t>(bytes.size()) / 16;
  const int64_t missing = static_cast<int64_t>(bytes.size()) - downloadedAtStop;
  EXPECT_LE(server_->BodyBytesServed(), missing + TestSettings().threadCount * slice);
}

TEST_F(StopTest, AStopRaisedBeforeTheStartAsksNothingAndWritesNothing) {
  const std::string url = Serve(Noise(1048576 + 3));
  platform::StopRequest stop;
  stop.Request();
  EXPECT_EQ(DownloadWith(&stop, url), DOWNLOAD_CANCELLED);
  EXPECT_TRUE(server_->Exchanges().empty());
  EXPECT_FALSE(std::filesystem::exists(LocalPath()));
  EXPECT_FALSE(std::filesystem::exists(LocalPath() + ".xml"));
}

// A host that takes the connection and never answers holds the length query
// for its 30 s; the stop ends it at once, and with it the download.
TEST_F(StopTest, AStopCutsAHangingLengthQueryShort) {
  const int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(silent, 4), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string url =
      "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/files/never.exe";

  platform::StopRequest stop;
  auto download = std::async(std::launch::async, [&] { return DownloadWith(&stop, url); });
  EXPECT_EQ(download.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  const Clock::time_point stoppedAt = Clock::now();
  stop.Request();
  ASSERT_EQ(download.wait_for(std::chrono::milliseconds(kPromptMs)), std::future_status::ready);
  EXPECT_EQ(download.get(), DOWNLOAD_CANCELLED);
  EXPECT_LT(MillisecondsSince(stoppedAt), kPromptMs);
  EXPECT_FALSE(log_.HasPrefix(" GetSize: Download"));  // no length report for a stop
  close(silent);
}

// Another process holds the write mutex for good (stopped, or hostile): the
// workers cannot write, the stall limit ends the download as for any
// download that gets no bytes, and once the holder lets go it resumes.
TEST_F(StopTest, AWriteMutexHeldElsewhereEndsInTheStallResultNotAHang) {
  const std::string bytes = Noise(2 * 1048576, 5);
  const std::string url = Serve(bytes);
  const std::string lockPath = env_.Runtime() + "/vornik-mutex-mutex_for_downloadthread.lock";
  const int holder = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  SupervisionSettings settings = TestSettings();
  settings.stallLimitMs = 1000;

  const Clock::time_point start = Clock::now();
  EXPECT_EQ(DownloadWith(nullptr, url, settings), DOWNLOAD_NO_SPEED);
  EXPECT_LT(MillisecondsSince(start), 1000 + kPromptMs);
  EXPECT_TRUE(log_.Contains("too long no speed:"));

  close(holder);
  EXPECT_EQ(DownloadWith(nullptr, url), DOWNLOAD_OK);
  EXPECT_TRUE(bytes == LocalBytes());
}

// The rule also counts on the supervisor's own clock, so a driver that stops
// publishing records (its tick frozen) still ends in the stall result.
TEST(StallRuleTest, NoGrowthForTheLimitOnEitherClockIsAStall) {
  struct Case {
    const char* name;
    int64_t downloaded;  // in the record
    uint32_t recordTick;
    uint32_t now;
    bool stalled;
  };
  StallWatch watch;
  watch.lastBytes = 500;
  watch.lastRecordTick = 1000;
  watch.lastGrowthTick = 1000;
  const Case cases[] = {
      {"fresh record, little time", 500, 1500, 1500, false},
      {"record tick at the limit", 500, 2000, 1200, true},
      {"driver silent: record frozen, clock at the limit", 500, 1000, 2000, true},
      {"driver silent, clock short of the limit", 500, 1000, 1999, false},
      {"bytes grew", 600, 5000, 9000, false},
      {"record older than the last one", 500, 900, 1100, false},
  };
  for (const Case& c : cases) {
    DownloadInfo info;
    info.downloaded = c.downloaded;
    info.tick = c.recordTick;
    EXPECT_EQ(IsStalled(info, watch, c.now, 1000), c.stalled) << c.name;
  }
  StallWatch wrapped;
  wrapped.lastBytes = 1;
  wrapped.lastRecordTick = 0xFFFFFF00u;
  wrapped.lastGrowthTick = 0xFFFFFF00u;
  DownloadInfo info;
  info.downloaded = 1;
  info.tick = 0xFFFFFF00u;
  EXPECT_FALSE(IsStalled(info, wrapped, 0x00000100u, 1000));  // 512 ms across the wrap
  EXPECT_TRUE(IsStalled(info, wrapped, 0x00000400u, 1000));   // 1280 ms across the wrap
}

}  // namespace
}  // namespace supervise_test
