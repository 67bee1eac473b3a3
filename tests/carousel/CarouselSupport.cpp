/*
 * Installs the program's package and the picture decoder once per process and keeps the result,
 * and reads a package entry as a byte string.
 */
#include "CarouselSupport.h"

#include <vector>

#include "support/ProgramPackage.h"
#include "uitoolkit/ResourcePackage.h"
#include "uitoolkit/SkinPackage.h"
#include "uitoolkit/gtk/PixbufDecoder.h"

namespace carousel_test {

bool UseProgramPackage() {
  // The lambda runs only on the first call; a failed install is kept too, so later calls return
  // false without trying again.
  static const bool ready = [] {
    if (!testing_support::UseProgramPackage()) return false;
    ui::InstallPixbufDecoder();
    return true;
  }();
  return ready;
}

std::string PackageBytes(const std::wstring& entry) {
  std::vector<unsigned char> bytes;
  const ui::SkinPackage* package = ui::GetResourcePackage();
  // A missing package or entry gives an empty string, the same as an empty entry.
  if (package == nullptr || !package->ReadEntry(entry, &bytes)) return std::string();
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace carousel_test
