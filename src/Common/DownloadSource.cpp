/*
 * Sorts and checks download addresses. ClassOfHost classifies an address's host, ChooseAddress
 * takes the first address that ProductConfig does not call a CDN or service URL, and
 * CheckWindows78Link probes one installer link on systems below version 10 and swaps in a
 * configured fallback on a 404. A per-software refusal count is kept as one digit in a registry
 * value: TooManyRefusals reads it and AddRefusal raises it.
 */
#include "Common/DownloadSource.h"

#include <algorithm>
#include <cwctype>

#include "CLibcurlTool.h"
#include "DeploymentValues.h"
#include "Logging.h"
#include "ProductConfig.h"
#include "RedactedUrl.h"
#include "platform/Encoding.h"
#include "platform/Registry.h"

namespace download_source {
namespace {

constexpr wchar_t kUninstallKey[] = L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr wchar_t kRefusalValue[] = L"RequestTooMuchTimes";
// One character holds the count; past 9 it would leave the digits and read
// back as 0, which would lift the CDN ban that the count stands for.
constexpr int32_t kHighestStoredCount = 9;

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::wstring HostOf(const std::wstring& address) {
  const size_t firstDot = address.find(L'.');
  if (address.empty() || firstDot == std::wstring::npos) return std::wstring();
  const size_t slashAfter = address.find(L'/', firstDot);
  const size_t slashBefore = address.rfind(L'/', firstDot);
  if (slashAfter == std::wstring::npos || slashBefore == std::wstring::npos) return std::wstring();
  std::wstring host = address.substr(slashBefore + 1, slashAfter - slashBefore - 1);
  std::transform(host.begin(), host.end(), host.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return host;
}

HostClass ClassOfHost(const std::wstring& address) {
  const std::wstring host = HostOf(address);
  // Checks run in order: an empty or one-character host and "dl."/"cdn." prefixes come first, then
  // the configured mainland list and the "ali" substring, which win over the second mainland host.
  if (host.size() < 2 || StartsWith(host, L"dl.") || StartsWith(host, L"cdn."))
    return kServiceOrCdnHost;
  for (const std::string& known : deployment::MainlandCdnHosts()) {
    if (host == platform::FromUtf8(known)) return kMainlandCdnHost;
  }
  if (host.find(L"ali") != std::wstring::npos) return kMainlandCdnHost;
  if (host == platform::FromUtf8(deployment::SecondMainlandCdnHost()))
    return kSecondMainlandCdnHost;
  return kDirectHost;
}

std::optional<int32_t> ReadRefusalCount(const std::wstring& softwareName) {
  std::wstring text;
  if (!platform::RegQueryString(platform::HKEY_LOCAL_MACHINE, kUninstallKey + softwareName,
                                kRefusalValue, &text)) {
    return std::nullopt;
  }
  return ProductConfig::ToInt32(text);
}

bool TooManyRefusals(const std::wstring& softwareName) {
  const std::optional<int32_t> count = ReadRefusalCount(softwareName);
  return count.has_value() && *count > 3;
}

bool AddRefusal(const std::wstring& softwareName) {
  const std::optional<int32_t> count = ReadRefusalCount(softwareName);
  // A missing, zero or negative count restarts at 1; otherwise one is added, capped at 9. Example:
  // "3" becomes "4", which TooManyRefusals then reports; "9" stays "9".
  int32_t next = !count.has_value() || *count < 1 ? 1 : *count + 1;
  next = std::min(next, kHighestStoredCount);
  return platform::RegSetString(platform::HKEY_LOCAL_MACHINE, kUninstallKey + softwareName,
                                kRefusalValue, std::wstring(1, static_cast<wchar_t>(L'0' + next)));
}

std::wstring ChooseAddress(const std::vector<std::wstring>& addresses,
                           const std::wstring& softwareName) {
  LOG(INFO) << " isForbidCDN: " << (TooManyRefusals(softwareName) ? 1 : 0);
  for (const std::wstring& address : addresses) {
    if (!ProductConfig::IsCdnOrServiceUrl(address)) {
      LOG(INFO) << " UrlUsed: " << RedactedUrl(address);
      return address;
    }
  }
  LOG(INFO) << " checkRemotePath fail: " << -1;
  return std::wstring();
}

std::wstring CheckWindows78Link(const std::wstring& address, float versionNumber,
                                const ProductConfig& productConfig) {
  // Any other address, or any system at version 10 or later, comes back unchanged without a
  // request.
  if (versionNumber >= 10.0f || address.find(L"_vkwin.exe") == std::wstring::npos) return address;
  std::string headers;
  long status = 0;
  const CURLcode result = CLibcurlTool().httpGet(platform::ToUtf8(address), &headers, &status);
  LOG(INFO) << " Curl check win78 link, http code is " << status << ", curl code is "
            << static_cast<int>(result);
  // status starts at 0, so a request that reports no HTTP code keeps the address; Download_url is
  // then tried before Extra_download_url.
  if (status != 404) return address;
  for (const wchar_t* key : {L"Download_url", L"Extra_download_url"}) {
    // A missing label is no address to fall back on.
    const std::wstring replacement = productConfig.Text(key);
    if (!replacement.empty() && !ProductConfig::IsCdnOrServiceUrl(replacement)) {
      LOG(INFO) << " UrlUsed change to: " << RedactedUrl(replacement);
      return replacement;
    }
  }
  return address;
}

}  // namespace download_source
