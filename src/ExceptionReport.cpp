/*
 * Builds and posts the form bodies of the two exception reports. Each body is formatted with
 * vsnprintf into a fixed-size buffer, and a cut body loses any UTF-8 character left incomplete at
 * its end. It is then posted once, through a fresh CLibcurlTool, to the endpoint that EndpointUrl
 * picks on each call. VerificationFailureOf turns the two check results into the failure whose
 * format CodeFormat supplies. No state is kept between calls.
 */
#include "ExceptionReport.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "CLibcurlTool.h"
#include "DeploymentValues.h"
#include "ProductConfig.h"

namespace ExceptionReport {
namespace {

constexpr char kPath[] = "/api/exception/send";

// Drops the bytes of a UTF-8 character that the cut left incomplete.
void DropCutCharacter(std::string* text) {
  // Steps back over continuation bytes (10xxxxxx) to the last lead byte. With a tail of E4 B8,
  // start stops just after E4.
  size_t start = text->size();
  while (start > 0 && (static_cast<unsigned char>((*text)[start - 1]) & 0xC0) == 0x80) --start;
  // Only continuation bytes, or nothing at all: no lead byte to judge, so the text is kept.
  if (start == 0) return;
  const unsigned char lead = static_cast<unsigned char>((*text)[start - 1]);
  // The lead's high bits give the character's byte count. In the E4 B8 example the lead needs 3
  // bytes but only 2 remain, so both are dropped; an ASCII or stray byte counts as 1 and is kept.
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (text->size() - (start - 1) < length) text->resize(start - 1);
}

// snprintf into a buffer of bufferSize bytes, as the reports are formatted.
std::string FormatInto(size_t bufferSize, const char* format, ...) {
  std::vector<char> buffer(bufferSize);
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
  va_end(arguments);
  // vsnprintf reports an encoding error with a negative length; the body is then empty.
  if (length < 0) return std::string();
  std::string text(buffer.data());
  // length is the untruncated size. For a 1030-byte body in a 1024-byte buffer, text holds 1023
  // bytes and is then trimmed.
  if (static_cast<size_t>(length) >= bufferSize) DropCutCharacter(&text);
  return text;
}

// kSignature shares the fall-through format, which also answers for any value outside the enum.
const char* CodeFormat(VerificationFailure failure) {
  switch (failure) {
    case VerificationFailure::kMd5AndSignature:
      return "pid=%d&type=2&exception_code=MD5_Hash_Check_Fail_Cfg%d&other=%s,%s";
    case VerificationFailure::kMd5:
      return "pid=%d&type=2&exception_code=MD5_Check_Fail_Cfg%d&other=%s,%s";
    case VerificationFailure::kSignature:
      break;
  }
  return "pid=%d&type=2&exception_code=Hash_Check_Fail_Cfg%d&other=%s,%s";
}

Reply Post(const std::string& body, const platform::StopRequest* stop) {
  Reply reply;
  CLibcurlTool tool(nullptr);  // HttpPost makes a handle of its own
  tool.setStopRequest(stop);
  reply.result = tool.HttpPost(EndpointUrl(), body, &reply.response);
  return reply;
}

}  // namespace

// failure is written only when true is returned. A valid MD5 with a bad signature gives
// kSignature.
bool VerificationFailureOf(bool md5Valid, bool signatureValid, VerificationFailure* failure) {
  if (md5Valid && signatureValid) return false;
  if (!md5Valid && !signatureValid) {
    *failure = VerificationFailure::kMd5AndSignature;
  } else {
    *failure = md5Valid ? VerificationFailure::kSignature : VerificationFailure::kMd5;
  }
  return true;
}

std::string EndpointUrl() {
  // TestEnv is read on every call, so a changed switch takes effect with the next report.
  const deployment::Service host = ProductConfig::TestEnv() ? deployment::Service::kUpdateServerTest
                                                            : deployment::Service::kAlertServer;
  return deployment::BaseUrl(host) + kPath;
}

std::string TooManyRedirectsBody(int32_t pid, const std::string& configRequestUrl,
                                 const std::string& downloadUrl) {
  return FormatInto(kRedirectBodyBuffer,
                    "pid=%d&type=2&exception_code=Url_Too_Many_Redirects&other=%s,%s", pid,
                    configRequestUrl.c_str(), downloadUrl.c_str());
}

std::string VerificationBody(VerificationFailure failure, int32_t pid, int configSource,
                             const std::string& configRequestUrl, const std::string& downloadUrl) {
  // The format takes pid, then configSource as Cfg%d: kMd5 from source 2 gives
  // "MD5_Check_Fail_Cfg2".
  return FormatInto(kVerificationBodyBuffer, CodeFormat(failure), pid, configSource,
                    configRequestUrl.c_str(), downloadUrl.c_str());
}

Reply SendTooManyRedirects(int32_t pid, const std::string& configRequestUrl,
                           const std::string& downloadUrl, const platform::StopRequest* stop) {
  return Post(TooManyRedirectsBody(pid, configRequestUrl, downloadUrl), stop);
}

Reply SendVerificationFailure(VerificationFailure failure, int32_t pid, int configSource,
                              const std::string& configRequestUrl, const std::string& downloadUrl,
                              const platform::StopRequest* stop) {
  return Post(VerificationBody(failure, pid, configSource, configRequestUrl, downloadUrl), stop);
}

}  // namespace ExceptionReport
