/*
 * Answers drive questions on a mount-table system: which root holds a path, which drives are
 * fixed, their free space, their bus type and whether they are solid state. It can also move a
 * path to the fixed drive with the most free space. A mount counts as fixed when it is a writable
 * /dev/ mount of a real file system, its resolved sysfs folder holds no "/usb", and its disk
 * reports removable as "0". An environment variable, when set, replaces detection with a
 * colon-separated list of roots, each optionally ending in "=bytes" to give its free space. Device
 * questions go from mount entry to /dev node to resolved sysfs folder, whose path text decides the
 * answer.
 */
#include "platform/Drives.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <sstream>
#include <utility>

#include "platform/Encoding.h"
#include "platform/MachineFiles.h"
#include "platform/Paths.h"

namespace platform {
namespace {

using machine_files::MountEntry;

// An empty path becomes "/".
std::string WithTrailingSlash(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

// Kernel, in-memory, image, network and FUSE types never count as fixed; any "fuse." subtype
// matches by its prefix.
bool IsPseudoOrNetworkFileSystem(const std::string& type) {
  static const char* const kTypes[] = {
      "proc",     "sysfs",       "tmpfs",    "devtmpfs", "devpts", "ramfs",      "overlay",
      "aufs",     "squashfs",    "iso9660",  "udf",      "cgroup", "cgroup2",    "debugfs",
      "tracefs",  "securityfs",  "configfs", "pstore",   "bpf",    "mqueue",     "hugetlbfs",
      "autofs",   "binfmt_misc", "efivarfs", "fusectl",  "nsfs",   "rpc_pipefs", "nfs",
      "nfs4",     "cifs",        "smb3",     "smbfs",    "9p",     "ceph",       "glusterfs",
      "virtiofs", "afs",         "fuse",     "fuseblk",  "sshfs"};
  if (type.compare(0, 5, "fuse.") == 0) return true;
  for (const char* known : kTypes)
    if (type == known) return true;
  return false;
}

// Items are compared whole, so "ro" does not match inside "errors=remount-ro".
bool HasOption(const std::string& options, const std::string& option) {
  std::istringstream list(options);
  std::string item;
  while (std::getline(list, item, ','))
    if (item == option) return true;
  return false;
}

std::string ResolvePath(const std::string& path) {
  char resolved[PATH_MAX];
  // realpath follows links; a path that cannot be resolved gives an empty string.
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The resolved /sys/devices/... folder of a mount's block device.
std::string BlockDeviceFolder(const MountEntry& mount, const std::string& sysfs) {
  // A source that cannot be resolved is used as written. The name is its last part, so "/dev/sda1"
  // gives "sda1".
  std::string device = ResolvePath(mount.source);
  if (device.empty()) device = mount.source;
  const std::string name = device.substr(device.rfind('/') + 1);
  std::string folder = name.empty() ? std::string() : ResolvePath(sysfs + "/class/block/" + name);
  // When the name gives no folder, the mount's major:minor number is tried instead.
  if (folder.empty()) folder = ResolvePath(sysfs + "/dev/block/" + mount.majorMinor);
  return folder;
}

bool IsFixedDrive(const MountEntry& mount, const std::string& sysfs) {
  if (IsPseudoOrNetworkFileSystem(mount.fsType) || mount.source.compare(0, 5, "/dev/") != 0)
    return false;
  if (HasOption(mount.options, "ro")) return false;
  if (!IsDirectory(FromUtf8(mount.mountPoint))) return false;  // a bind-mounted file
  const std::string folder = BlockDeviceFolder(mount, sysfs);
  // "/usb" anywhere in the resolved device path excludes the drive, even one that reports itself
  // as not removable.
  if (folder.empty() || folder.find("/usb") != std::string::npos) return false;
  // A partition folder has a partition file, and its disk is the parent folder that holds
  // removable: ".../sda/sda1" gives ".../sda".
  const bool isPartition = !machine_files::ReadTrimmedFirstLine(folder + "/partition").empty();
  const std::string disk = isPartition ? folder.substr(0, folder.rfind('/')) : folder;
  // Only an explicit "0" counts; a missing file gives false.
  return machine_files::ReadTrimmedFirstLine(disk + "/removable") == "0";
}

struct ForcedDrive {
  std::string root;  // ends in "/"
  bool hasFreeBytes = false;
  uint64_t freeBytes = 0;
};

std::vector<ForcedDrive> ForcedDriveList(bool* forced) {
  std::vector<ForcedDrive> drives;
  const char* value = std::getenv("VORNIK_FIXED_DRIVES");
  *forced = value != nullptr;
  if (!value) return drives;
  std::istringstream list(value);
  std::string item;
  while (std::getline(list, item, ':')) {
    ForcedDrive drive;
    // Only the last "=" splits, so "/mnt/d=1000" gives root "/mnt/d/" with 1000 bytes free. If the
    // part after it is not all digits, the whole item stays the root.
    const size_t equals = item.rfind('=');
    if (equals != std::string::npos) {
      const std::string digits = item.substr(equals + 1);
      char* end = nullptr;
      const unsigned long long bytes = std::strtoull(digits.c_str(), &end, 10);
      if (!digits.empty() && end != nullptr && *end == '\0') {
        drive.hasFreeBytes = true;
        drive.freeBytes = bytes;
        item.resize(equals);
      }
    }
    // Empty items, as between "::", are skipped.
    if (item.empty()) continue;
    drive.root = WithTrailingSlash(item);
    drives.push_back(drive);
  }
  return drives;
}

std::vector<std::string> ForcedFixedDrives(bool* forced) {
  std::vector<std::string> roots;
  for (const ForcedDrive& drive : ForcedDriveList(forced)) roots.push_back(drive.root);
  return roots;
}

// root carries no trailing slash except "/". A match needs a '/' boundary, so "/mnt/data" is not
// under "/mnt/d"; "/" matches any absolute path.
bool IsUnderRoot(const std::string& path, const std::string& root) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

// path without its root: "/mnt/d/x" under "/mnt/d/" is "x"; "/mnt/d" is "".
std::wstring PathBelowRoot(const std::wstring& path, const std::wstring& root) {
  if (path.compare(0, root.size(), root) == 0) return path.substr(root.size());
  if (path + L"/" == root) return std::wstring();
  return path;  // a relative path: nothing to cut
}

// The block-device mount that holds path: the longest mount point above it
// whose source is a /dev/ node. False when there is none.
bool DeviceMountOf(const std::string& path, MountEntry* found) {
  bool any = false;
  for (const MountEntry& mount : machine_files::ReadMountTable()) {
    if (mount.source.compare(0, 5, "/dev/") != 0 || !IsUnderRoot(path, mount.mountPoint)) continue;
    // The longest mount point wins; with equal lengths, the earlier table entry stays.
    if (!any || mount.mountPoint.size() > found->mountPoint.size()) *found = mount;
    any = true;
  }
  return any;
}

// The resolved sysfs folder of the device holding path; empty when unknown.
std::string DeviceFolderOf(const std::wstring& path) {
  const std::string text = ToUtf8(path);
  MountEntry mount;
  // A relative or empty path gives an empty folder, which reads as an unknown device.
  if (text.empty() || text[0] != '/' || !DeviceMountOf(text, &mount)) return std::string();
  return BlockDeviceFolder(mount, machine_files::SysfsRoot());
}

}  // namespace

// The candidates are every mount point, of any type, plus the forced roots without their slash.
// The longest one holding the path wins, with "/" as the fallback. The path is not resolved, so
// "/mnt/d/x" gives "/mnt/d/" even when a link there leads elsewhere.
std::wstring GetDriveRoot(const std::wstring& path) {
  const std::string text = ToUtf8(path);
  std::vector<std::string> candidates;
  for (const MountEntry& mount : machine_files::ReadMountTable())
    candidates.push_back(mount.mountPoint);
  bool forced = false;
  for (std::string root : ForcedFixedDrives(&forced)) {
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    candidates.push_back(root);
  }
  std::string best = "/";
  for (const std::string& candidate : candidates)
    if (IsUnderRoot(text, candidate) && candidate.size() > best.size()) best = candidate;
  return FromUtf8(WithTrailingSlash(best));
}

std::vector<std::wstring> GetFixedDriveRoots() {
  bool forced = false;
  std::vector<std::string> roots = ForcedFixedDrives(&forced);
  // A forced list replaces detection entirely.
  if (!forced) {
    const std::string sysfs = machine_files::SysfsRoot();
    for (const MountEntry& mount : machine_files::ReadMountTable())
      if (IsFixedDrive(mount, sysfs)) roots.push_back(WithTrailingSlash(mount.mountPoint));
  }
  std::vector<std::wstring> result;
  for (const std::string& root : roots) {
    const std::wstring wide = FromUtf8(root);
    bool seen = false;
    // Duplicates are dropped, keeping the first in order.
    for (const std::wstring& earlier : result) seen = seen || earlier == wide;
    if (!seen) result.push_back(wide);
  }
  return result;
}

bool GetFreeBytesForCaller(const std::wstring& path, uint64_t* freeBytes) {
  if (freeBytes == nullptr) return false;
  const std::string text = ToUtf8(path);
  bool forced = false;
  const ForcedDrive* holder = nullptr;
  const std::vector<ForcedDrive> drives = ForcedDriveList(&forced);
  for (const ForcedDrive& drive : drives) {
    std::string root = drive.root;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // The deepest forced root holding the path wins; comparing the roots with their slash keeps
    // the same order.
    if (IsUnderRoot(text, root) && (holder == nullptr || drive.root.size() > holder->root.size()))
      holder = &drive;
  }
  // A forced drive answers only for paths that exist, as the real query does.
  struct statvfs info {};
  if (statvfs(text.c_str(), &info) != 0) return false;
  if (holder != nullptr && holder->hasFreeBytes) {
    *freeBytes = holder->freeBytes;
    return true;
  }
  *freeBytes = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
  return true;
}

std::wstring MovePathToRoomiestDrive(const std::wstring& path) {
  const std::wstring ownRoot = GetDriveRoot(path);
  std::wstring bestRoot = ownRoot;
  // Starting at zero keeps the path's own root unless some fixed drive reports more than zero free
  // bytes; with equal amounts the first drive listed stays.
  uint64_t bestFree = 0;
  for (const std::wstring& root : GetFixedDriveRoots()) {
    uint64_t freeBytes = 0;
    if (GetDriveBusType(root) == kBusTypeUsb) continue;
    if (GetFreeBytesForCaller(root, &freeBytes) && freeBytes > bestFree) {
      bestRoot = root;
      bestFree = freeBytes;
    }
  }
  // "/home/u/app" with own root "/" and "/mnt/d/" as the roomiest drive gives "/mnt/d/home/u/app".
  return bestRoot + PathBelowRoot(path, ownRoot);
}

std::wstring ReplaceDriveRoot(const std::wstring& path, const std::wstring& root) {
  std::wstring newRoot = root;
  if (newRoot.empty() || newRoot.back() != L'/') newRoot += L'/';
  // The root "/mnt/e" with "/home/u/app" gives "/mnt/e/home/u/app".
  return newRoot + PathBelowRoot(path, GetDriveRoot(path));
}

int GetDriveBusType(const std::wstring& path) {
  const std::string folder = DeviceFolderOf(path);
  if (folder.empty()) return kBusTypeUnknown;
  // The markers are tried in order and the first hit wins, so a path holding both "/usb" and
  // "/ata" counts as USB.
  const std::pair<const char*, int> kBuses[] = {{"/usb", kBusTypeUsb},
                                                {"/nvme", kBusTypeNvme},
                                                {"/ata", kBusTypeSata},
                                                {"/mmc", kBusTypeMmc},
                                                {"/virtio", kBusTypeVirtual}};
  for (const auto& [marker, bus] : kBuses)
    if (folder.find(marker) != std::string::npos) return bus;
  // A resolved device with none of the markers counts as SCSI.
  return kBusTypeScsi;
}

bool IsDriveSolidState(const std::wstring& path) {
  const std::string folder = DeviceFolderOf(path);
  if (folder.empty()) return false;
  const bool isPartition = !machine_files::ReadTrimmedFirstLine(folder + "/partition").empty();
  const std::string disk = isPartition ? folder.substr(0, folder.rfind('/')) : folder;
  // Only "0" means solid state; a missing file or an unknown device gives false.
  return machine_files::ReadTrimmedFirstLine(disk + "/queue/rotational") == "0";
}

}  // namespace platform
