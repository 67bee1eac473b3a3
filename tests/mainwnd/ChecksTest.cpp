// The pre-install checks of the main window: the running product, room on the
// download and install drives with the SSD offer and the move to the roomiest
// drive, the folder's creation, folders pending a restart, the final folder,
// and the sibling service. The drives are folders of the test with injected
// free bytes, their devices a fake sysfs; dialogs are answered by a hook, so
// nothing here needs a display.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/install_ui_mainwnd.h"
#include "DeploymentValues.h"
#include "FuntionImpl.h"
#include "SingleUserLog.h"
#include "platform/Drives.h"
#include "platform/Encoding.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "support/FreshEventLogger.h"
#include "support/LogRecorder.h"
#include "support/ProgramPackage.h"
#include "support/RecordingWebLog.h"
#include "support/TestEnvironment.h"
#include "DownloadServer.h"
#include "TestCertificates.h"
#include "uitoolkit/TabLayout.h"

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

// The registry key under HKEY_LOCAL_MACHINE whose PendingFileRenameOperations value
// AFolderPendingARestartGetsANumber fills before each case.
const wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";

// One message box as the test hook saw it: its kind and its text. With equality defined, whole
// vectors of dialogs can be compared in one EXPECT_EQ.
struct Dialog {
  EnumMsgType kind;
  std::wstring text;
  bool operator==(const Dialog& other) const { return kind == other.kind && text == other.text; }
};

// Lets gtest print a Dialog when an expectation fails; the wide text is converted to UTF-8 first.
std::ostream& operator<<(std::ostream& out, const Dialog& dialog) {
  return out << dialog.kind << ":" << platform::ToUtf8(dialog.text);
}

// Four drives: c a mechanical SATA disk (the download drive), d a SATA SSD,
// e an NVMe SSD, f an SSD on USB.
class ChecksTest : public ::testing::Test {
 protected:
  // The order matters. HOME and the module path come first so the program package can be found.
  // The fake machine must exist before the drives get their free bytes and before the logger
  // resolves its work folder. The assertion pins that work folder to drive c, which every test
  // treats as the download drive. FromServer runs last because it writes into the window.
  void SetUp() override {
    env_.SetEnv("HOME", env_.Root() + "/home");
    platform::SetModuleFilePathForTesting(platform::FromUtf8(env_.Root() + "/program/setup.exe"));
    ASSERT_TRUE(testing_support::UseProgramPackage());
    MakeMachine();
    SetDrives(kPlenty, 0, 0, 0);
    CSingleUserLog* log = testing_support::UseFreshEventLogger(&report_);
    ASSERT_EQ(platform::GetDriveRoot(log->GetWorkFolder()), Root("c"));
    MakeWindow();
    FromServer(0);
  }

  // The old window is destroyed before the new one is made, so only one window is ever alive. Each
  // dialog is recorded and answered with answer_. The SSD offer starts switched off. If a
  // configuration thread was started, the wait gives it 30000 before the test fails, so no fetch
  // can later overwrite what FromServer sets.
  void MakeWindow() {
    window_.reset();
    window_ = std::make_unique<InstallUIMainWnd>();
    // Without a display the controls are built all the same.
    window_->Create(nullptr, L"Vornik Lumaclear", ui::kStylePopup, 0, 0, 0, 650, 560);
    window_->SetMessageBoxForTesting([this](EnumMsgType kind, const std::wstring& text) {
      dialogs_.push_back({kind, text});
      return answer_;
    });
    window_->SetSuggestSSDForTesting(0);
    // A window that opened (on a display) fetches the configuration at once;
    // the tests set the configuration themselves once that fetch has ended.
    platform::ThreadHandle& fetch = window_->ThreadSlot(InstallUIMainWnd::kConfigThreadSlot);
    if (fetch.IsSet()) {
      ASSERT_TRUE(fetch.Wait(30000));
    }
  }

  // Detaches report_ from the singleton log and resets that log, so the next test's logger does
  // not point at this fixture's recorder.
  void TearDown() override {
    window_.reset();
    platform::SetModuleFilePathForTesting(std::wstring());
    CSingleUserLog::GetInstance()->SetReportObjForTesting(nullptr);
    CSingleUserLog::GetInstance()->ResetForTesting();
  }

  // 10^12 bytes, far above any package size used here, so a drive given kPlenty never runs short.
  static constexpr uint64_t kPlenty = 1000000000000ull;

  std::string Drive(const std::string& name) const { return env_.Root() + "/drives/" + name; }
  // The trailing slash matches the form GetDriveRoot returns, as the comparison in SetUp requires.
  std::wstring Root(const std::string& name) const { return platform::FromUtf8(Drive(name) + "/"); }
  std::wstring Folder(const std::string& drive, const std::string& below) const {
    return platform::FromUtf8(Drive(drive) + "/" + below);
  }

  // Builds a fake sysfs and a mountinfo file. Each disk gets removable 0, a rotational flag (1
  // only for c), a partition directory with a partition file, and a /sys/class/block link to that
  // partition. Each disk also gets a mountinfo line mounting the partition on its drive folder;
  // for c the line reads "1 0 8:1 / <root>/drives/c rw - ext4 /dev/sda1 rw". The device paths
  // place e under nvme and f under usb1, which is where the bus types come from.
  void MakeMachine() {
    const std::string sys = env_.Root() + "/sys";
    const std::string pci = sys + "/devices/pci0000:00";
    struct Disk {
      const char* name;
      std::string device;
      const char* rotational;
      const char* drive;
      const char* majorMinor;
    };
    const Disk disks[] = {
        {"sda", pci + "/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda", "1", "c", "8:1"},
        {"sdb", pci + "/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0/block/sdb", "0", "d", "8:17"},
        {"nvme0n1", pci + "/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1", "0", "e", "259:1"},
        {"sdc", pci + "/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0/block/sdc", "0",
         "f", "8:33"},
    };
    std::string mountInfo;
    int id = 1;
    for (const Disk& disk : disks) {
      // NVMe partitions take a "p": nvme0n1 gives nvme0n1p1, while sda gives sda1.
      const std::string partition = std::string(disk.name) + (disk.name[0] == 'n' ? "p1" : "1");
      WriteFile(disk.device + "/removable", "0\n");
      WriteFile(disk.device + "/queue/rotational", std::string(disk.rotational) + "\n");
      WriteFile(disk.device + "/" + partition + "/partition", "1\n");
      std::filesystem::create_directories(sys + "/class/block");
      std::filesystem::create_directory_symlink(disk.device + "/" + partition,
                                                sys + "/class/block/" + partition);
      std::filesystem::create_directories(Drive(disk.drive));
      mountInfo += std::to_string(id++) + " 0 " + disk.majorMinor + " / " + Drive(disk.drive) +
                   " rw - ext4 /dev/" + partition + " rw\n";
    }
    WriteFile(env_.Root() + "/mountinfo", mountInfo);
    env_.SetEnv("VORNIK_MOUNTINFO", env_.Root() + "/mountinfo");
    env_.SetEnv("VORNIK_SYSFS_ROOT", sys);
  }

  // Free bytes per drive folder as "path=bytes" entries joined by ':'. For example, SetDrives(10,
  // 20, 30, 40) gives ".../drives/c=10:.../drives/d=20:.../drives/e=30:.../drives/f=40".
  void SetDrives(uint64_t c, uint64_t d, uint64_t e, uint64_t f) {
    env_.SetEnv("VORNIK_FIXED_DRIVES", Drive("c") + "=" + std::to_string(c) + ":" + Drive("d") +
                                           "=" + std::to_string(d) + ":" + Drive("e") + "=" +
                                           std::to_string(e) + ":" + Drive("f") + "=" +
                                           std::to_string(f));
  }

  // The download configuration as the server's reply leaves it.
  void FromServer(int64_t size, const std::wstring& name = L"Vornik Lumaclear") {
    // A server source is what turns the space check and the SSD offer on;
    // NoSsdOfferWithoutAFolderOrWithoutAServerConfiguration shows an embedded source skipping
    // both. A size of 0 needs no room. The default name equals the product name, so the final
    // folder gains that name only once.
    CConfigure& c = window_->Configure();
    c.source = CConfigure::kSourceServer;
    c.state = CConfigure::kStateLoaded;
    c.Filesize = size;
    c.Software_name = name;
  }

  // Returns "<missing>" when the edit control is absent, so the comparison fails instead of
  // dereferencing null.
  std::wstring EditText() const {
    const ui::Control* edit = window_->FindControl(L"install_file_path_edit");
    return edit != nullptr ? edit->GetText() : L"<missing>";
  }

  // Starts a new case: what the report held before is left out of Labels and
  // HasEvent below.
  void NewCase() {
    // Later Labels and HasEvent calls scan only from this index, so events from earlier cases or
    // from SetUp are ignored.
    mark_ = report_.Events().size();
    dialogs_.clear();
  }
  // Works on a copy of the recorded events and keeps each label whose category and action both
  // match, in recording order.
  std::vector<std::string> Labels(const std::string& category, const std::string& action) const {
    std::vector<std::string> labels;
    const std::vector<testing_support::RecordedEvent> events = report_.Events();
    for (size_t i = mark_; i < events.size(); ++i)
      if (events[i].category == category && events[i].action == action)
        labels.push_back(events[i].label);
    return labels;
  }
  bool HasEvent(const std::string& category, const std::string& action,
                const std::string& label) const {
    for (const std::string& seen : Labels(category, action))
      if (seen == label) return true;
    return false;
  }

  // Returns -99 when the control is missing or is not a TabLayout, a value no real tab index
  // takes.
  int Tab(const wchar_t* name) const {
    const auto* tabs = dynamic_cast<const ui::TabLayout*>(window_->FindControl(name));
    return tabs != nullptr ? tabs->GetCurSel() : -99;
  }

  testing_support::TestEnvironment env_;
  testing_support::RecordingWebLog report_;
  testing_support::LogRecorder log_;
  std::unique_ptr<InstallUIMainWnd> window_;
  std::vector<Dialog> dialogs_;
  // The hook's reply to every dialog. In the SSD cases 1 accepts the offer, while 2 and -1 leave
  // the folder where it was.
  int answer_ = 1;
  // The index into report_'s events where the current case begins; it is set by NewCase.
  size_t mark_ = 0;
};

// The single dialog a failed space check shows; its text is empty.
std::vector<Dialog> NoSpaceDialog() { return {{MsgNoEnoughSpace, L""}}; }

}  // namespace

// ---- Room on the drives ---------------------------------------------------------------

TEST_F(ChecksTest, EnoughFreeSpaceComparesEachDriveWithItsShareOfThePackage) {
  // The rules the cases trace are these. The download drive needs strictly more than the size. An
  // install drive other than the download drive needs more than twice the size. The same drive
  // needs more than three times. For example, size 100 with 300 free on c gives 300 ≤ 300, so the
  // result is -2 and 300 is reported. The last case checks that 3 × INT64_MAX is not computed in a
  // way that wraps and lets 2^63 pass.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    const char* what;
    int64_t size;
    uint64_t c;  // the download drive
    uint64_t d;
    const char* installDrive;
    int expected;
    uint64_t reported;  // the free bytes handed back on -1 and -2
  };
  const Case cases[] = {
      {"size 0 needs nothing", 0, 0, 0, "d", 1, 0},
      {"a negative size needs nothing", -5, 0, 0, "c", 1, 0},
      {"exactly the size free is too small", 100, 100, kPlenty, "d", -1, 100},
      {"one byte more is enough to download", 100, 101, 201, "d", 1, 0},
      {"other drive: twice the size is too small", 100, kPlenty, 200, "d", -2, 200},
      {"same drive: three times the size is too small", 100, 300, kPlenty, "c", -2, 300},
      {"same drive: one byte over three times", 100, 301, 0, "c", 1, 0},
      {"three times the largest size does not wrap around", kMax, uint64_t{1} << 63, 0, "c", -2,
       uint64_t{1} << 63},
  };
  for (const Case& c : cases) {
    // Drives e and f get plenty; only c and the chosen install drive matter here.
    SetDrives(c.c, c.d, kPlenty, kPlenty);
    window_->SetInstallFolder(Folder(c.installDrive, "Apps/Vornik"));
    uint64_t reported = 0;
    EXPECT_EQ(window_->EnoughFreeSpace(true, c.size, &reported), c.expected) << c.what;
    EXPECT_EQ(reported, c.reported) << c.what;
  }
  // Only the download drive's shortage is reported by the check itself.
  EXPECT_EQ(Labels("Other", "NoEnoughSpace"), std::vector<std::string>{"download_100"});
  // The FlowError label shows up once across all the cases.
  EXPECT_EQ(Labels("Other", "FlowError"), std::vector<std::string>{"DL008"});
}

TEST_F(ChecksTest, AFailingQueryCountsAsRoom) {
  // The install folder is relative: there is no drive to ask.
  window_->SetInstallFolder(L"relative/Vornik");
  SetDrives(kPlenty, 0, 0, 0);
  // A null pointer for the reported bytes is accepted, and the result is 1 even though every drive
  // but c has 0 bytes free.
  EXPECT_EQ(window_->EnoughFreeSpace(false, 100, nullptr), 1);
}

// With the folder on d and size 100, d's 150 is not above 200. The folder is then moved to the
// roomiest drive that is not on USB. Case one moves to e (400 > 200) and passes. Case two moves to
// c (250), which must hold both copies, and 250 ≤ 300 fails; the label carries c's free bytes.
TEST_F(ChecksTest, TheInstallDriveMovesToTheRoomiestDriveBeforeGivingUp) {
  struct Case {
    const char* what;
    uint64_t c, d, e, f;
    bool passes;
    std::wstring folderAfter;
    std::vector<std::string> installLabels;
  };
  const Case cases[] = {
      {"the roomiest drive has room", 350, 150, 400, kPlenty, true, Folder("e", "Apps/Vornik"), {}},
      // f is roomier still but on USB; c is the download drive and needs 3 × 100.
      {"still short after the move",
       250,
       150,
       200,
       kPlenty,
       false,
       Folder("c", "Apps/Vornik"),
       {"install_250"}},
  };
  for (const Case& c : cases) {
    NewCase();
    SetDrives(c.c, c.d, c.e, c.f);
    FromServer(100);
    window_->SetInstallFolder(Folder("d", "Apps/Vornik"));
    EXPECT_EQ(window_->IsCorrectInstallPath(), c.passes) << c.what;
    // The move shows both in the edit control and in the folder the window keeps.
    EXPECT_EQ(EditText(), c.folderAfter) << c.what;
    EXPECT_EQ(window_->InstallFolderText(), c.folderAfter) << c.what;
    EXPECT_EQ(Labels("Other", "NoEnoughSpace"), c.installLabels) << c.what;
    if (c.passes) {
      EXPECT_TRUE(dialogs_.empty()) << c.what;
    } else {
      EXPECT_EQ(dialogs_, NoSpaceDialog()) << c.what;
      EXPECT_EQ(Labels("Other", "FlowError"), std::vector<std::string>{"DL008"}) << c.what;
    }
  }
}

// 100 free on c for a 100-byte package is not strictly more, so the check stops. It stops before
// the folder on d is made and before the main tab turns to the running page.
TEST_F(ChecksTest, AShortDownloadDriveStopsWithTheSpaceDialog) {
  SetDrives(100, kPlenty, kPlenty, kPlenty);
  FromServer(100);
  window_->SetInstallFolder(Folder("d", "Apps/Vornik"));
  EXPECT_FALSE(window_->IsCorrectInstallPath());
  EXPECT_EQ(dialogs_, NoSpaceDialog());
  EXPECT_EQ(Labels("Other", "NoEnoughSpace"), std::vector<std::string>{"download_100"});
  EXPECT_FALSE(std::filesystem::exists(Drive("d") + "/Apps"));
  EXPECT_NE(Tab(L"main_tablayout"), 1);
}

// The configuration fetch that starts with the window has the server's
// configuration ready for the first Install: its space check already uses the
// server's size, before anything is downloaded.
TEST_F(ChecksTest, TheEarlyFetchReadiesTheServersConfigurationForTheFirstInstall) {
  // Skipped without a display, since only an opened window starts the early fetch. The local
  // server answers with a Filesize of 100000. services.conf points every update host at that
  // server, and ReloadForTesting rereads it. Drive c gets 1000 bytes, far short of 100000, so the
  // first Install must stop on space.
  if (!window_->IsWindow()) GTEST_SKIP() << "the window opens only on a display";
  localserver::TestCertificates certificates;
  ASSERT_TRUE(localserver::MakeTestCertificates(env_.Root() + "/tls", &certificates));
  localserver::DownloadServer server(certificates.server);
  ASSERT_TRUE(server.Start());
  server.SetConfigurationReply(
      200, "<Downloader><Software_name>Vornik Lumaclear</Software_name><Software_version>"
           "2.0.0.1</Software_version><Download_url>" +
               server.Url("/files/lumaclear_setup.exe") +
               "</Download_url><Filesize>100000</Filesize><Process_name>LumaclearApp.exe"
               "</Process_name></Downloader>");
  std::string host = server.Url("");
  if (host.back() == '/') host.pop_back();
  WriteFile(env_.Root() + "/services.conf", "update=" + host + "\nupdate_cn=" + host +
                                                "\nupdate_test=" + host +
                                                "\nca_file=" + certificates.caCertificatePem + "\n");
  deployment::ReloadForTesting();
  SetDrives(1000, kPlenty, kPlenty, kPlenty);
  // The first window's fetch found no server; this one's first try does.
  const size_t before = Labels("Other", "AsyncGetCbsTime").size();
  // A second window starts a second fetch. This one reaches the server, so exactly one more
  // AsyncGetCbsTime event is recorded.
  MakeWindow();
  EXPECT_EQ(Labels("Other", "AsyncGetCbsTime").size(), before + 1);
  EXPECT_EQ(window_->Configure().Filesize, 100000);

  window_->SetInstallFolder(Folder("d", "Apps/Vornik"));
  EXPECT_FALSE(window_->IsCorrectInstallPath());
  EXPECT_EQ(dialogs_, NoSpaceDialog());
  EXPECT_FALSE(Labels("Other", "NoEnoughSpace").empty());
  EXPECT_FALSE(std::filesystem::exists(Drive("d") + "/Apps"));
  // One request, the configuration's; nothing was downloaded.
  EXPECT_EQ(server.Exchanges().size(), 1u);
}

// ---- The SSD offer ----------------------------------------------------------------------

TEST_F(ChecksTest, SolidStateDrivesAreTheFixedNonUsbOnesInTheSystemsOrder) {
  // d and e are the solid-state drives. c is excluded as rotational and f because it is on USB.
  // GetDriveBusType gives 0 for an empty or relative path. With 10, 20, 30 and 40 bytes free, the
  // move picks e rather than f (USB) and keeps the folder below the root.
  EXPECT_EQ(FuntionImpl::GetSolidStateDriveRoots(),
            (std::vector<std::wstring>{Root("d"), Root("e")}));
  EXPECT_EQ(FuntionImpl::GetDriveBusType(Root("f")), platform::kBusTypeUsb);
  EXPECT_EQ(FuntionImpl::GetDriveBusType(Root("e")), platform::kBusTypeNvme);
  EXPECT_EQ(FuntionImpl::GetDriveBusType(L""), 0);
  EXPECT_EQ(FuntionImpl::GetDriveBusType(L"d/"), 0);
  EXPECT_FALSE(FuntionImpl::IsSolidStateDrive(Root("c")));
  EXPECT_TRUE(FuntionImpl::IsSolidStateDrive(Folder("d", "any/path")));
  EXPECT_FALSE(FuntionImpl::IsSolidStateDrive(L"relative"));
  SetDrives(10, 20, 30, 40);
  EXPECT_EQ(FuntionImpl::MoveToRoomiestDrive(Folder("c", "Apps")), Folder("e", "Apps"));
}

// The offer names the first SSD, in system order, that holds more than twice the size (200 for
// size 100). In "only e has room", d at 200 falls short and e at 201 qualifies. Answer 1 moves the
// folder there; 2 or -1 keeps c. A folder already on an SSD, or a suggest value of 0, shows no
// offer.
TEST_F(ChecksTest, TheSsdOfferNamesTheFirstSsdWithRoomAndMovesTheFolderOnOk) {
  struct Case {
    const char* what;
    int suggest;
    std::string folderDrive;
    uint64_t d, e;
    int answer;
    std::vector<Dialog> dialogs;
    std::string finalDrive;
  };
  const Case cases[] = {
      {"only e has room", 1, "c", 200, 201, 1, {{MsgSuggestSSD, Root("e")}}, "e"},
      {"d has room first", 1, "c", 201, kPlenty, 1, {{MsgSuggestSSD, Root("d")}}, "d"},
      {"the user says no", 1, "c", 200, 201, 2, {{MsgSuggestSSD, Root("e")}}, "c"},
      {"no dialog either", 1, "c", 200, 201, -1, {{MsgSuggestSSD, Root("e")}}, "c"},
      {"no SSD has room", 1, "c", 200, 200, 1, {}, "c"},
      {"the folder is on an SSD already", 1, "d", 201, kPlenty, 1, {}, "d"},
      {"the configuration does not ask", 0, "c", kPlenty, kPlenty, 1, {}, "c"},
  };
  for (const Case& c : cases) {
    // Only the dialogs are reset here; this loop checks no report labels.
    dialogs_.clear();
    answer_ = c.answer;
    window_->SetSuggestSSDForTesting(c.suggest);
    SetDrives(kPlenty, c.d, c.e, kPlenty);
    FromServer(100);
    window_->SetInstallFolder(Folder(c.folderDrive, "Apps/Vornik"));
    EXPECT_TRUE(window_->IsCorrectInstallPath()) << c.what;
    EXPECT_EQ(dialogs_, c.dialogs) << c.what;
    EXPECT_EQ(EditText(), Folder(c.finalDrive, "Apps/Vornik")) << c.what;
    EXPECT_EQ(window_->FinalInstallFolder(), Folder(c.finalDrive, "Apps/Vornik/Vornik Lumaclear"))
        << c.what;
  }
}

TEST_F(ChecksTest, NoSsdOfferWithoutAFolderOrWithoutAServerConfiguration) {
  window_->SetSuggestSSDForTesting(1);
  SetDrives(kPlenty, kPlenty, kPlenty, kPlenty);
  window_->SetInstallFolder(L"");
  // An empty folder gives no offer and no suggested drive, even with every drive roomy.
  EXPECT_FALSE(window_->NeedSuggestSSD(100));
  EXPECT_EQ(window_->SuggestedSSDDrive(), L"");

  // A configuration that did not come from the server: size 0, no offer, no
  // space check, only the folder.
  window_->Configure().source = CConfigure::kSourceEmbedded;
  window_->Configure().Filesize = 100;
  // Every drive has 0 bytes free, yet the check below passes, because an embedded configuration
  // skips the space check.
  SetDrives(0, 0, 0, 0);
  window_->SetInstallFolder(Folder("c", "Apps/Vornik"));
  EXPECT_TRUE(window_->IsCorrectInstallPath());
  EXPECT_TRUE(dialogs_.empty());
  EXPECT_TRUE(std::filesystem::is_directory(Drive("c") + "/Apps/Vornik/Vornik Lumaclear"));
}

// ---- The folder ---------------------------------------------------------------------------

TEST_F(ChecksTest, APassingCheckCreatesTheFolderAndShowsTheRunningPage) {
  // Before any check, the final folder is the one BuildInstallPath gives. Passing the check
  // creates the folder with the product name added, turns both tab layouts to index 1, and records
  // the DownloadEnvReady funnel once.
  EXPECT_EQ(window_->FinalInstallFolder(), window_->BuildInstallPath());  // before the checks
  window_->SetInstallFolder(Folder("d", "Apps/Vornik"));
  EXPECT_TRUE(window_->IsCorrectInstallPath());
  EXPECT_TRUE(std::filesystem::is_directory(Drive("d") + "/Apps/Vornik/Vornik Lumaclear"));
  EXPECT_EQ(window_->FinalInstallFolder(), Folder("d", "Apps/Vornik/Vornik Lumaclear"));
  EXPECT_EQ(Tab(L"main_tablayout"), 1);
  EXPECT_EQ(Tab(L"page_layout"), 1);
  EXPECT_EQ(report_.FunnelCount("DownloadEnvReady"), 1u);
  EXPECT_TRUE(dialogs_.empty());
  // The checks settled the folder: typing into the edit afterwards does not move it.
  window_->SetInstallFolder(Folder("e", "Elsewhere"));
  EXPECT_EQ(window_->FinalInstallFolder(), Folder("d", "Apps/Vornik/Vornik Lumaclear"));
}

// Traced by case. A folder ending in the name, with the server's name the same, stays as it is.
// "Apps/Vornik" with that same name gains it once. A different server name is added after the
// product name. A folder that already ends in the server's name gains only the product name.
TEST_F(ChecksTest, TheFinalFolderAddsTheServersProductNameUnlessItIsThere) {
  struct Case {
    std::string folder;
    std::wstring serverName;
    std::string expected;
  };
  const Case cases[] = {
      {"Apps/Vornik Lumaclear", L"Vornik Lumaclear", "Apps/Vornik Lumaclear"},
      {"Apps/Vornik", L"Vornik Lumaclear", "Apps/Vornik/Vornik Lumaclear"},
      {"Apps/Vornik", L"Lumaclear Pro", "Apps/Vornik/Vornik Lumaclear/Lumaclear Pro"},
      {"Apps/Lumaclear Pro", L"Lumaclear Pro", "Apps/Lumaclear Pro/Vornik Lumaclear"},
  };
  for (const Case& c : cases) {
    FromServer(0, c.serverName);
    window_->SetInstallFolder(Folder("d", c.folder));
    EXPECT_TRUE(window_->IsCorrectInstallPath()) << c.folder;
    EXPECT_EQ(window_->FinalInstallFolder(), Folder("d", c.expected)) << c.folder;
  }
}

TEST_F(ChecksTest, AFolderThatCannotBeMadeStopsWithThePathDialog) {
  // A plain file where a directory is needed makes creating the folder below it fail.
  WriteFile(Drive("d") + "/blocker", "a file where a folder should be");
  for (const std::wstring& folder :
       {Folder("d", "blocker/Vornik"), std::wstring(L"relative/Vornik")}) {
    NewCase();
    window_->SetInstallFolder(folder);
    EXPECT_FALSE(window_->IsCorrectInstallPath()) << platform::ToUtf8(folder);
    EXPECT_EQ(dialogs_, (std::vector<Dialog>{{MsgPathError, L""}}));
    EXPECT_EQ(Labels("Other", "FlowError"), std::vector<std::string>{"DL009"});
    EXPECT_EQ(report_.FunnelCount("DownloadEnvReady"), 0u);
    EXPECT_NE(Tab(L"main_tablayout"), 1);
    // After a refusal the final folder falls back to what BuildInstallPath gives.
    EXPECT_EQ(window_->FinalInstallFolder(), window_->BuildInstallPath());
  }
  // The relative folder was not created in the current directory either.
  EXPECT_FALSE(std::filesystem::exists("relative"));
}

// The folder goes to the installer between double quotes, and the product's
// name is added to it: a quote in the folder, or a name that is a path, is
// refused like a folder that cannot be made, before anything is created.
TEST_F(ChecksTest, AFolderThatWouldSplitTheInstallerArgumentOrLeadOutIsRefused) {
  struct Case {
    const char* what;
    std::string folder;
    bool fromServer;
    std::wstring name;  // the server's name, or the product configuration's
    const char* reason;
  };
  const Case cases[] = {
      {"a double quote in the folder", "Apps/Vornik \" /DIR=x", true, L"Vornik Lumaclear",
       "it holds a double quote"},
      {"a server name that climbs up", "Apps/Vornik", true, L"../../escape",
       "the product name is not a plain name"},
      {"a product configuration name that climbs up", "Apps/Vornik", false, L"../../escape",
       "the product name is not a plain name"},
  };
  for (const Case& c : cases) {
    NewCase();
    // With a server source, the server's Software_name is the tainted value and the product label
    // keeps the normal name. With an embedded source, the server name is empty and the tainted
    // name goes into the product label instead.
    window_->Configure().source =
        c.fromServer ? CConfigure::kSourceServer : CConfigure::kSourceEmbedded;
    window_->Configure().Software_name = c.fromServer ? c.name : L"";
    window_->SetProductLabelForTesting(L"Software_name",
                                       c.fromServer ? L"Vornik Lumaclear" : c.name);
    window_->SetInstallFolder(Folder("d", c.folder));

    EXPECT_FALSE(window_->IsCorrectInstallPath()) << c.what;
    EXPECT_EQ(dialogs_, (std::vector<Dialog>{{MsgPathError, L""}})) << c.what;
    EXPECT_EQ(Labels("Other", "FlowError"), std::vector<std::string>{"DL009"}) << c.what;
    // The log line names the reason for the refusal, as listed in the case table.
    EXPECT_TRUE(log_.HasPrefix(std::string(" install folder refused, ") + c.reason + ": "))
        << c.what;
    EXPECT_NE(Tab(L"main_tablayout"), 1) << c.what;
    EXPECT_FALSE(std::filesystem::exists(Drive("d") + "/Apps")) << c.what;
    EXPECT_FALSE(std::filesystem::exists(Drive("d") + "/escape")) << c.what;
  }
}

TEST_F(ChecksTest, AFolderPendingARestartGetsANumber) {
  const std::wstring base = Folder("d", "Apps/Vornik/Vornik Lumaclear");
  struct Case {
    const char* what;
    std::vector<std::wstring> pending;
    std::wstring expected;
  };
  const Case cases[] = {
      {"nothing pending", {}, base},
      {"a name that only starts like the folder", {base + L".old/x", base + L"x"}, base},
      {"a delete inside the folder", {L"\\??\\" + base + L"/bin/app.dll", L""}, base + L" 1"},
      {"the first number is pending too", {base + L"/a", L"", base + L" 1/b", L""}, base + L" 2"},
      {"only the second number is pending", {base + L"/a", base + L" 2/b"}, base + L" 1"},
  };
  // Set once for all cases; each IsCorrectInstallPath call below still recomputes the final folder
  // from the registry.
  window_->SetInstallFolder(Folder("d", "Apps/Vornik"));
  for (const Case& c : cases) {
    NewCase();
    ASSERT_TRUE(platform::RegSetMultiString(platform::HKEY_LOCAL_MACHINE, kSessionManager,
                                            L"PendingFileRenameOperations", c.pending));
    EXPECT_TRUE(window_->IsCorrectInstallPath()) << c.what;
    EXPECT_EQ(window_->FinalInstallFolder(), c.expected) << c.what;
    EXPECT_EQ(HasEvent("Other", "ProcessNeedRestartSign", ""), c.expected != base) << c.what;
    EXPECT_EQ(InstallUIMainWnd::IsPendingRenameTarget(base), c.expected != base) << c.what;
  }
  // The numbered folder is made by the installer, not here.
  EXPECT_FALSE(std::filesystem::exists(platform::ToUtf8(base + L" 1")));
}

TEST_F(ChecksTest, NoSessionManagerKeyMeansNothingPending) {
  // No PendingFileRenameOperations value is written in this test, and the result is false.
  EXPECT_FALSE(InstallUIMainWnd::IsPendingRenameTarget(L"/opt/Vornik"));
}

// ---- The running product ------------------------------------------------------------------

TEST_F(ChecksTest, TheRunningProductIsFoundByItsExactExecutableName) {
  // Processes are directories under a fake proc root, each with an exe link and a comm file
  // holding the base name.
  const std::string proc = env_.Root() + "/proc";
  env_.SetEnv("VORNIK_PROC_ROOT", proc);
  const auto addProcess = [&proc](int pid, const std::string& exe) {
    std::filesystem::create_directories(proc + "/" + std::to_string(pid));
    std::filesystem::create_symlink(exe, proc + "/" + std::to_string(pid) + "/exe");
    WriteFile(proc + "/" + std::to_string(pid) + "/comm", exe.substr(exe.rfind('/') + 1) + "\n");
  };
  window_->Configure().Process_name = L"LumaclearApp.exe";

  // No process list at all: stop, without a dialog.
  EXPECT_FALSE(window_->AppIsRunning());
  EXPECT_TRUE(dialogs_.empty());

  addProcess(10, "/usr/bin/bash");
  addProcess(20, "/opt/Vornik/lumaclearapp.exe");
  addProcess(30, "/opt/Vornik/LumaclearApp.exe.bak");
  // The match is exact on the base name. A name that differs only in case or has a suffix does not
  // count, and AppIsRunning returns true.
  EXPECT_TRUE(window_->AppIsRunning());
  EXPECT_TRUE(dialogs_.empty());

  addProcess(40, "/opt/Vornik/Vornik Lumaclear/LumaclearApp.exe");
  // A process whose exe is exactly the configured name makes AppIsRunning return false, shows
  // MsgAppExist, and logs the name with its process ID.
  EXPECT_FALSE(window_->AppIsRunning());
  EXPECT_EQ(dialogs_, (std::vector<Dialog>{{MsgAppExist, L""}}));
  EXPECT_TRUE(log_.Contains("LumaclearApp.exe,LumaclearApp.exeID:40"));
}

// ---- The sibling service ------------------------------------------------------------------

TEST_F(ChecksTest, TheSiblingServiceIsChosenBySoftwareIdAndStopped) {
  // The fake systemctl appends its arguments to the calls file and always exits 0. Putting bin
  // first in PATH makes it the one that runs.
  const std::string bin = env_.Root() + "/bin";
  WriteFile(bin + "/systemctl", "#!/bin/sh\necho \"$*\" >> '" + env_.Root() +
                                    "/calls'\n"
                                    "[ \"$1\" = status ] && exit 0\nexit 0\n");
  chmod((bin + "/systemctl").c_str(), 0755);
  env_.SetEnv("PATH", bin + ":/usr/bin:/bin");
  struct Case {
    int32_t softwareId;
    std::string calls;
  };
  // IDs 6 and 105 each pick a service. The call order is show-environment, then status, then stop.
  // IDs 7 and 0 make no call at all.
  const Case cases[] = {
      {6, "show-environment\nstatus MerovalentWinAdService\nstop MerovalentWinAdService\n"},
      {105,
       "show-environment\nstatus MerovalentDataRecoveryService\nstop "
       "MerovalentDataRecoveryService\n"},
      {7, ""},
      {0, ""},
  };
  for (const Case& c : cases) {
    // The calls file is removed so each case reads only its own calls.
    std::remove((env_.Root() + "/calls").c_str());
    window_->Configure().Software_id = c.softwareId;
    EXPECT_EQ(window_->StopSiblingService(), 0) << c.softwareId;
    EXPECT_EQ(ReadFile(env_.Root() + "/calls"), c.calls) << c.softwareId;
  }
}

TEST_F(ChecksTest, AServiceThatDoesNotStopIsLeftAfterTheLimit) {
  const std::string bin = env_.Root() + "/bin";
  // Here stop blocks for 60 seconds, so StopSiblingService reaches its limit and returns 4 rather
  // than 0.
  WriteFile(bin + "/systemctl", "#!/bin/sh\n[ \"$1\" = stop ] && exec sleep 60\nexit 0\n");
  chmod((bin + "/systemctl").c_str(), 0755);
  env_.SetEnv("PATH", bin + ":/usr/bin:/bin");
  window_->Configure().Software_id = 105;
  window_->SetServiceStopLimitForTesting(200);
  EXPECT_EQ(window_->StopSiblingService(), 4);
}
