// The process-wide event logger made new for a test: reporting to the test's
// recorder, with its log folder under the sandbox's APPDATA as the program's
// start-up sets it. Header-only: the support library does not link the
// program's modules; the test programs that use this do.
#pragma once
#include "SingleUserLog.h"
#include "reportsdk/IWebLog.h"

namespace testing_support {

inline CSingleUserLog* UseFreshEventLogger(IWebLog* report) {
  CSingleUserLog* log = CSingleUserLog::GetInstance();
  log->SetReportObjForTesting(report);
  log->ResetForTesting();
  log->InitLogPath(L"lumaclear_setup");
  return log;
}

}  // namespace testing_support
