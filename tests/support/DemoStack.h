// The local services stack as its users run it: tools/demo-services start,
// status and stop with this build's vornik-demo-services, in a folder of the
// test's fake machine. A stack still running when the object goes is stopped
// (and killed if it does not end).
#pragma once
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "support/TestEnvironment.h"

namespace testing_support {

struct ScriptRun {
  int exitCode = -1;   // -2: did not end in time
  std::string output;  // standard output
};

class DemoStack {
 public:
  // The stack lives in folder; the script's output is kept beside it.
  DemoStack(TestEnvironment& env, std::string folder);
  ~DemoStack();
  DemoStack(const DemoStack&) = delete;
  DemoStack& operator=(const DemoStack&) = delete;

  // vornik-demo-services of this build; the script is told to use it.
  static std::string Program();

  // tools/demo-services COMMAND FOLDER ARGUMENTS...
  ScriptRun Run(const std::string& command, const std::vector<std::string>& arguments = {});
  // start with the program's options ("--installer PATH", ...).
  ScriptRun Start(const std::vector<std::string>& options = {});

  const std::string& Folder() const { return folder_; }
  std::string ServicesFile() const { return folder_ + "/services.conf"; }
  // services.conf as key -> value.
  std::map<std::string, std::string> Services() const;
  std::string Service(const std::string& key) const;
  // The pid in services.pid; -1 without one.
  pid_t Pid() const;
  // services.log: one line per request.
  std::string Log() const;
  // Waits (bounded) until the log holds text.
  bool LogShows(const std::string& text, int timeoutMs = 10000) const;

 private:
  std::string folder_;
};

// True when pid is gone or has ended (a zombie not yet reaped by its parent).
bool ProcessEnded(pid_t pid);
// The value after "VORNIK_SERVICES=" in the script's output, "" without one.
std::string ServicesFileFrom(const std::string& output);

}  // namespace testing_support
