// The process entry of the downloader. Runs on the process's first thread,
// which becomes the UI thread. commandLine is the command line without the
// program name. Every path returns 0.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

class InstallUIMainWnd;
namespace platform {
class NamedMutex;
}

int wWinMain(void* instance, void* previousInstance, const std::wstring& commandLine,
             int showCommand);

// The ordered shutdown after the message loop: releases the single-instance
// mutex, stops the window's attempt, joins its threads (at most threadWaitMs
// each), lets the event logger end, cleans the libraries up and destroys the
// window, logging " Wait exit 1" to " Wait exit 3" on the way. When a thread
// does not end in time nothing it may use is destroyed: after the third line
// the telemetry drain run is started and the process ends at once with 0.
void ShutdownAfterLoop(std::unique_ptr<platform::NamedMutex>* mutex,
                       std::unique_ptr<InstallUIMainWnd>* window, uint32_t threadWaitMs);
