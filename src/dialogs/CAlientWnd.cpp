/*
 * Shows an animated launch window while a background starter runs the product program. InitWindow
 * starts the frame timer and the starter. After a successful start the starter waits the display
 * time, or until the destructor signals stop_, and then posts a close. On failure it logs DL019
 * and posts kMsgShowHint, so the UI thread shows the shortcut hint and then closes the window.
 * Animation frames come from one atomic tick counter shared by every instance.
 */
#include "dialogs/CAlientWnd.h"

#include <cstdio>

#include "FuntionImpl.h"
#include "LanguageText.h"
#include "Logging.h"
#include "SingleUserLog.h"
#include "uitoolkit/Control.h"
#include "uitoolkit/Messages.h"
#include "uitoolkit/SystemMessageBox.h"
#include "uitoolkit/Values.h"

namespace {

// The message dialog's class style and a captioned pop-up (see MessageBoxWnd).
constexpr uint32_t kClassStyle = 0x0008u | 0x0001u | 0x0002u | 0x0800u;
constexpr uint32_t kStyleCaption = 0x00C00000u;
constexpr int kInitialWidth = 600;
constexpr int kInitialHeight = 400;
// The starter could not start the product: show the shortcut hint.
constexpr uint32_t kMsgShowHint = ui::kMsgUser + 1;

// A function-local static, so all windows share one count and the animation resumes where it
// stopped; only the test hook resets it.
std::atomic<int>& Ticks() {
  static std::atomic<int> ticks{0};
  return ticks;
}

}  // namespace

// A display time of zero or less gives 0 ms; otherwise seconds become milliseconds, e.g. 5 → 5000.
CAlientWnd::CAlientWnd(int32_t adminFlag, const std::wstring& quotedProgramPath,
                       const std::wstring& version, const std::wstring& productName,
                       int displaySeconds, EnumLanguage language)
    : adminFlag_(adminFlag),
      quotedProgramPath_(quotedProgramPath),
      version_(ShortVersion(version)),
      productName_(productName),
      language_(language),
      displayMs_(displaySeconds > 0 ? static_cast<uint32_t>(displaySeconds) * 1000u : 0u) {}

// Setting stop_ first wakes a starter blocked in stop_.Wait, so the wait below ends without the
// full display time; the starter's callbacks capture this, so it must end before the members go.
CAlientWnd::~CAlientWnd() {
  stop_.Set();
  if (starter_.IsSet()) starter_.Wait(UINT32_MAX);
}

std::wstring CAlientWnd::ShortVersion(const std::wstring& version) {
  size_t dots = 0;
  for (size_t i = 0; i < version.size(); ++i) {
    if (version[i] == L'.' && ++dots == 3) return version.substr(0, i);
  }
  return version;
}

std::wstring CAlientWnd::FramePicture(int tick) {
  // The second modulo keeps negative ticks in range, e.g. tick -1 gives the last frame; frame 7
  // gives "skin/gif/bg07.png".
  const int frame = ((tick % kFrameCount) + kFrameCount) % kFrameCount;
  wchar_t name[32];
  std::swprintf(name, sizeof name / sizeof name[0], L"skin/gif/bg%.2d.png", frame);
  return name;
}

int CAlientWnd::TickCounter() { return Ticks().load(); }

void CAlientWnd::ResetTickCounterForTesting() { Ticks().store(0); }

uint32_t CAlientWnd::GetClassStyle() const { return kClassStyle; }

// Returns kNoWindow when creation fails, otherwise the modal result, e.g. kCloseResult after the
// close button.
int CAlientWnd::ShowLaunch() {
  if (!Create(nullptr, productName_, ui::kStylePopup | kStyleCaption, 0, 0, 0, kInitialWidth,
              kInitialHeight)) {
    LOG(INFO) << " launch window could not be shown";
    return kNoWindow;
  }
  CenterWindow();
  ShowWindow(true);
  return ui::WindowBase::ShowModal();
}

void CAlientWnd::InitWindow() {
  for (const wchar_t* name : {L"closebtn", L"minbtn", L"version"}) {
    if (FindControl(name) == nullptr) LOG(INFO) << " launch window control missing";
  }
  // May stay null; ShowNextFrame then only advances the counter.
  foreImage_ = FindControl(L"foreImage");
  SetTimer(kFrameTimerId, kFrameMs);
  // A starter that ends by an error still closes the window: it never
  // stays up without anybody to close it.
  starter_.Start(
      "launch starter", [this] { RunStarter(); }, [this] { PostMessage(ui::kMsgClose, 0); });
}

// Runs on the starter thread, so it talks to the window only through posted messages.
void CAlientWnd::RunStarter() {
  if (FuntionImpl::StartTargetMainExe(quotedProgramPath_, adminFlag_) == -1) {
    CSingleUserLog::GetInstance()->AddUserLog("Other", "FlowError", "DL019");
    // The box is the UI thread's; the window closes once it is dismissed.
    PostMessage(kMsgShowHint);
    return;
  }
  stop_.Wait(displayMs_);
  PostMessage(ui::kMsgClose, 0);
}

void CAlientWnd::ShowNextFrame() {
  // fetch_add returns the old value, so the first frame shown is tick 0.
  const int tick = Ticks().fetch_add(1);
  if (foreImage_ != nullptr) foreImage_->SetBkImage(ui::ParsePicture(FramePicture(tick)));
}

bool CAlientWnd::HandleCustomMessage(uint32_t message, uintptr_t /*wParam*/, intptr_t /*lParam*/) {
  if (message != kMsgShowHint) return false;
  const std::wstring text =
      GetLanguageText(L"message_page", L"ClickShortcutToLaunchText", language_);
  if (hintBox_) {
    hintBox_(text);
  } else {
    ui::ShowSystemMessageBox(std::wstring(), text);
  }
  Close(0);
  return true;
}

intptr_t CAlientWnd::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t /*lParam*/,
                                   bool& handled) {
  handled = false;
  // Only the frame timer is claimed; every other message is left with handled false.
  if (message == ui::kMsgTimer && wParam == kFrameTimerId) {
    ShowNextFrame();
    handled = true;
  }
  return 0;
}

void CAlientWnd::OnClick(const ui::Notification& notification) {
  if (notification.sender == nullptr) return;
  const std::wstring& name = notification.sender->GetName();
  if (name == L"closebtn") {
    Close(kCloseResult);
  } else if (name == L"minbtn") {
    Minimize();
  }
}
