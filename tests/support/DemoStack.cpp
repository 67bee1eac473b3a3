/*
 * Drives the local services stack through the tools/demo-services script, each run as a child
 * process whose output is captured to a file beside the stack's folder. The constructor points the
 * script at this build's program through an environment variable. Services() and Service() parse
 * services.conf, and Pid(), Log() and LogShows() read the files the stack writes. The destructor
 * runs "stop" on a stack that is still running and sends SIGKILL if it has not ended afterwards.
 */
#include "support/DemoStack.h"

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "support/ChildProcess.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

std::string Script() {
  // The script path is built from two levels above the fixtures folder.
  const fs::path root = fs::path(VORNIK_TEST_FIXTURES).parent_path().parent_path();
  return (root / "tools" / "demo-services").string();
}

}  // namespace

DemoStack::DemoStack(TestEnvironment& env, std::string folder) : folder_(std::move(folder)) {
  env.SetEnv("VORNIK_DEMO_SERVICES_EXE", Program());
}

DemoStack::~DemoStack() {
  const pid_t pid = Pid();
  // Without a pid file, or when the process has already ended, there is nothing to stop.
  if (pid <= 0 || ProcessEnded(pid)) return;
  Run("stop");
  // "stop" can take up to 60 s; a process still alive after it is killed outright.
  if (!ProcessEnded(pid)) kill(pid, SIGKILL);
}

std::string DemoStack::Program() {
  return (fs::path(VORNIK_SETUP_EXE).parent_path() / "vornik-demo-services").string();
}

ScriptRun DemoStack::Run(const std::string& command, const std::vector<std::string>& arguments) {
  // Arguments go to the script in the order command, folder, then the caller's arguments.
  std::vector<std::string> all = {command, folder_};
  all.insert(all.end(), arguments.begin(), arguments.end());
  const std::string outputPath = folder_ + ".script-output.txt";
  ScriptRun run;
  {
    // The inner scope destroys the ChildProcess, which kills it if Wait timed out with -2, before
    // its output file is read.
    ChildProcess script(Script(), all, outputPath);
    run.exitCode = script.Wait(60000);
  }
  run.output = ReadFile(outputPath);
  return run;
}

ScriptRun DemoStack::Start(const std::vector<std::string>& options) {
  return Run("start", options);
}

std::map<std::string, std::string> DemoStack::Services() const {
  std::map<std::string, std::string> values;
  std::istringstream lines(ReadFile(ServicesFile()));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t equals = line.find('=');
    // Blank lines, lines starting with '#' and lines without '=' are skipped; a repeated key keeps
    // its last value.
    if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
    // Only the first '=' splits the line: "a=b=c" gives key "a" and value "b=c".
    values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

std::string DemoStack::Service(const std::string& key) const {
  const auto values = Services();
  const auto value = values.find(key);
  // A missing key gives "", the same as an empty value.
  return value == values.end() ? std::string() : value->second;
}

pid_t DemoStack::Pid() const {
  std::ifstream in(folder_ + "/services.pid");
  pid_t pid = -1;
  // A missing or unparsable pid file gives -1.
  return in >> pid ? pid : -1;
}

std::string DemoStack::Log() const { return ReadFile(folder_ + "/services.log"); }

bool DemoStack::LogShows(const std::string& text, int timeoutMs) const {
  return WaitUntil([&] { return Log().find(text) != std::string::npos; }, timeoutMs);
}

bool ProcessEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  // An unreadable stat file means the process is gone.
  if (!std::getline(stat, text)) return true;
  // The command name in parentheses may itself contain ") ", so the state letter is found after
  // the last one: in "9 (x) y) Z 1" it is Z.
  const size_t close = text.rfind(") ");
  return close != std::string::npos && text.compare(close + 2, 1, "Z") == 0;
}

std::string ServicesFileFrom(const std::string& output) {
  const std::string marker = "VORNIK_SERVICES=";
  const size_t at = output.find(marker);
  if (at == std::string::npos) return std::string();
  const size_t from = at + marker.size();
  // With no line end after the marker, find returns npos and substr takes the rest of the output.
  return output.substr(from, output.find('\n', from) - from);
}

}  // namespace testing_support
