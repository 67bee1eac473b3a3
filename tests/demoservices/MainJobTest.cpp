// The installer's main job as the README's first command runs it: the stack
// from tools/demo-services, the real program on the test's display, and
// tools/demo-install pressing Install like a user. The program must install
// the served product, start it behind the launch window, report the steps to
// the stack's collector and close itself. It runs on a private Xvfb of its
// own, so that no other test's window can take the click.
#include <filesystem>
#include <string>

#include "StackFixture.h"
#include "support/ChildProcess.h"

namespace demoservices_test {
namespace {

namespace fs = std::filesystem;

class MainJobTest : public StackTest {
 protected:
  void SetUp() override {
    StackTest::SetUp();
    // scripts/with-display starts a private Xvfb when there is no display.
    env_.SetEnv("DISPLAY", "");
    // Program Files of an ordinary user, inside the test's machine.
    env_.SetEnv("HOME", env_.Root() + "/home");
    program_ = testing_support::CopyProgramTo(env_.Root() + "/program", VORNIK_SETUP_EXE);
  }

  std::string InstallFolder() const {
    return env_.Root() + "/home/.local/opt/Vornik/Vornik Lumaclear";
  }

  std::string program_;
};

TEST_F(MainJobTest, InstallPressedOnTheWindowInstallsStartsReportsAndCloses) {
  ASSERT_EQ(Start("").exitCode, 0);
  env_.SetEnv("VORNIK_SERVICES", Folder() + "/services.conf");

  std::string printed;
  EXPECT_EQ(PressInstallOnDisplay(program_, env_.Root() + "/pictures",
                                  env_.Root() + "/demo-install.txt", &printed),
            0)
      << printed;

  EXPECT_TRUE(fs::exists(InstallFolder() + "/LumaclearApp.exe"));
  EXPECT_TRUE(testing_support::WaitUntil(
      [&] { return fs::exists(InstallFolder() + "/LumaclearApp.started"); }));
  for (const char* picture : {"settings.png", "running.png"}) {
    EXPECT_TRUE(fs::exists(env_.Root() + "/pictures/" + picture)) << picture;
  }
  // What the window and the flow reported, as the stack's collector saw it.
  for (const char* action : {"1.Launch", "2.DownStart", "3.Downloading...", "4.DownFinsh",
                             "6.ProgramFinsh", "7.ProgramLaunch", "9.StartWindow"}) {
    EXPECT_TRUE(LogShows(std::string("&ep.mv_action=") + action + "&")) << action;
  }
  EXPECT_TRUE(LogShows("download GET /release/lumaclear_setup.exe"));
}

}  // namespace
}  // namespace demoservices_test
