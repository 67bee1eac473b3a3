/*
 * Logs why, flushes all loggers, then ends the process with code 0.
 */
#include "Common/ProcessExit.h"

#include "Logging.h"
#include "platform/FileLock.h"

void LeaveProcessNow(const char* why) {
  LOG(INFO) << " Leaving the process now: " << why;
  el::Loggers::flushAll();
  platform::ExitProcess(0);
}
