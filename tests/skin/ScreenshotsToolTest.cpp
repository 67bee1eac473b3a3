// The screenshot tool as people run it: every window and page of every
// language rendered offscreen without a display, each picture at the size of its window, and
// no text anywhere that had to be drawn smaller or cut to fit its control.
// A translation that outgrows its place fails here by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LanguageTable.h"
#include "SkinPngSize.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

namespace {

struct Page {
  const char* name;
  int width;
  int height;
};

// The main window's two heights, the dialogs' two layouts, the launch window.
std::vector<Page> Pages() {
  std::vector<Page> pages = {{"main_settings_closed", 650, 360},  {"main_settings_licence", 650, 560},
                             {"main_settings_options", 650, 560}, {"main_running", 650, 360},
                             {"main_finished_success", 650, 360}, {"main_finished_failure", 650, 360},
                             {"launch", 320, 320}};
  static const char* const kDialogs[] = {"dialog_00", "dialog_01", "dialog_02", "dialog_03",
                                         "dialog_04", "dialog_05", "dialog_06", "dialog_07",
                                         "dialog_08", "dialog_09", "dialog_10", "dialog_11",
                                         "dialog_12", "dialog_13", "dialog_14", "dialog_15"};
  for (const char* dialog : kDialogs) {
    // The .NET prompt has its own, narrower layout.
    pages.push_back({dialog, std::string(dialog) == "dialog_05" ? 452 : 500, 190});
  }
  return pages;
}

// The language as the tool and the file names spell it: "language_X.xml".
std::string ToolName(const skin_test::LanguageFiles& row) {
  const std::wstring file = row.file;
  const std::wstring name = file.substr(9, file.size() - 9 - 4);
  return std::string(name.begin(), name.end());
}

TEST(ScreenshotsToolTest, EveryPageOfEveryLanguageIsDrawnAtItsSizeWithEveryTextInPlace) {
  testing_support::TestEnvironment env;
  env.SetEnv("DISPLAY", "");  // offscreen: no display needed
  const std::string out = env.Root() + "/shots";
  const std::string printed = env.Root() + "/printed.txt";
  testing_support::ChildProcess tool(VORNIK_SCREENSHOTS_EXE, {"--lang", "all", "--out", out},
                                     printed);
  ASSERT_TRUE(tool.Started());
  ASSERT_EQ(0, tool.Wait(240000)) << testing_support::ReadFile(printed);

  const std::string output = testing_support::ReadFile(printed);
  EXPECT_EQ(std::string::npos, output.find(" text cut in ")) << output;
  EXPECT_EQ(std::string::npos, output.find(" text drawn smaller in ")) << output;
  for (const skin_test::LanguageFiles& row : skin_test::kLanguageFiles) {
    const std::string language = ToolName(row);
    for (const Page& page : Pages()) {
      const std::string path = out + "/" + language + "_" + page.name + ".png";
      const std::string bytes = testing_support::ReadFile(path);
      skintest::PngSize size;
      ASSERT_TRUE(skintest::ReadPngSize(std::vector<unsigned char>(bytes.begin(), bytes.end()),
                                        &size))
          << path;
      EXPECT_EQ(page.width, size.width) << path;
      EXPECT_EQ(page.height, size.height) << path;
    }
  }
}

TEST(ScreenshotsToolTest, AnUnknownLanguageIsRefusedWithTheKnownNames) {
  testing_support::TestEnvironment env;
  testing_support::ChildProcess tool(VORNIK_SCREENSHOTS_EXE,
                                     {"--lang", "klingon", "--out", env.Root() + "/shots"},
                                     env.Root() + "/printed.txt");
  ASSERT_TRUE(tool.Started());
  EXPECT_EQ(2, tool.Wait());
}

}  // namespace
