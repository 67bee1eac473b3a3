#include "RedactedUrl.h"

#include <algorithm>
#include <cctype>

#include "platform/Encoding.h"

namespace {

// Where the authority starts: after "scheme://" or "//"; at the start when
// the address has neither.
size_t AuthorityStart(const std::string& url) {
  if (url.compare(0, 2, "//") == 0) return 2;
  const size_t separator = url.find("://");
  if (separator == std::string::npos || separator == 0) return 0;
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return 0;
  for (size_t i = 1; i < separator; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return separator + 3;
}

}  // namespace

std::string RedactedUrl(const std::string& url) {
  const size_t start = AuthorityStart(url);
  const size_t end = std::min(url.find_first_of("/?#", start), url.size());
  const std::string authority = url.substr(start, end - start);
  const size_t at = authority.rfind('@');
  if (at == std::string::npos) return url;
  const bool hasPassword = authority.find(':') < at;
  return url.substr(0, start) + (hasPassword ? "***:***" : "***") + url.substr(start + at);
}

std::string RedactedUrl(const std::wstring& url) { return RedactedUrl(platform::ToUtf8(url)); }
