// CAlientWnd: the launch window. A small transparent window (transWnd.xml)
// with a looping picture sequence that stands in for the main window while
// the installed product starts.
//
// At initialisation it starts a 50 ms frame timer and a starter thread. The
// starter starts the product (FuntionImpl::StartTargetMainExe); when that
// succeeds it waits the display time and asks the window to close. When it
// fails it reports "Other"/"FlowError"/"DL019" and asks the UI thread to show
// the shortcut hint ("ClickShortcutToLaunchText" of "message_page") in a
// plain system box; the window closes once the box is dismissed. The thread
// never touches a control: it posts to the window.
//
// Each frame tick shows "skin/gif/bg%.2d.png" of a process-wide tick counter
// modulo 21 in foreImage. closebtn closes the window with result 2, minbtn
// minimises it.
//
// UI thread, apart from the starter thread, which the destructor stops (a
// running display wait is cut short) and joins.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "EnumLanguage.h"
#include "platform/ManualResetEvent.h"
#include "platform/ThreadHandle.h"
#include "uitoolkit/WindowBase.h"

class CAlientWnd : public ui::WindowBase {
 public:
  static constexpr uint32_t kFrameTimerId = 1;
  static constexpr uint32_t kFrameMs = 50;
  static constexpr int kFrameCount = 21;
  static constexpr int kCloseResult = 2;
  static constexpr int kNoWindow = -1;

  CAlientWnd(int32_t adminFlag, const std::wstring& quotedProgramPath, const std::wstring& version,
             const std::wstring& productName, int displaySeconds, EnumLanguage language);
  ~CAlientWnd() override;

  // Creates the window without owner (a captioned pop-up, 600 by 400 until
  // the skin sets its size), centres and shows it, and runs it modally until
  // it closes. Returns the close result, or kNoWindow without a display (the
  // product is then not started here).
  int ShowLaunch();

  // The frame picture of a tick count.
  static std::wstring FramePicture(int tick);
  // The process-wide tick counter (ticks shown so far).
  static int TickCounter();
  static void ResetTickCounterForTesting();
  // The version text up to its third part ("1.2.3.4" gives "1.2.3").
  static std::wstring ShortVersion(const std::wstring& version);

  const std::wstring& Version() const { return version_; }
  // The display wait (Gif_duration seconds) in milliseconds.
  void SetDisplayMsForTesting(uint32_t ms) { displayMs_ = ms; }
  // Replaces the system box of the shortcut hint.
  void SetHintBoxForTesting(std::function<void(const std::wstring& text)> box) {
    hintBox_ = std::move(box);
  }

 protected:
  std::wstring GetWindowClassName() const override { return L"CALIENTWND_UI_Frame"; }
  uint32_t GetClassStyle() const override;
  std::wstring GetSkinFolder() const override { return L"skin\\"; }
  std::wstring GetSkinFile() const override { return L"transWnd.xml"; }
  void InitWindow() override;
  void OnClick(const ui::Notification& notification) override;
  bool HandleCustomMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam,
                         bool& handled) override;

 private:
  void RunStarter();
  void ShowNextFrame();

  const int32_t adminFlag_;
  const std::wstring quotedProgramPath_;
  const std::wstring version_;
  const std::wstring productName_;
  const EnumLanguage language_;
  uint32_t displayMs_;
  std::function<void(const std::wstring& text)> hintBox_;
  ui::Control* foreImage_ = nullptr;
  platform::ManualResetEvent stop_;
  platform::ThreadHandle starter_;
};
