#include "CarouselSupport.h"

#include <vector>

#include "platform/Resource.h"
#include "uitoolkit/ResourcePackage.h"
#include "uitoolkit/SkinPackage.h"
#include "uitoolkit/gtk/PixbufDecoder.h"

namespace carousel_test {

bool UseProgramPackage() {
  static const bool ready = [] {
    platform::ResourceBytes bytes;
    if (!platform::LoadResourceBytes(L"ZIPRES", 138, &bytes)) return false;
    if (!ui::SetResourcePackage(bytes.data, bytes.size)) return false;
    ui::InstallPixbufDecoder();
    return true;
  }();
  return ready;
}

std::string PackageBytes(const std::wstring& entry) {
  std::vector<unsigned char> bytes;
  const ui::SkinPackage* package = ui::GetResourcePackage();
  if (package == nullptr || !package->ReadEntry(entry, &bytes)) return std::string();
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace carousel_test
