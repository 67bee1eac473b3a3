/*
 * Builds the local service stack from the options. The constructor makes the folder and signer
 * absolute and lists each hosted service with the ServiceAnswers member it forwards to. Start then
 * works in a fixed order: it reads the installer's size and digest, prepares the recorder, makes
 * the certificates and starts the download host, whose URL goes into the configuration. It then
 * starts each hosted server and only then writes services.conf from their base URLs. Every handler
 * logs each request on the shared RequestLog.
 */
#include "DemoServices.h"

#include <filesystem>

#include "FileDigest.h"
#include "platform/Encoding.h"
#include "platform/FileLock.h"

namespace demoservices {
namespace {

namespace fs = std::filesystem;
using localserver::Request;

// The services file names the CA and the trusted signer by absolute paths.
DemoOptions WithAbsoluteFolder(DemoOptions options) {
  // On failure the options stay as given, so a relative folder then stays relative.
  std::error_code error;
  const fs::path absolute = fs::absolute(options.folder, error);
  if (error) return options;
  fs::path normal = absolute.lexically_normal();
  // lexically_normal keeps a trailing separator as an empty file name: with working folder /w,
  // "out/" becomes "/w/out/", and parent_path makes it "/w/out" so joins like folder +
  // "/services.conf" get one slash.
  if (!normal.has_filename()) normal = normal.parent_path();
  options.folder = normal.string();
  // An empty signer and "-" both mean none and stay untouched; a failed absolute leaves the signer
  // as given.
  if (!options.trustedSigner.empty() && options.trustedSigner != "-") {
    const fs::path signer = fs::absolute(options.trustedSigner, error);
    if (!error) options.trustedSigner = signer.lexically_normal().string();
  }
  return options;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  // The separator comes only once text is non-empty: {"a", "b"} gives "a, b", and {} gives "".
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

}  // namespace

// Initializers run in the header's declaration order, which puts options_ before servicesFile_ and
// recorder_ before answers_, which keeps a reference to it.
DemoServices::DemoServices(DemoOptions options, RequestLog& log)
    : options_(WithAbsoluteFolder(std::move(options))),
      log_(log),
      servicesFile_(options_.folder + "/services.conf"),
      recorder_(options_.folder),
      answers_(recorder_) {
  // Wraps a const ServiceAnswers member so the server calls it on answers_; Collector is static,
  // so its address is stored directly.
  const auto bound = [this](Answer (ServiceAnswers::*member)(const Request&) const) {
    return [this, member](const Request& request) { return (answers_.*member)(request); };
  };
  hosted_.push_back(
      {"collectors", {"ga4", "collector", "test_collector"}, &ServiceAnswers::Collector, nullptr});
  hosted_.push_back(
      {"update", {"update", "update_cn", "update_test"}, bound(&ServiceAnswers::Update), nullptr});
  hosted_.push_back({"alert", {"alert"}, bound(&ServiceAnswers::Alert), nullptr});
  hosted_.push_back({"log_upload", {"log_upload"}, bound(&ServiceAnswers::LogUpload), nullptr});
  hosted_.push_back({"banner", {"banner", "banner_test"}, bound(&ServiceAnswers::Banner), nullptr});
  answers_.SetBanners(options_.banners);
}

DemoServices::~DemoServices() { Stop(); }

bool DemoServices::Start(std::string* error) {
  FileFacts facts;
  if (!ReadFileFacts(options_.installer, &facts)) {
    *error = "cannot read the installer " + options_.installer;
    return false;
  }
  installerSize_ = facts.size;
  fileMd5_ = facts.md5;
  // The served digest may be replaced by the options, while fileMd5_ keeps the real one so
  // Announcement can show both.
  servedMd5_ = options_.md5 ? *options_.md5 : facts.md5;
  if (!recorder_.Prepare(error)) return false;
  if (!localserver::MakeTestCertificates(options_.folder, &certificates_)) {
    *error = "cannot make the certificates in " + options_.folder;
    return false;
  }
  bool started = StartDownloadHost(error);
  // The && stops starting servers after the first failure, so *error keeps that failure's message.
  for (Hosted& hosted : hosted_) started = started && StartHosted(&hosted, error);
  // services.conf needs every server's base URL, so it is written last; on any failure Stop shuts
  // what did start.
  if (!started || !WriteServicesFile(error)) {
    Stop();
    return false;
  }
  return true;
}

bool DemoServices::StartDownloadHost(std::string* error) {
  download_ = std::make_unique<localserver::DownloadServer>(certificates_.server);
  download_->AddFile(kInstallerPath, localserver::Content::DiskFile(options_.installer));
  download_->SetRateLimit(options_.bytesPerSecond);
  if (!download_->Start()) {
    *error = "cannot start the download host";
    return false;
  }
  watch_ = std::make_unique<DownloadWatch>(*download_, log_);
  watch_->Start();

  ConfigurationFields fields;
  fields.softwareVersion = options_.softwareVersion;
  // The URL exists only once the host has started and has its port, so the configuration is set
  // here, before any hosted server can answer an update request.
  fields.downloadUrl = download_->Url(kInstallerPath);
  fields.md5 = servedMd5_;
  fields.fileSize = installerSize_;
  fields.downloaderConfig = options_.downloaderConfig;
  fields.sliceNum = options_.sliceNum;
  fields.sliceSize = options_.sliceSize;
  fields.additionalTime = options_.additionalTime;
  fields.installTimeout = options_.installTimeout;
  answers_.SetConfiguration(fields, options_.configurationStatus, options_.configurationDelayMs);
  return true;
}

bool DemoServices::StartHosted(Hosted* hosted, std::string* error) {
  hosted->server = std::make_unique<localserver::LocalHttpServer>(certificates_.server);
  localserver::LocalHttpServer& server = *hosted->server;
  const std::string name = hosted->name;
  const auto answer = hosted->answer;
  // name and answer are copied into the handler, so it does not depend on the Hosted entry after
  // this call.
  server.SetHandler([this, &server, name, answer](const Request& request) {
    // The log line and the recorder's files are the record; a long run
    // must not also keep every request body in memory.
    server.ClearRequests();
    const Answer answered = answer(request);
    log_.Request(name, request, answered.reply.status, answered.note);
    return answered.reply;
  });
  if (!server.Start()) {
    *error = "cannot start the " + name + " service";
    return false;
  }
  return true;
}

bool DemoServices::WriteServicesFile(std::string* error) const {
  std::string text =
      "# Local services of vornik-demo-services; point VORNIK_SERVICES at this file.\n";
  for (const Hosted& hosted : hosted_) {
    // One line per key, so the update service yields three lines sharing one base URL.
    for (const std::string& key : hosted.keys) text += key + "=" + hosted.server->BaseUrl() + "\n";
  }
  text += "ca_file=" + certificates_.caCertificatePem + "\n";
  if (!options_.trustedSigner.empty() && options_.trustedSigner != "-") {
    text += "trusted_signer=" + options_.trustedSigner + "\n";
  }
  text += "# The installer comes from " + download_->Url(kInstallerPath) + "\n";
  if (!platform::WriteFileAtomically(platform::FromUtf8(servicesFile_), text)) {
    *error = "cannot write " + servicesFile_;
    return false;
  }
  return true;
}

void DemoServices::Stop() {
  for (Hosted& hosted : hosted_) {
    if (hosted.server) hosted.server->Stop();
  }
  if (download_) download_->Stop();
  // Each pointer is checked, so Stop also runs after a Start that failed partway or never ran.
  if (watch_) watch_->Stop();
}

std::vector<std::string> DemoServices::Announcement() const {
  // Dereferences every server and the download host, so this needs a Start that succeeded.
  std::vector<std::string> lines;
  for (const Hosted& hosted : hosted_) {
    lines.push_back(hosted.name + ": " + hosted.server->BaseUrl() + " (" + Joined(hosted.keys) +
                    ")");
  }
  lines.push_back("download: " + download_->Url(kInstallerPath));
  std::string installer = "installer: " + options_.installer + " (" +
                          std::to_string(installerSize_) + " bytes, md5 " + fileMd5_ + ")";
  if (servedMd5_ != fileMd5_) installer += ", announced md5 \"" + servedMd5_ + "\"";
  lines.push_back(installer);
  lines.push_back("uploads: " + options_.folder + "/uploads");
  return lines;
}

}  // namespace demoservices
