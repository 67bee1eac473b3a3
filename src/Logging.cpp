/*
 * Holds easylogging++'s one-time storage and two setups of its "default" logger: Info lines to the
 * console and a file, or no output at all.
 */
#include "Logging.h"

#include <easylogging++.cc>

// The library's shared storage is defined once for the program, here, beside its .cc included
// above.
INITIALIZE_EASYLOGGINGPP

namespace vornik_log {

void ConfigureFileLog(const std::string& filePath) {
  el::Configurations conf;
  conf.setToDefault();
  conf.set(el::Level::Info, el::ConfigurationType::Format, "%datetime--[Thread](%thread) %msg");
  conf.set(el::Level::Info, el::ConfigurationType::Enabled, "true");
  conf.set(el::Level::Info, el::ConfigurationType::ToStandardOutput, "true");
  conf.set(el::Level::Info, el::ConfigurationType::ToFile, "true");
  conf.set(el::Level::Info, el::ConfigurationType::Filename, filePath);
  el::Loggers::reconfigureLogger("default", conf);
  el::Loggers::addFlag(el::LoggingFlag::DisableApplicationAbortOnFatalLog);
  el::Loggers::removeFlag(el::LoggingFlag::LogDetailedCrashReason);
}

void DisableLog() {
  el::Configurations conf;
  conf.setToDefault();
  // Global turns off every level, not only Info.
  conf.set(el::Level::Global, el::ConfigurationType::Enabled, "false");
  el::Loggers::reconfigureLogger("default", conf);
}

}  // namespace vornik_log
