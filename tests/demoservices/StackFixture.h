// The services stack as its users run it (tools/demo-services start and stop),
// in a folder of the test's own fake machine; the stack object stops a stack
// that a test left running.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "support/DemoStack.h"
#include "support/TestEnvironment.h"

namespace demoservices_test {

using testing_support::ProcessEnded;
using testing_support::ScriptRun;
using testing_support::ServicesFileFrom;

class StackTest : public testing::Test {
 protected:
  void SetUp() override;

  // tools/demo-services COMMAND FOLDER ARGUMENTS...
  ScriptRun RunScript(const std::string& command, const std::vector<std::string>& arguments = {}) {
    return stack_.Run(command, arguments);
  }
  // Starts the stack serving the installer at path (or, empty, the one
  // beside the program) with the extra options.
  ScriptRun Start(const std::string& installer, const std::vector<std::string>& options = {});

  const std::string& Folder() const { return stack_.Folder(); }
  std::map<std::string, std::string> Services() const { return stack_.Services(); }
  std::string Service(const std::string& key) const { return stack_.Service(key); }
  std::string CaFile() const { return Service("ca_file"); }
  pid_t Pid() const { return stack_.Pid(); }
  std::string Log() const { return stack_.Log(); }
  bool LogShows(const std::string& text) const { return stack_.LogShows(text); }

  // A file of 100000 bytes (i % 251) whose MD5 is kPatternMd5.
  std::string WritePatternInstaller();
  static const char kPatternMd5[];
  static std::string Pattern();

  testing_support::TestEnvironment env_;
  testing_support::DemoStack stack_{env_, env_.Root() + "/stack"};
};

// The text of the first element of that name in xml; "<missing>" without one.
std::string ElementText(const std::string& xml, const std::string& name);

// A file of the source tree ("scripts/with-display").
std::string SourceFile(const char* path);
// tools/demo-install on the display (a private Xvfb when DISPLAY is empty):
// starts program, presses Install, keeps pictures in picturesFolder and
// waits for the program to end. Its exit code; what it printed in *printed.
int PressInstallOnDisplay(const std::string& program, const std::string& picturesFolder,
                          const std::string& outputFile, std::string* printed);

}  // namespace demoservices_test
