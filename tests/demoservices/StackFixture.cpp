/*
 * Implements the StackTest helpers and the free helpers declared beside them. SetUp refuses to run
 * when the demo-services program is missing. Start turns an installer path and extra options into
 * the argument list for the stack object. The pattern helpers write a fixed 100000-byte file into
 * the test's environment root. The free helpers read element text out of reply XML, locate files
 * in the source tree through the fixtures folder, and run tools/demo-install under
 * scripts/with-display, collecting what it printed.
 */
#include "StackFixture.h"

#include <filesystem>

#include "support/ChildProcess.h"

namespace demoservices_test {

namespace fs = std::filesystem;

const char StackTest::kPatternMd5[] = "28cb595c158e9b74e34ae9e8da710fff";

// ASSERT here ends the test before any stack is started, and the message names the missing
// program's path.
void StackTest::SetUp() {
  const std::string program = testing_support::DemoStack::Program();
  ASSERT_TRUE(fs::exists(program)) << "build vornik-demo-services first: " << program;
}

ScriptRun StackTest::Start(const std::string& installer, const std::vector<std::string>& options) {
  std::vector<std::string> arguments;
  // With an empty installer no --installer pair is passed, so the stack serves its own default;
  // the caller's options always follow.
  if (!installer.empty()) arguments = {"--installer", installer};
  arguments.insert(arguments.end(), options.begin(), options.end());
  return stack_.Start(arguments);
}

std::string StackTest::Pattern() {
  std::string bytes(100000, '\0');
  // Byte i is i % 251, so the bytes run 0..250 and then wrap: byte 251 is 0 again, and byte 300 is
  // 49.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

std::string StackTest::WritePatternInstaller() {
  const std::string path = env_.Root() + "/pattern-installer";
  testing_support::WriteFile(path, Pattern());
  return path;
}

std::string ElementText(const std::string& xml, const std::string& name) {
  const std::string open = "<" + name + ">";
  const size_t from = xml.find(open);
  // Only the first opening tag counts, and the closing tag is searched for only after it; either
  // one missing gives "<missing>".
  if (from == std::string::npos) return "<missing>";
  const size_t to = xml.find("</" + name + ">", from);
  if (to == std::string::npos) return "<missing>";
  return xml.substr(from + open.size(), to - from - open.size());
}

std::string SourceFile(const char* path) {
  // Goes two folders up from VORNIK_TEST_FIXTURES and joins path there.
  return (fs::path(VORNIK_TEST_FIXTURES).parent_path().parent_path() / path).string();
}

int PressInstallOnDisplay(const std::string& program, const std::string& picturesFolder,
                          const std::string& outputFile, std::string* printed) {
  testing_support::ChildProcess run(SourceFile("scripts/with-display"),
                                    {SourceFile("tools/demo-install"), program, picturesFolder},
                                    outputFile);
  // The output file is read whatever the exit code, so a failing run still shows its printout.
  const int code = run.Wait(120000);
  *printed = testing_support::ReadFile(outputFile);
  return code;
}

}  // namespace demoservices_test
