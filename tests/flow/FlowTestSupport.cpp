/*
 * Builds the install-flow test fixture. SetUp initialises libcurl, makes test certificates and
 * starts a local HTTPS server. It writes a services file that points every endpoint at that
 * server, sets environment overrides, reloads deployment values, and installs the program package
 * and a fresh event logger before building the window. MakeWindow routes the window's flow
 * messages into the MessageRecorder and applies the supervision settings; UseProductLabel rebuilds
 * the package with one edited label and calls MakeWindow again. ServeInstaller publishes an
 * installer with its configuration reply, RunFlow runs one attempt, and TearDown resets the global
 * overrides.
 */
#include "FlowTestSupport.h"

#include <curl/curl.h>
#include <zip.h>

#include <filesystem>

#include "Common/FlowMessages.h"
#include "DeploymentValues.h"
#include "MD5.h"
#include "SingleUserLog.h"
#include "platform/Encoding.h"
#include "platform/Network.h"
#include "platform/Paths.h"
#include "platform/Resource.h"
#include "support/FreshEventLogger.h"
#include "support/ProgramPackage.h"
#include "uitoolkit/SkinPackage.h"

namespace flow_test {

std::wstring Wide(const std::string& text) { return platform::FromUtf8(text); }

// Add and Messages lock the same mutex, since the sink can be called from the flow's thread while
// the test reads.
void MessageRecorder::Add(uint32_t message, uintptr_t wParam) {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.emplace_back(message, wParam);
}

// Returns a copy taken under the lock, so callers iterate without holding it.
std::vector<std::pair<uint32_t, uintptr_t>> MessageRecorder::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

// Built from that snapshot; the wParam of each message is dropped, keeping only the order of
// message numbers.
std::vector<uint32_t> MessageRecorder::Numbers() const {
  std::vector<uint32_t> numbers;
  for (const auto& message : Messages()) numbers.push_back(message.first);
  return numbers;
}

void FlowTest::SetUp() {
  // The static runs curl_global_init once per process; later tests reuse the first result.
  static const bool curlReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
  ASSERT_TRUE(curlReady);
  std::filesystem::create_directories(env_.Drive());
  ASSERT_TRUE(localserver::MakeTestCertificates(env_.Root() + "/tls", &certificates_));
  server_ = std::make_unique<localserver::DownloadServer>(certificates_.server);
  ASSERT_TRUE(server_->Start());
  const std::string base = server_->Url("");
  // Drops at most one trailing slash from the server's root URL before it is written into every
  // service entry.
  const std::string host = base.substr(0, base.size() - (base.back() == '/' ? 1 : 0));
  const std::string services = env_.Root() + "/services.txt";
  testing_support::WriteFile(services, "update=" + host + "\nupdate_cn=" + host +
                                           "\nupdate_test=" + host + "\nalert=" + host +
                                           "\nca_file=" + certificates_.caCertificatePem +
                                           "\ntrusted_signer=" VORNIK_SIGNING_CERT "\n");
  env_.SetEnv("VORNIK_SERVICES", services);
  env_.SetEnv("VORNIK_NETWORK_ALIVE", "1");
  env_.SetEnv("VORNIK_SHELL_OPEN", "/bin/true");
  env_.SetEnv("VORNIK_PRODUCT_INSTALL_MS", "0");
  env_.SetEnv("VORNIK_WINDOWS_VERSION", "10.0.19045");
  // Deployment values are reread only after the environment is set, so they pick up the overrides
  // above.
  deployment::ReloadForTesting();
  platform::SetModuleFilePathForTesting(Wide(env_.Root() + "/program/lumaclear_setup.exe"));
  // The program's own package, as the entry installs it.
  ASSERT_TRUE(testing_support::UseProgramPackage());
  testing_support::UseFreshEventLogger(&report_);

  // These must be set before MakeWindow, which hands them to the window.
  supervision_.stallLimitMs = 2000;
  supervision_.driverWaitMs = 30000;
  supervision_.networkDownPauseMs = 0;
  MakeWindow();
}

void FlowTest::MakeWindow() {
  // The window keeps a pointer to onProgress_, which is read at each report, so a test may assign
  // the hook after the window exists.
  window_ = std::make_unique<ObservedWindow>(&onProgress_);
  window_->SetFlowMessageSinkForTesting(
      [this](uint32_t message, uintptr_t wParam) { messages_.Add(message, wParam); });
  window_->SetInstallFolderText(Wide(env_.Root() + "/programs"));
  window_->SetInstallerWaitPassMsForTesting(2);
  // No window timers here: the bar stands at its end when the installer ends.
  window_->SetProgressValue(100);
  window_->SetSupervisionSettingsForTesting(supervision_);
}

void FlowTest::UseProductLabel(const std::string& key, const std::string& value) {
  platform::ResourceBytes bytes;
  ASSERT_TRUE(platform::LoadResourceBytes(L"ZIPRES", 138, &bytes));
  zip_error_t error;
  zip_error_init(&error);
  // With freep 0 libzip does not take ownership of the resource bytes.
  zip_source_t* source = zip_source_buffer_create(bytes.data, bytes.size, 0, &error);
  zip_t* original = zip_open_from_source(source, ZIP_RDONLY, &error);
  ASSERT_NE(original, nullptr);
  const std::string path = env_.Root() + "/package.zip";
  zip_t* copy = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
  ASSERT_NE(copy, nullptr);
  std::string config;  // kept alive until the copy is written
  for (zip_int64_t i = 0; i < zip_get_num_entries(original, 0); ++i) {
    const std::string name = zip_get_name(original, static_cast<zip_uint64_t>(i), 0);
    zip_source_t* entry = nullptr;
    if (name == "configure/configure.xml") {
      zip_stat_t stat;
      zip_stat_index(original, static_cast<zip_uint64_t>(i), 0, &stat);
      config.resize(stat.size);
      zip_file_t* file = zip_fopen_index(original, static_cast<zip_uint64_t>(i), 0);
      zip_fread(file, config.data(), config.size());
      zip_fclose(file);
      const std::string marker = "name=\"" + key + "\" text=\"";
      const size_t at = config.find(marker);
      ASSERT_NE(at, std::string::npos) << key;
      const size_t from = at + marker.size();
      // Replaces everything between the marker and the next quote, so name="K" text="old" becomes
      // name="K" text="value".
      config.replace(from, config.find('"', from) - from, value);
      // This buffer is read only when the copy is closed, which is why config outlives the loop.
      entry = zip_source_buffer(copy, config.data(), config.size(), 0);
    } else {
      // Copies the entry from the original archive, which must stay open until the copy is closed,
      // hence the closing order below.
      entry = zip_source_zip(copy, original, static_cast<zip_uint64_t>(i), 0, 0, -1);
    }
    ASSERT_GE(zip_file_add(copy, name.c_str(), entry, ZIP_FL_ENC_UTF_8), 0) << name;
  }
  ASSERT_EQ(zip_close(copy), 0);
  zip_close(original);
  // package_ holds the bytes handed to ui::SetResourcePackage by pointer, and the rebuilt window
  // reads the new package.
  package_ = testing_support::ReadFile(path);
  ASSERT_TRUE(ui::SetResourcePackage(package_.data(), package_.size()));
  MakeWindow();
}

void FlowTest::TearDown() {
  // The window goes first, before the server stops and the log singleton is reset.
  window_.reset();
  platform::SetModuleFilePathForTesting(std::wstring());
  server_->Stop();
  CSingleUserLog::GetInstance()->SetReportObjForTesting(nullptr);
  CSingleUserLog::GetInstance()->ResetForTesting();
  deployment::ReloadForTesting();
}

void FlowTest::ServeInstaller(const std::string& installerFile, const std::string& extraElements,
                              const std::string& md5Override) {
  const std::string bytes = testing_support::ReadFile(installerFile);
  // The installer must exceed 1 MiB (1048576 bytes), the main download's minimum.
  ASSERT_GT(bytes.size(), 1048576u) << installerFile;
  server_->AddFile(kInstallerPath, localserver::Content::Text(bytes));
  // An empty override announces the served bytes' own digest.
  const std::string md5 = md5Override.empty() ? Md5OfText(bytes) : md5Override;
  server_->SetConfigurationReply(
      200, "<Downloader><Software_name>Vornik Lumaclear</Software_name><Software_version>" +
               std::string(kVersion) + "</Software_version><Download_url>" +
               server_->Url(kInstallerPath) + "</Download_url><Md5>" + md5 +
               "</Md5><Process_name>LumaclearApp.exe</Process_name><Slice_num>4</Slice_num>" +
               extraElements + "</Downloader>");
}

void FlowTest::ExpectInstalledAndLaunched() {
  EXPECT_EQ(messages_.Numbers(),
            (std::vector<uint32_t>{WM_VERIFY_STARTED, WM_INSTALL_STARTED, WM_INSTALL_FINISHED}));
  const std::string folder = InstallFolder();
  EXPECT_TRUE(std::filesystem::exists(folder + "/LumaclearApp.exe"));
  // The started marker may appear after the flow returns, so it is polled.
  EXPECT_TRUE(testing_support::WaitUntil(
      [&folder] { return std::filesystem::exists(folder + "/LumaclearApp.started"); }));
  EXPECT_TRUE(window_->ProductStarted());
  // The downloaded package and its .xml and .db files must all be removed.
  EXPECT_FALSE(std::filesystem::exists(PackagePath()));
  EXPECT_FALSE(std::filesystem::exists(PackagePath() + L".xml"));
  EXPECT_FALSE(std::filesystem::exists(PackagePath() + L".db"));
}

// Calls the thread function directly, so every message is recorded when it returns.
void FlowTest::RunFlow() { InstallUIMainWnd::InstallThreadFunc(window_.get()); }

std::wstring FlowTest::PackagePath() const {
  return CSingleUserLog::GetInstance()->GetWorkFolder() + L"/" + window_->PackageFileName();
}

}  // namespace flow_test
