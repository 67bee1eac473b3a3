#include "Common/ProgramIcon.h"

#include <string>
#include <vector>

#include "Logging.h"
#include "uitoolkit/Backend.h"
#include "uitoolkit/ImageStore.h"

namespace {

// The sizes the build draws, as "icon/app_<size>.png" of the package.
constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

}  // namespace

void SetProgramIcon() {
  // The pictures are decoded by the display's backend.
  if (!ui::GetBackend().Initialize()) return;
  ui::ImageStore package;
  std::vector<ui::BitmapPtr> sizes;
  for (const int size : kIconSizes) {
    ui::BitmapPtr picture = package.Get(L"icon/app_" + std::to_wstring(size) + L".png");
    if (picture) sizes.push_back(std::move(picture));
  }
  if (sizes.empty()) {
    LOG(INFO) << " Program icon: no pictures in the package";
    return;
  }
  ui::GetBackend().SetProgramIcon(sizes);
}
