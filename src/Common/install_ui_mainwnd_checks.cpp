// The pre-install checks that Install runs before the flow starts: the product
// must not run, the drives must have room (with the offer of a solid-state
// drive), the folder must be creatable and must not be one that the next
// restart renames or deletes. UI thread, apart from the guarded texts.
//
// Drives are mount points here: where the installer of the other system looks
// at "the first two characters" of a path (its drive), this one asks
// platform::GetDriveRoot, and "replacing the letter" replaces the mount-point
// prefix.
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Common/install_ui_mainwnd.h"
#include "FuntionImpl.h"
#include "Logging.h"
#include "PlainName.h"
#include "SingleUserLog.h"
#include "platform/Drives.h"
#include "platform/Encoding.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "platform/Services.h"
#include "uitoolkit/TabLayout.h"

namespace {

const wchar_t kSessionManagerKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t kPendingRenameValue[] = L"PendingFileRenameOperations";

void Event(const char* category, const char* action, const std::string& label) {
  CSingleUserLog::GetInstance()->AddUserLog(category, action, label.c_str());
}

// size × factor without overflow: a product past the range needs all there is.
uint64_t Needed(int64_t size, uint64_t factor) {
  const uint64_t bytes = static_cast<uint64_t>(size);
  if (bytes > std::numeric_limits<uint64_t>::max() / factor)
    return std::numeric_limits<uint64_t>::max();
  return bytes * factor;
}

// The drive of the event logger's work folder, where the package is
// downloaded; empty when there is no work folder.
std::wstring DownloadDrive() {
  const std::wstring work = CSingleUserLog::GetInstance()->GetWorkFolder();
  return work.empty() ? std::wstring() : platform::GetDriveRoot(work);
}

// The drive of an install path; empty when the path is not absolute (no
// drive to ask about).
std::wstring DriveOf(const std::wstring& path) {
  return !path.empty() && path[0] == L'/' ? platform::GetDriveRoot(path) : std::wstring();
}

bool FreeBytesOf(const std::wstring& drive, uint64_t* freeBytes) {
  return !drive.empty() && platform::GetFreeBytesForCaller(drive, freeBytes);
}

bool NamesSomethingInside(const std::vector<std::wstring>& operations, const std::wstring& path) {
  const std::wstring inside = path + L"/";
  for (const std::wstring& entry : operations)
    if (entry.find(inside) != std::wstring::npos) return true;
  return false;
}

std::vector<std::wstring> PendingRenameOperations() {
  std::vector<std::wstring> operations;
  if (!platform::RegQueryMultiString(platform::HKEY_LOCAL_MACHINE, kSessionManagerKey,
                                     kPendingRenameValue, &operations))
    operations.clear();
  return operations;
}

// Why the folder cannot be used as it stands, or null. A relative folder
// would land wherever the program was started from; a double quote would
// split the installer's /DIR= argument; a product name that is a path would
// lead out of the folder.
const char* InstallFolderRefusal(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty() || folder[0] != L'/') return "not an absolute path";
  if (folder.find(L'"') != std::wstring::npos) return "it holds a double quote";
  if (!IsPlainName(name)) return "the product name is not a plain name";
  return nullptr;
}

}  // namespace

// ---- The product must not run ---------------------------------------------------------

bool InstallUIMainWnd::AppIsRunning() {
  std::wstring processName;
  configure_->Read([&processName](const CConfigure& c) { processName = c.Process_name; });
  std::vector<platform::ProcessEntry> processes;
  if (!platform::SnapshotProcesses(&processes)) return false;
  for (const platform::ProcessEntry& process : processes) {
    if (process.exeFile != processName) continue;
    LOG(INFO) << platform::ToUtf8(process.exeFile) << "," << platform::ToUtf8(processName)
              << "ID:" << process.processId;
    ShowMessageBox(MsgAppExist, std::wstring());
    return false;
  }
  return true;
}

// ---- Room on the drives ----------------------------------------------------------------

int InstallUIMainWnd::EnoughFreeSpace(bool, int64_t size, uint64_t* freeBytes) {
  // A size that is not positive needs no room (a negative one is not a size).
  if (size <= 0) return 1;
  const std::wstring downloadDrive = DownloadDrive();
  uint64_t free = 0;
  if (FreeBytesOf(downloadDrive, &free) && free <= static_cast<uint64_t>(size)) {
    LOG(INFO) << " PC space not enough1: " << free << "<=" << size;
    Event("Other", "FlowError", "DL008");
    Event("Other", "NoEnoughSpace", "download_" + std::to_string(free));
    if (freeBytes != nullptr) *freeBytes = free;
    return -1;
  }
  const std::wstring installDrive = DriveOf(BuildInstallPath());
  const uint64_t needed = Needed(size, installDrive == downloadDrive ? 3 : 2);
  if (FreeBytesOf(installDrive, &free) && free <= needed) {
    LOG(INFO) << " PC space not enough2: " << free << "<=" << needed;
    if (freeBytes != nullptr) *freeBytes = free;
    return -2;
  }
  return 1;
}

bool InstallUIMainWnd::NeedSuggestSSD(int64_t size) {
  const int32_t suggest =
      suggestSSDForTesting_ >= 0 ? suggestSSDForTesting_ : product_.Int(L"SuggestSSD");
  LOG(INFO) << " custom suggest ssd: " << suggest;
  if (suggest == 0) return false;
  const ui::Control* edit = FindControl(L"install_file_path_edit");
  const std::wstring folder = edit != nullptr ? edit->GetText() : InstallFolderText();
  if (folder.empty()) return false;
  if (FuntionImpl::IsSolidStateDrive(DriveOf(folder))) {
    LOG(INFO) << " CurInstallPath is ssd";
    return false;
  }
  const std::vector<std::wstring> drives = FuntionImpl::GetSolidStateDriveRoots();
  std::ostringstream list;
  for (const std::wstring& drive : drives) list << platform::ToUtf8(drive) << ";";
  LOG(INFO) << " CurInstallPath is not ssd, get ssd: " << list.str();
  const std::wstring downloadDrive = DownloadDrive();
  for (const std::wstring& drive : drives) {
    const uint64_t factor = drive == downloadDrive ? 3 : 2;
    uint64_t free = 0;
    const bool known = platform::GetFreeBytesForCaller(drive, &free);
    LOG(INFO) << " Judge space: " << free << ", " << size << "*" << factor;
    if (known && size >= 0 && free > Needed(size, factor)) {
      {
        std::lock_guard<std::mutex> lock(checksMutex_);
        ssdDrive_ = drive;
      }
      LOG(INFO) << " Judge space ok, can use ssd: " << platform::ToUtf8(drive);
      return true;
    }
  }
  return false;
}

std::wstring InstallUIMainWnd::SuggestedSSDDrive() const {
  std::lock_guard<std::mutex> lock(checksMutex_);
  return ssdDrive_;
}

bool InstallUIMainWnd::CheckSpaceAndDrive(int64_t size) {
  const auto editText = [this] {
    const ui::Control* edit = FindControl(L"install_file_path_edit");
    return edit != nullptr ? edit->GetText() : InstallFolderText();
  };
  if (NeedSuggestSSD(size)) {
    const std::wstring drive = SuggestedSSDDrive();
    if (!drive.empty() && ShowMessageBox(MsgSuggestSSD, drive) == 1) {
      LOG(INFO) << " user choose ok to switch ssd: " << platform::ToUtf8(drive);
      SetInstallFolder(platform::ReplaceDriveRoot(editText(), drive));
    }
  }
  uint64_t free = 0;
  int room = EnoughFreeSpace(false, size, &free);
  if (room == -2) {
    SetInstallFolder(FuntionImpl::MoveToRoomiestDrive(editText()));
    room = EnoughFreeSpace(false, size, &free);
    if (room == -2) {
      Event("Other", "FlowError", "DL008");
      Event("Other", "NoEnoughSpace", "install_" + std::to_string(free));
    }
  }
  if (room == 1) return true;
  ShowMessageBox(MsgNoEnoughSpace, std::wstring());
  return false;
}

// ---- The install folder -----------------------------------------------------------------

bool InstallUIMainWnd::IsPendingRenameTarget(const std::wstring& path) {
  return NamesSomethingInside(PendingRenameOperations(), path);
}

std::wstring InstallUIMainWnd::ProductFolderName() const {
  bool fromServer = false;
  std::wstring name;
  configure_->Read([&](const CConfigure& c) {
    fromServer = c.source == CConfigure::kSourceServer;
    if (fromServer) name = c.Software_name;
  });
  return fromServer ? name : product_.Text(L"Software_name");
}

bool InstallUIMainWnd::PrepareInstallFolder() {
  std::wstring folder = BuildInstallPath();
  const std::wstring name = ProductFolderName();
  const char* refusal = InstallFolderRefusal(folder, name);
  if (refusal != nullptr || !platform::CreateDirectories(folder) ||
      !platform::IsDirectory(folder)) {
    if (refusal != nullptr) {
      LOG(INFO) << " install folder refused, " << refusal << ": " << platform::ToUtf8(folder)
                << (IsPlainName(name) ? "" : " + " + NameForLog(name));
    } else {
      LOG(INFO) << " install folder cannot be created: " << platform::ToUtf8(folder);
    }
    Event("Other", "FlowError", "DL009");
    ShowMessageBox(MsgPathError, std::wstring());
    return false;
  }
  CSingleUserLog::GetInstance()->AddUserLog_funnelEx("Download", "DownloadEnvReady", "", "", false);
  // The registry's list is finite, so some numbered folder is always free of it.
  const std::vector<std::wstring> pending = PendingRenameOperations();
  if (NamesSomethingInside(pending, folder)) {
    Event("Other", "ProcessNeedRestartSign", "");
    const std::wstring base = folder;
    for (int number = 1; NamesSomethingInside(pending, folder); ++number)
      folder = base + L" " + std::to_wstring(number);
    LOG(INFO) << " install folder pending a restart, using: " << platform::ToUtf8(folder);
  }
  if (folder.find(name) == std::wstring::npos) folder += L"/" + name;
  std::lock_guard<std::mutex> lock(checksMutex_);
  finalInstallFolder_ = folder;
  return true;
}

bool InstallUIMainWnd::IsCorrectInstallPath() {
  bool checkSpace = false;
  int64_t size = 0;
  configure_->Read([&](const CConfigure& c) {
    checkSpace = c.source == CConfigure::kSourceServer && c.state == CConfigure::kStateLoaded;
    size = c.Filesize;
  });
  if (checkSpace && !CheckSpaceAndDrive(size)) return false;
  if (!PrepareInstallFolder()) return false;
  if (auto* tabs = dynamic_cast<ui::TabLayout*>(FindControl(L"main_tablayout")))
    tabs->SelectItem(1);
  if (auto* pages = dynamic_cast<ui::TabLayout*>(FindControl(L"page_layout"))) pages->SelectItem(1);
  return true;
}

std::wstring InstallUIMainWnd::FinalInstallFolder() const {
  {
    std::lock_guard<std::mutex> lock(checksMutex_);
    if (!finalInstallFolder_.empty()) return finalInstallFolder_;
  }
  return BuildInstallPath();
}

// ---- The sibling service ------------------------------------------------------------------

const wchar_t* InstallUIMainWnd::SiblingServiceName(int32_t softwareId) {
  switch (softwareId) {
    case 6:
      return L"MerovalentWinAdService";
    case 105:
      return L"MerovalentDataRecoveryService";
    default:
      return nullptr;
  }
}

int InstallUIMainWnd::StopSiblingService() {
  int32_t softwareId = 0;
  configure_->Read([&softwareId](const CConfigure& c) { softwareId = c.Software_id; });
  const wchar_t* service = SiblingServiceName(softwareId);
  if (service == nullptr) return platform::kServiceStopDone;
  const int result = platform::StopService(service, serviceStopLimitMs_);
  LOG(INFO) << " stop service " << platform::ToUtf8(service) << ": " << result;
  return result;
}
