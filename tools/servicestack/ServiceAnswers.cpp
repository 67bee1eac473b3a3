/*
 * Answers the requests of the stack's own services. Each public method checks the path first, then
 * the method, and builds an Answer from the helpers below. Configuration and banner settings share
 * one mutex because setters and server threads may run at once. Uploads and exception reports go
 * to the ReportRecorder, and an empty saved name from it becomes a 500.
 */
#include "ServiceAnswers.h"

#include <algorithm>

#include "BannerPictures.h"
#include "LocalCollector.h"

namespace demoservices {
namespace {

using localserver::Reply;
using localserver::Request;

constexpr char kConfigurationPath[] = "/queryDownloaderV2";
constexpr char kExceptionPath[] = "/api/exception/send";
constexpr char kLogUploadPath[] = "/v1/productLogUpload";
constexpr char kBannerPath[] = "/api/v1/banners";
constexpr char kBannerPicturePrefix[] = "/banners/";

// Every plain answer ends its text with a newline; the note defaults to empty.
Answer Plain(int status, const std::string& text, std::string note = std::string()) {
  return Answer{Reply::Status(status, text + "\n"), std::move(note)};
}

Answer Json(const std::string& body, std::string note) {
  Reply reply = Reply::Status(200, body);
  reply.headers.emplace_back("Content-Type", "application/json");
  return Answer{reply, std::move(note)};
}

Answer Accepted(std::string note) { return Json("{\"code\":0,\"msg\":\"ok\"}", std::move(note)); }

Answer NotFound() { return Plain(404, "not found"); }

// Adds the Allow header naming the methods the path does take, e.g. "GET, HEAD".
Answer WrongMethod(const char* allowed) {
  Answer answer = Plain(405, "method not allowed");
  answer.reply.headers.emplace_back("Allow", allowed);
  return answer;
}

// The parts of an upload: the "file" part with a file name, and the fields.
bool SplitUpload(const std::vector<FormPart>& parts, FormPart* file,
                 std::vector<FormPart>* fields) {
  // Only the first part named "file" with a file name is the file; any later one, and every other
  // part, counts as a field.
  bool found = false;
  for (const FormPart& part : parts) {
    if (!found && part.name == "file" && part.hasFileName) {
      *file = part;
      found = true;
    } else {
      fields->push_back(part);
    }
  }
  return found;
}

std::string FieldNote(const std::vector<FormPart>& fields) {
  std::string note;
  // Each field adds " name=body", so two fields give " a=1 b=2".
  for (const FormPart& field : fields) note += " " + field.name + "=" + field.body;
  return note;
}

}  // namespace

ServiceAnswers::ServiceAnswers(ReportRecorder& recorder) : recorder_(recorder) {}

void ServiceAnswers::SetConfiguration(ConfigurationFields fields, int status, int delayMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  fields_ = std::move(fields);
  status_ = status;
  configurationDelayMs_ = delayMs;
}

Answer ServiceAnswers::Update(const Request& request) const {
  const std::string path = request.Path();
  // The exception path is handed to Alert before the path check, so the update host records
  // reports as the alert host does.
  if (path == kExceptionPath) return Alert(request);
  if (path != kConfigurationPath) return NotFound();
  if (request.method != "GET" && request.method != "HEAD") return WrongMethod("GET, HEAD");
  std::lock_guard<std::mutex> lock(mutex_);
  // The lock is held while the reply is formatted, so a concurrent SetConfiguration cannot mix old
  // and new fields.
  Answer answer =
      status_ != 200
          ? Plain(status_, "no configuration", "configuration withheld")
          : Answer{Reply::Status(200, FormatConfigurationReply(fields_, request.Query())), ""};
  if (status_ == 200) answer.reply.headers.emplace_back("Content-Type", "text/xml; charset=utf-8");
  // The delay applies to the withheld answer too, not only to the configuration.
  answer.reply.delayMs = configurationDelayMs_;
  return answer;
}

Answer ServiceAnswers::Alert(const Request& request) const {
  if (request.Path() != kExceptionPath) return NotFound();
  if (request.method != "POST") return WrongMethod("POST");
  const std::string saved = recorder_.SaveException(request.body);
  // The report is saved before the answer is built; an empty saved name means it was not kept.
  if (saved.empty()) return Plain(500, "cannot record the report", "not recorded");
  return Accepted("exception_code=" + QueryValue(request.body, "exception_code") + " saved " +
                  saved);
}

Answer ServiceAnswers::LogUpload(const Request& request) const {
  if (request.Path() != kLogUploadPath) return NotFound();
  if (request.method != "POST") return WrongMethod("POST");
  std::vector<FormPart> parts;
  if (!ParseMultipartForm(request.Header("Content-Type"), request.body, &parts)) {
    return Plain(400, "expected a multipart/form-data body", "rejected: not a multipart form");
  }
  FormPart file;
  std::vector<FormPart> fields;
  if (!SplitUpload(parts, &file, &fields)) {
    return Plain(400, "expected a \"file\" part with a file name", "rejected: no file part");
  }
  const std::string saved = recorder_.SaveUpload(file, fields);
  if (saved.empty()) return Plain(500, "cannot keep the upload", "not recorded");
  return Accepted("saved " + saved + " (" + std::to_string(file.body.size()) + " bytes)" +
                  FieldNote(fields));
}

void ServiceAnswers::SetBanners(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A negative count becomes 0, and one above kMostBanners becomes kMostBanners.
  banners_ = std::max(0, std::min(count, kMostBanners));
}

Answer ServiceAnswers::Banner(const Request& request) const {
  int count = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The count is copied so the lock is not held while a picture or the list is built.
    count = banners_;
  }
  const std::string path = request.Path();
  int picture = 0;
  // Only /banners/1.png up to /banners/<count>.png match; with count 3, /banners/4.png leaves
  // picture at 0 and gets 404.
  for (int sort = 1; sort <= count; ++sort) {
    if (path == kBannerPicturePrefix + std::to_string(sort) + ".png") picture = sort;
  }
  if (path != kBannerPath && picture == 0) return NotFound();
  // The download engine asks a picture's length with HEAD first.
  if (request.method != "GET" && !(picture != 0 && request.method == "HEAD")) {
    // The Allow header follows the same split: pictures take GET and HEAD, the list only GET.
    return WrongMethod(picture != 0 ? "GET, HEAD" : "GET");
  }
  if (picture != 0) {
    Reply reply = Reply::Status(200, BannerPng(picture));
    reply.headers.emplace_back("Content-Type", "image/png");
    return Answer{reply, "banner picture " + std::to_string(picture)};
  }
  if (count == 0) return Json("[]", "no banners");
  // The pictures lie on this same server, under the name the client used.
  const std::string base = "https://" + request.Header("Host");
  return Json(BannerList(base, count), std::to_string(count) + " banners");
}

// Static and stateless: it needs neither the lock nor the recorder.
Answer ServiceAnswers::Collector(const Request& request) {
  return Answer{localserver::LocalCollector::DefaultReply(request), ""};
}

}  // namespace demoservices
