/*
 * Checks how the drive queries find the block device of the mount that holds a path, using a fake
 * machine rebuilt for each test in a temporary folder. SetUp lays out a sysfs tree with one disk
 * per bus and links each disk and partition under sys/class/block. It also makes the mount folders
 * and writes a mountinfo table that names those mounts and their source devices. The fixture
 * fields point the library's environment overrides at these files and unset the fixed-drive list.
 * Each test then queries paths below the mounts for bus type, solid state or a rewritten root.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "PlatformTestSupport.h"
#include "platform/Drives.h"
#include "platform/Paths.h"
#include "support/TestEnvironment.h"

using platform_test::ScopedEnv;
using platform_test::TempFolder;
using platform_test::Wide;
using testing_support::WriteFile;

namespace {

// A fake machine with one disk per bus: mount points under <temp>/mnt, their
// devices in a sysfs under <temp>/sys, tied together by a mountinfo file.
class DriveDevicesTest : public ::testing::Test {
 protected:
  // The device paths carry the parent chain (ata, nvme, usb, virtio, and a platform host with no
  // PCI parent) that the expected bus types follow. By their rotational values, sda spins, while
  // sdb, nvme0n1 and sdc are solid state. vda spins and has no partition, and sdd has no
  // rotational file at all.
  void SetUp() override {
    const std::string pci = "/sys/devices/pci0000:00";
    AddDisk("sda", pci + "/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda", "1", "sda1");
    AddDisk("sdb", pci + "/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0/block/sdb", "0", "sdb1");
    AddDisk("nvme0n1", pci + "/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1", "0", "nvme0n1p1");
    AddDisk("sdc", pci + "/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0/block/sdc", "0",
            "sdc1");
    AddDisk("vda", pci + "/0000:00:04.0/virtio2/block/vda", "1", "");
    AddDisk("sdd", "/sys/devices/platform/host9/target9:0:0/9:0:0:0/block/sdd", "", "sdd1");
    // The mount points must exist on disk; ssd/inner is nested to test a mount inside another
    // mount.
    for (const char* folder : {"hdd", "ssd", "nvme", "usb", "vd", "scsi", "tmp", "ssd/inner"})
      platform::CreateDirectories(Wide(Mnt(folder)));
    const std::string m = temp_.Path() + "/mnt/";
    // Each line follows the mountinfo layout: ids, device number, root, mount point and options,
    // then a lone "-", the file system type and the source. tmpfs and proc name no /dev source, so
    // paths below them map to no disk.
    WriteFile(temp_ / "mountinfo", "1 0 8:1 / " + m + "hdd rw - ext4 /dev/sda1 rw\n" +
                                       "2 0 8:17 / " + m + "ssd rw - ext4 /dev/sdb1 rw\n" +
                                       "3 0 259:1 / " + m + "nvme rw - ext4 /dev/nvme0n1p1 rw\n" +
                                       "4 0 8:33 / " + m + "usb rw - vfat /dev/sdc1 rw\n" +
                                       "5 0 252:0 / " + m + "vd rw - ext4 /dev/vda rw\n" +
                                       "6 0 8:49 / " + m + "scsi rw - ext4 /dev/sdd1 rw\n" +
                                       "7 0 0:42 / " + m + "tmp rw - tmpfs tmpfs rw\n" +
                                       "8 0 0:5 / " + m + "ssd/inner rw - proc proc rw\n");
  }

  std::string Mnt(const std::string& name) const { return temp_.Path() + "/mnt/" + name; }

  // rotational "" leaves the file out.
  void AddDisk(const std::string& name, const std::string& devicePath,
               const std::string& rotational, const std::string& partition) {
    // The device folder sits under the temp folder at the kernel's own path, so a leading /sys
    // becomes <temp>/sys, the root the fixture points the sysfs override at.
    const std::string disk = temp_.Path() + devicePath;
    platform::CreateDirectories(Wide(disk + "/queue"));
    platform::CreateDirectories(Wide(temp_ / "sys/class/block"));
    // removable is 0 for every disk, the USB one included, so the expected USB bus type cannot
    // come from this flag.
    WriteFile(disk + "/removable", "0\n");
    if (!rotational.empty()) WriteFile(disk + "/queue/rotational", rotational + "\n");
    // As in the kernel's sys/class/block, the entry is a link to the device folder, so resolving
    // it yields the full parent chain.
    EXPECT_EQ(symlink(disk.c_str(), (temp_ / ("sys/class/block/" + name)).c_str()), 0);
    if (partition.empty()) return;
    // A partition is a subfolder of its disk with a partition file, as in sysfs, so its disk is
    // its parent folder.
    const std::string folder = disk + "/" + partition;
    platform::CreateDirectories(Wide(folder));
    WriteFile(folder + "/partition", "1\n");
    EXPECT_EQ(symlink(folder.c_str(), (temp_ / ("sys/class/block/" + partition)).c_str()), 0);
  }

  // Declared before the ScopedEnv members because they are built from its path; members are
  // destroyed in reverse, so the variables are restored before the folder goes.
  TempFolder temp_;
  ScopedEnv mountInfo_{"VORNIK_MOUNTINFO", temp_ / "mountinfo"};
  ScopedEnv sysfs_{"VORNIK_SYSFS_ROOT", temp_ / "sys"};
  ScopedEnv fixed_{"VORNIK_FIXED_DRIVES", std::nullopt};
};

}  // namespace

TEST_F(DriveDevicesTest, BusTypeAndSolidStateComeFromTheDeviceHoldingThePath) {
  struct Case {
    std::string path;
    int busType;
    bool solidState;
  };
  // Paths below a mount need not exist ("Program Files", a/b, x). /elsewhere lies under no fake
  // mount, and relative or empty paths match none.
  const Case cases[] = {
      {Mnt("hdd/Program Files"), platform::kBusTypeSata, false},
      {Mnt("ssd"), platform::kBusTypeSata, true},
      {Mnt("nvme/a/b"), platform::kBusTypeNvme, true},
      {Mnt("usb/x"), platform::kBusTypeUsb, true},
      {Mnt("vd"), platform::kBusTypeVirtual, false},  // a whole disk without partitions
      {Mnt("scsi"), platform::kBusTypeScsi, false},   // no rotational file: not known as SSD
      {Mnt("tmp/x"), platform::kBusTypeUnknown, false},
      // A pseudo file system inside an SSD's mount: the SSD holds nothing below it,
      // but the device mount above it is still the SSD.
      {Mnt("ssd/inner"), platform::kBusTypeSata, true},
      {"/elsewhere", platform::kBusTypeUnknown, false},
      {"relative/ssd", platform::kBusTypeUnknown, false},
      {"", platform::kBusTypeUnknown, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::GetDriveBusType(Wide(c.path)), c.busType) << c.path;
    EXPECT_EQ(platform::IsDriveSolidState(Wide(c.path)), c.solidState) << c.path;
  }
}

// A mount table file that does not exist makes every query fall back to unknown and not solid
// state, with no failure.
TEST_F(DriveDevicesTest, WithoutAMountTableNothingIsKnown) {
  ScopedEnv mountInfo("VORNIK_MOUNTINFO", temp_ / "missing");
  EXPECT_EQ(platform::GetDriveBusType(Wide(Mnt("ssd"))), platform::kBusTypeUnknown);
  EXPECT_FALSE(platform::IsDriveSolidState(Wide(Mnt("ssd"))));
}

// The list holds mount=size pairs joined by ':'. usb has the most room (9000) but is skipped, so
// ssd (500) beats hdd (100), and the part below hdd moves over unchanged.
TEST_F(DriveDevicesTest, TheRoomiestDriveIsNeverAUsbDrive) {
  ScopedEnv fixed("VORNIK_FIXED_DRIVES",
                  Mnt("hdd") + "=100:" + Mnt("usb") + "=9000:" + Mnt("ssd") + "=500");
  EXPECT_EQ(platform::MovePathToRoomiestDrive(Wide(Mnt("hdd/Apps/Vornik"))),
            Wide(Mnt("ssd/Apps/Vornik")));
}

// The new root's trailing slash is not doubled, and a path equal to its mount becomes the new root
// as given.
TEST_F(DriveDevicesTest, ReplaceDriveRootKeepsThePathBelowTheDrive) {
  EXPECT_EQ(platform::ReplaceDriveRoot(Wide(Mnt("hdd/a b/c")), Wide(Mnt("nvme"))),
            Wide(Mnt("nvme/a b/c")));
  EXPECT_EQ(platform::ReplaceDriveRoot(Wide(Mnt("hdd/a")), Wide(Mnt("nvme/"))),
            Wide(Mnt("nvme/a")));
  EXPECT_EQ(platform::ReplaceDriveRoot(Wide(Mnt("hdd")), Wide(Mnt("nvme/"))), Wide(Mnt("nvme/")));
  // Nothing holds the path but "/": the whole path moves below the new root.
  EXPECT_EQ(platform::ReplaceDriveRoot(L"/opt/Vornik", Wide(Mnt("ssd/"))),
            Wide(Mnt("ssd/opt/Vornik")));
}
