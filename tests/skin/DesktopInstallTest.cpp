// What installs the program: the program on the PATH, its desktop entry and
// its icon in every size of the hicolor theme, named so that the entry, the
// icon and the window's class agree.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// Width and height from a PNG's header; 0 when it is no PNG.
std::pair<uint32_t, uint32_t> PngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  auto number = [&bytes](size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
  };
  return {number(16), number(20)};
}

TEST(DesktopInstallTest, TheProgramItsEntryAndItsIconsAgree) {
  testing_support::TestEnvironment env;
  const std::string prefix = env.Root() + "/prefix";
  testing_support::ChildProcess install(
      VORNIK_CMAKE_COMMAND, {"--install", VORNIK_BUILD_DIR, "--prefix", prefix},
      env.Root() + "/install.txt");
  ASSERT_EQ(install.Wait(120000), 0) << testing_support::ReadFile(env.Root() + "/install.txt");

  const fs::path program = prefix + "/bin/vornik-lumaclear-setup";
  ASSERT_TRUE(fs::is_regular_file(program));
  EXPECT_NE(fs::status(program).permissions() & fs::perms::others_exec, fs::perms::none);

  const std::string entry =
      testing_support::ReadFile(prefix + "/share/applications/vornik-lumaclear-setup.desktop");
  for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n",
                           "\nExec=vornik-lumaclear-setup\n", "\nIcon=vornik-lumaclear-setup\n",
                           "\nStartupWMClass=vornik-lumaclear-setup\n"}) {
    EXPECT_NE(entry.find(line), std::string::npos) << line;
  }
  for (const uint32_t size : {16u, 32u, 48u, 64u, 128u, 256u}) {
    const std::string side = std::to_string(size);
    const std::string icon =
        prefix + "/share/icons/hicolor/" + side + "x" + side + "/apps/vornik-lumaclear-setup.png";
    EXPECT_EQ(PngSize(testing_support::ReadFile(icon)), std::make_pair(size, size)) << icon;
  }
  EXPECT_TRUE(fs::is_regular_file(prefix +
                                  "/share/icons/hicolor/scalable/apps/vornik-lumaclear-setup.svg"));
}

}  // namespace
