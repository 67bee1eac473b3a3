// The drive utilities of the pre-install checks, over the platform's drives.
#include "FuntionImpl.h"
#include "platform/Drives.h"

namespace FuntionImpl {

namespace {

// A valid drive name is non-empty and starts with "/", so empty and relative names never reach the
// platform queries.
bool IsDriveName(const std::wstring& drive) { return !drive.empty() && drive[0] == L'/'; }

}  // namespace

int GetDriveBusType(const std::wstring& drive) {
  // Invalid names answer the unknown bus type without querying the platform.
  return IsDriveName(drive) ? platform::GetDriveBusType(drive) : platform::kBusTypeUnknown;
}

bool IsSolidStateDrive(const std::wstring& drive) {
  return IsDriveName(drive) && platform::IsDriveSolidState(drive);
}

std::vector<std::wstring> GetSolidStateDriveRoots() {
  std::vector<std::wstring> roots;
  // The bus type is checked first, and && skips the solid-state query for USB drives; the
  // platform's order of fixed drives is kept.
  for (const std::wstring& root : platform::GetFixedDriveRoots())
    if (GetDriveBusType(root) != platform::kBusTypeUsb && IsSolidStateDrive(root))
      roots.push_back(root);
  return roots;
}

std::wstring MoveToRoomiestDrive(const std::wstring& path) {
  // Passes the path straight to the platform, which chooses the drive and rewrites the root.
  return platform::MovePathToRoomiestDrive(path);
}

}  // namespace FuntionImpl
