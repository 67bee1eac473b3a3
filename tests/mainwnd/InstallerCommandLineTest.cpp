// The product installer's command line and the product's program path: each
// value arrives whole as one argument, or nothing is started.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunningPageFixture.h"
#include "SingleUserLog.h"
#include "platform/Encoding.h"
#include "platform/Paths.h"
#include "platform/ProcessCommandLine.h"

namespace running_page_test {
namespace {

using InstallerCommandLineTest = RunningPageTest;

std::wstring LogFolder() { return CSingleUserLog::GetInstance()->GetLogFolder(); }

TEST_F(InstallerCommandLineTest, EachValueIsOneArgument) {
  struct Case {
    const char* what;
    std::string folder;
    std::string program;
  };
  const Case cases[] = {
      {"plain", "/programs/Vornik", "lumaclear_setup_7f.exe"},
      {"blanks everywhere", "/my programs/Vornik", "lumaclear_setup_7f (1).exe"},
      {"a backslash in the folder", "/programs/back\\slash", "lumaclear_setup_7f.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::SetModuleFilePathForTesting(
        platform::FromUtf8(env_.Root() + "/program/" + c.program));
    window_->SetInstallFolder(platform::FromUtf8(env_.Root() + c.folder));
    const std::vector<std::wstring> arguments =
        platform::SplitCommandLine(window_->InstallerCommandLine());
    ASSERT_EQ(arguments.size(), 8u) << platform::ToUtf8(window_->InstallerCommandLine());
    EXPECT_EQ(arguments[0], L"/VERYSILENT");
    EXPECT_EQ(arguments[3], L"/DIR=" + window_->FinalInstallFolder() + L"/");
    EXPECT_EQ(arguments[4], L"/LANG=en");
    EXPECT_EQ(arguments[5].rfind(L"/LOG=" + LogFolder() + L"/Vornik Lumaclear_Setup_", 0), 0u);
    EXPECT_EQ(arguments[6], L"/sptrack");
    EXPECT_EQ(arguments[7], platform::FromUtf8(c.program));
  }
}

// A double quote in the folder would end /DIR= early and make the rest
// arguments of their own: no command line at all then, so nothing starts.
TEST_F(InstallerCommandLineTest, AFolderWithADoubleQuoteGivesNoCommandLine) {
  for (const char* folder : {"/programs/Vornik \" /LOG=x", "/programs/\"Vornik\""}) {
    SCOPED_TRACE(folder);
    window_->SetInstallFolder(platform::FromUtf8(env_.Root() + folder));
    EXPECT_EQ(window_->InstallerCommandLine(), L"");
    EXPECT_TRUE(log_.Contains(
        " Start Install CmdLine refused: the folder or the log path cannot be quoted whole"));
  }
}

TEST_F(InstallerCommandLineTest, TheProgramPathNeverLeavesTheInstallFolder) {
  const std::wstring folder = window_->FinalInstallFolder();
  window_->Configure().Process_name = L"";
  EXPECT_EQ(window_->QuotedMainProgramPath(), L"\"" + folder + L"/LumaclearApp.exe\"");
  window_->SetProductLabelForTesting(L"Process_name", L"../../bin/sh");
  EXPECT_EQ(window_->QuotedMainProgramPath(), L"\"" + folder + L"/\"");
  EXPECT_TRUE(log_.HasPrefix(" Product configuration: Process_name is not a plain name"));
  window_->Configure().Process_name = L"Lumaclear App.exe";
  EXPECT_EQ(window_->QuotedMainProgramPath(), L"\"" + folder + L"/Lumaclear App.exe\"");
}

}  // namespace
}  // namespace running_page_test
