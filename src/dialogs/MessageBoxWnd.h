// The message dialog: every question and failure the installer shows goes
// through one small modal window built from the skin. The caller names the
// kind, the interface language and, for MsgSuggestSSD, the text to insert;
// the dialog shows one or two buttons and returns which one ended it:
//   1  btn_yes (and btn_no of MsgInstallTimeout / MsgMd5Fail),
//   2  btn_no or the close box,
//   kNoWindow (-1) when no window could be made (no display, no skin); the
//      dialog then did nothing, posted nothing and is already gone.
// Side effects on the parent: kinds MsgInstallTimeout and MsgMd5Fail post
// WM_CLEAR_APP_DATA to it on every way out (so a retry downloads afresh);
// btn_yes of MsgFinish and MsgCancel hides it; btn_no of MsgUrlFail,
// MsgInternetFail and MsgInternetTimeout posts it a close request. Without a
// parent nothing is posted or hidden.
// Keys: Enter presses btn_yes (when it shows), Escape the close box, with
// everything those buttons do.
// Unattended runs (ProductConfig::AutoRun) confirm a one-button dialog by
// themselves after kAutoConfirmDelayMs; two-button dialogs wait for the user.
//
// Ownership: the object lives on the heap (the destructor is private) and
// releases itself when its window is gone; ShowModal hands it over, so the
// caller must not touch it after that call, whatever the result. A dialog
// that is never shown must be shown or leaks.
// Threads: UI thread only.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "EnumLanguage.h"
#include "dialogs/EnumMsgType.h"
#include "uitoolkit/WindowBase.h"

class MessageBoxWnd : public ui::WindowBase {
 public:
  static constexpr uint32_t TIMER_AUTORUN_CONFIRM_ID = 777;
  static constexpr uint32_t kAutoConfirmDelayMs = 1000;
  static constexpr int kNoWindow = -1;

  MessageBoxWnd(EnumMsgType kind, EnumLanguage language, const std::wstring& text);

  // Creates the window over parent (may be null), brings a minimised parent
  // back, centres the dialog over it (or on the screen), and runs the modal
  // loop while the parent takes no input. The object is gone on return.
  int ShowModal(ui::WindowBase* parent);

  // Constructs and shows a dialog in one call.
  static int Show(ui::WindowBase* parent, EnumMsgType kind, EnumLanguage language,
                  const std::wstring& text);

  // Overrides the unattended switch, which is otherwise read when the window
  // is built. Call before ShowModal.
  void SetUnattended(bool unattended) { unattended_ = unattended; }
  // How long an unattended one-button dialog waits before confirming.
  void SetAutoConfirmDelay(uint32_t delayMs) { autoConfirmDelayMs_ = delayMs; }

  EnumMsgType GetKind() const { return kind_; }

 protected:
  std::wstring GetWindowClassName() const override { return L"MESSAGEBOX_UI_Frame"; }
  uint32_t GetClassStyle() const override;
  std::wstring GetSkinFolder() const override { return L"skin\\"; }
  std::wstring GetSkinFile() const override;
  intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam,
                         bool& handled) override;
  void InitWindow() override;
  void OnClick(const ui::Notification& notification) override;
  bool OnKey(const ui::KeyEvent& key) override;
  void OnFinalMessage() override;

 private:
  ~MessageBoxWnd() override;

  void FillTexts();
  void StartAutoConfirmIfAlone();
  void OnButton(const std::wstring& name);
  bool ClearsAppData() const;
  bool ClosesParentOnNo() const;
  void PostClearAppData();

  const EnumMsgType kind_;
  const EnumLanguage language_;
  const std::wstring text_;
  std::optional<bool> unattended_;
  uint32_t autoConfirmDelayMs_ = kAutoConfirmDelayMs;
  // Whether the second button shows decides the unattended confirmation.
  ui::Control* noBtn_ = nullptr;
};
