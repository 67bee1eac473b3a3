#include "dialogs/MessageBoxWnd.h"

#include "Common/FlowMessages.h"
#include "LanguageText.h"
#include "Logging.h"
#include "ProductConfig.h"
#include "dialogs/MessageBoxTexts.h"
#include "uitoolkit/Control.h"
#include "uitoolkit/ControlSearch.h"
#include "uitoolkit/Messages.h"

namespace {

// Window class style and window styles, as the Windows program passes them:
// double clicks, redraw on resize, save the bits under the dialog; a
// captioned pop-up, shown as a tool window with a modal frame.
constexpr uint32_t kClassStyle = 0x0008u | 0x0001u | 0x0002u | 0x0800u;
constexpr uint32_t kStyleCaption = 0x00C00000u;
constexpr uint32_t kExStyle = 0x00000080u | 0x00000001u;
constexpr int kInitialWidth = 452;
constexpr int kInitialHeight = 190;

constexpr int kResultYes = 1;
constexpr int kResultNo = 2;

}  // namespace

MessageBoxWnd::MessageBoxWnd(EnumMsgType kind, EnumLanguage language, const std::wstring& text)
    : kind_(kind), language_(language), text_(text) {}

MessageBoxWnd::~MessageBoxWnd() = default;

int MessageBoxWnd::Show(ui::WindowBase* parent, EnumMsgType kind, EnumLanguage language,
                        const std::wstring& text) {
  return (new MessageBoxWnd(kind, language, text))->ShowModal(parent);
}

int MessageBoxWnd::ShowModal(ui::WindowBase* parent) {
  if (!Create(parent, L"MSGUIDemo", ui::kStylePopup | kStyleCaption, kExStyle, 0, 0, kInitialWidth,
              kInitialHeight)) {
    LOG(INFO) << " message dialog could not be shown, kind " << static_cast<int>(kind_);
    // No window, so no final message will release the object.
    delete this;
    return kNoWindow;
  }
  // A minimised main window comes back first, so the dialog has something to sit on.
  if (parent != nullptr) parent->Restore();
  CenterWindow();
  // The base's loop never touches this object after the window is gone.
  return ui::WindowBase::ShowModal();
}

uint32_t MessageBoxWnd::GetClassStyle() const { return kClassStyle; }

std::wstring MessageBoxWnd::GetSkinFile() const { return MessageBoxSkinFile(kind_); }

void MessageBoxWnd::InitWindow() {
  noBtn_ = FindControl(L"btn_no");
  FillTexts();
  StartAutoConfirmIfAlone();
}

void MessageBoxWnd::FillTexts() {
  if (!MessageBoxKindHasTexts(kind_)) return;
  // The trees are shared and read-only; the search wants a mutable pointer.
  auto* tree = const_cast<ui::Control*>(GetLanguageTree(language_));
  const ui::Control* page = ui::FindControl(tree, kMessagePageSection);
  if (page == nullptr) {
    LOG(INFO) << " message texts missing for language " << static_cast<int>(language_);
  }
  FillMessageBoxTexts(GetRoot(), kind_, page, text_);
}

void MessageBoxWnd::StartAutoConfirmIfAlone() {
  const bool unattended = unattended_.has_value() ? *unattended_ : ProductConfig::AutoRun();
  if (!unattended || (noBtn_ != nullptr && noBtn_->IsVisible())) return;
  SetTimer(TIMER_AUTORUN_CONFIRM_ID, autoConfirmDelayMs_);
}

intptr_t MessageBoxWnd::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t /*lParam*/,
                                      bool& handled) {
  handled = false;
  if (message == ui::kMsgTimer && wParam == TIMER_AUTORUN_CONFIRM_ID) {
    KillTimer(TIMER_AUTORUN_CONFIRM_ID);
    OnButton(L"btn_yes");
  }
  return 0;
}

void MessageBoxWnd::OnClick(const ui::Notification& notification) {
  if (notification.sender != nullptr) OnButton(notification.sender->GetName());
}

bool MessageBoxWnd::OnKey(const ui::KeyEvent& key) {
  if (key.control) return false;
  if (key.key == ui::Key::Enter) {
    const ui::Control* yes = FindControl(L"btn_yes");
    if (yes == nullptr || !yes->IsVisible() || !yes->IsEnabled()) return false;
    OnButton(L"btn_yes");
    return true;
  }
  if (key.key == ui::Key::Escape) {
    OnButton(L"closebtn");
    return true;
  }
  return false;
}

bool MessageBoxWnd::ClearsAppData() const {
  return kind_ == MsgInstallTimeout || kind_ == MsgMd5Fail;
}

bool MessageBoxWnd::ClosesParentOnNo() const {
  return kind_ == MsgUrlFail || kind_ == MsgInternetFail || kind_ == MsgInternetTimeout;
}

void MessageBoxWnd::PostClearAppData() {
  if (ui::WindowBase* parent = GetParentWindow()) parent->PostMessage(WM_CLEAR_APP_DATA);
}

void MessageBoxWnd::OnButton(const std::wstring& name) {
  ui::WindowBase* parent = GetParentWindow();
  if (name == L"closebtn") {
    if (ClearsAppData()) PostClearAppData();
    Close(kResultNo);
  } else if (name == L"minbtn") {
    Minimize();
  } else if (name == L"btn_yes") {
    if (kind_ == MsgFinish || kind_ == MsgCancel) {
      // The installer is about to go: nothing of it stays on the screen meanwhile.
      ShowWindow(false);
      if (parent != nullptr) parent->ShowWindow(false);
    } else if (ClearsAppData()) {
      PostClearAppData();
    }
    Close(kResultYes);
  } else if (name == L"btn_no") {
    if (ClearsAppData()) {
      PostClearAppData();
      // The first request ends the dialog; the second finds it gone.
      Close(kResultYes);
      Close(kResultNo);
    } else if (ClosesParentOnNo()) {
      // Giving up on the download ends the installer.
      if (parent != nullptr) parent->Close();
      Close(kResultNo);
      Close(kResultNo);
    } else {
      Close(kResultNo);
    }
  }
}

void MessageBoxWnd::OnFinalMessage() {
  ui::WindowBase::OnFinalMessage();
  delete this;
}
