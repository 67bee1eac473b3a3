/*
 * Installs the product from the command-line switches while writing a log. After a configurable
 * wait it creates the install folder and copies the running program there as the main executable.
 * It then optionally writes NetFrameCheck.db and records an uninstall key in the registry. Each
 * step runs only after the ones before it succeeded, and the first failure logs a fatal line and
 * returns 4. A bad command line returns 1 before anything is touched, and success returns whatever
 * exit code the settings ask for.
 */
#include "ProductInstall.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "InstallerLog.h"
#include "ProductIdentity.h"
#include "platform/Encoding.h"
#include "platform/FileLock.h"
#include "platform/LocalTime.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSetupFailedToInitialize = 1;
constexpr int kSetupFailedDuringInstall = 4;

// Copies this program to target through a temporary file beside it. The
// running image is read, whatever its name leads to by now.
bool PlaceMainExecutable(const std::string& target) {
  const fs::path self(platform::ToUtf8(platform::GetModuleImageForReading()));
  // Writing under a side name and then renaming over target means target is never seen
  // half-copied. overwrite_existing lets a leftover temporary file be replaced.
  const std::string temporary = target + ".installing";
  std::error_code failed;
  fs::copy_file(self, temporary, fs::copy_options::overwrite_existing, failed);
  if (!failed) {
    // Owner read, write and execute, group and others read and execute (mode 0755), so the copy
    // can be run.
    fs::permissions(temporary,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    failed);
  }
  // The error_code overloads do not throw, so each step runs only while failed is still clear.
  if (!failed) fs::rename(temporary, target, failed);
  if (!failed) return true;
  std::error_code ignored;
  // Removal errors go to a separate code and are dropped; the result is false either way.
  fs::remove(temporary, ignored);
  return false;
}

bool WriteNetFrameCheck(const std::string& folder, const std::string& version) {
  const std::string text =
      "[Settings]\nNetFrameworkVersion=" + version + "\n[Text]\nTitle=.NET Framework needed\n";
  return platform::WriteFileAtomically(platform::FromUtf8(folder + "/NetFrameCheck.db"), text);
}

std::string InstallDate() {
  const platform::SystemTime now = platform::GetLocalTime();
  char date[16];
  // Eight digits: the year padded to four, month and day to two.
  std::snprintf(date, sizeof date, "%04d%02d%02d", now.year, now.month, now.day);
  return date;
}

bool WriteUninstallKey(const InstallerSwitches& switches, std::wstring* key) {
  using platform::HKEY_LOCAL_MACHINE;
  *key = product::kUninstallRoot + platform::FromUtf8(std::string("{") + product::kName + "}_is1");
  const std::wstring dir = platform::FromUtf8(switches.dir);
  const std::wstring exe = dir + L"/" + platform::FromUtf8(product::kMainExecutable);
  const std::pair<const wchar_t*, std::wstring> texts[] = {
      {L"Inno Setup: Setup Version", L"vornik-product-installer 1.0"},
      {L"Inno Setup: App Path", dir},
      {L"InstallLocation", dir + L"/"},
      {L"Inno Setup: Language", platform::FromUtf8(switches.language)},
      {L"DisplayName", platform::FromUtf8(product::kName)},
      {L"DisplayIcon", exe},
      {L"DisplayVersion", platform::FromUtf8(product::kVersion)},
      {L"Publisher", platform::FromUtf8(product::kPublisher)},
      {L"InstallDate", platform::FromUtf8(InstallDate())},
  };
  // Stops at the first value that cannot be written, leaving the earlier values in place; the two
  // flags are written only after all nine strings.
  for (const auto& [name, data] : texts) {
    if (!platform::RegSetString(HKEY_LOCAL_MACHINE, *key, name, data)) return false;
  }
  return platform::RegSetDword(HKEY_LOCAL_MACHINE, *key, L"NoModify", 1) &&
         platform::RegSetDword(HKEY_LOCAL_MACHINE, *key, L"NoRepair", 1);
}

int Fail(InstallerLog& log, const std::string& why) {
  log.Line("Fatal exception during installation: " + why);
  log.Line("Log closed.");
  return kSetupFailedDuringInstall;
}

}  // namespace

int RunProductInstall(const InstallerSwitches& switches, const InstallerSettings& settings,
                      const std::string& commandLine) {
  InstallerLog log(switches.logFile);
  log.Line("Log opened.");
  log.Line("Setup version: vornik-product-installer 1.0 for " + std::string(product::kName));
  log.Line("Original Setup EXE: " + platform::ToUtf8(platform::GetModuleFilePath()));
  log.Line("Setup command line: " + commandLine);
  // A command line that could not be parsed ends the run before the wait and before any file is
  // touched.
  if (!switches.error.empty()) {
    log.Line("Cannot use the command line: " + switches.error);
    log.Line("Log closed.");
    return kSetupFailedToInitialize;
  }
  log.Line(
      std::string(switches.verySilent ? "Very silent mode" : "Not silent (a window would show)") +
      "; language " + (switches.language.empty() ? "(none)" : switches.language) + "; track " +
      (switches.track.empty() ? "(none)" : switches.track));
  for (const std::string& unknown : switches.unknown) log.Line("Ignored switch: " + unknown);

  log.Line("Starting the installation process.");
  // The wait comes before the first file change; with installMs 0 it returns at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(settings.installMs));
  log.Line("Creating directory: " + switches.dir);
  if (!platform::CreateDirectories(platform::FromUtf8(switches.dir))) {
    return Fail(log, "cannot create " + switches.dir);
  }
  const std::string exe = switches.dir + "/" + product::kMainExecutable;
  log.Line("Dest filename: " + exe);
  // The uninstall key is written only after this copy succeeds, so a failed copy leaves no
  // uninstall entry.
  if (!PlaceMainExecutable(exe)) return Fail(log, "cannot write " + exe);
  if (settings.writeNetFrameCheck) {
    log.Line("Dest filename: " + switches.dir + "/NetFrameCheck.db");
    if (!WriteNetFrameCheck(switches.dir, settings.netFrameworkVersion)) {
      return Fail(log, "cannot write NetFrameCheck.db");
    }
  }
  std::wstring key;
  const bool keyWritten = WriteUninstallKey(switches, &key);
  log.Line("Uninstall key: HKEY_LOCAL_MACHINE\\" + platform::ToUtf8(key));
  if (!keyWritten) return Fail(log, "cannot write the uninstall key");
  log.Line("Installation process succeeded.");
  log.Line("Log closed.");
  // Success returns the configured exit code, which need not be 0.
  return settings.exitCode;
}
