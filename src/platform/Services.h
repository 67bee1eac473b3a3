// The service control manager: systemd, asked through the systemctl program
// (searched in $PATH, so tests put a script of their own first). Any thread;
// blocks for the systemctl runs, never longer than the limit given.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Results of StopService, numbered as the installer reports them.
constexpr int kServiceStopDone = 0;            // not running, or stopped now
constexpr int kServiceManagerUnavailable = 1;  // no systemctl, or no systemd behind it
constexpr int kServiceMissing = 2;             // no such unit
constexpr int kServiceStatusUnreadable = 3;    // the status query failed or timed out
constexpr int kServiceStopFailed = 4;          // the stop failed or did not end in time

// Stops the service when it is running and waits for it to be stopped, all
// within limitMs: "systemctl show-environment" (the manager is reachable),
// "systemctl status NAME" (exit 0 running; 1 to 3 not running; 4 no such
// unit) and "systemctl stop NAME", which returns once the unit has stopped.
// A systemctl still running when the limit is reached is killed; a stop cut
// short that way counts as failed. Its output goes to /dev/null.
int StopService(const std::wstring& name, uint32_t limitMs);

}  // namespace platform
