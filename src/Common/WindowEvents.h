// The main window's and the install flow's events: the event logger's three
// forms with the texts that all of their callers pass the same way. Any thread.
#pragma once
#include <cstdint>
#include <string>

#include "SingleUserLog.h"
#include "platform/System.h"

namespace window_events {

inline CSingleUserLog* EventLog() { return CSingleUserLog::GetInstance(); }

inline void Event(const char* category, const char* action, const std::string& label) {
  EventLog()->AddUserLog(category, action, label.c_str());
}

// A step of one of the installer's core functions ("Downloading", "Installing", ...).
inline void Funnel(const char* coreFunction, int32_t step, const char* action) {
  EventLog()->AddUserLog_funnel("CoreFuncEvent", coreFunction, step, "Download", action, "null",
                                false, false);
}

inline void Pair(const char* category, const char* action, const std::string& key,
                 const std::string& value) {
  EventLog()->AddUserLog_funnelEx(category, action, key, value, false);
}

// Whole seconds since a tick count.
inline int SecondsSince(uint32_t tick) {
  return static_cast<int>((platform::GetTickCount() - tick) / 1000);
}

}  // namespace window_events
