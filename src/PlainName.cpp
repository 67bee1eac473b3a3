#include "PlainName.h"

#include "platform/Encoding.h"

namespace {

bool IsControl(wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

bool IsPlainName(const std::wstring& text) {
  if (text.find(L"..") != std::wstring::npos) return false;
  for (const wchar_t c : text) {
    if (c == L'/' || c == L'\\' || c == L'"' || IsControl(c)) return false;
  }
  return true;
}

std::string NameForLog(const std::wstring& text) {
  std::wstring shown = text.substr(0, kLoggedNameLength);
  for (wchar_t& c : shown) {
    if (IsControl(c)) c = L'?';
  }
  return platform::ToUtf8(shown) + (text.size() > kLoggedNameLength ? "..." : "");
}
