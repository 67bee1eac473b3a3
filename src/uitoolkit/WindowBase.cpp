/*
 * Ties a control tree built from a skin to a native window of the backend and to the process's
 * MessageQueue. Create loads the skin, makes the native window and registers with the queue. For a
 * top-level window it also makes a class-name registration whose hook posts kMsgPresent. Posted
 * messages return through DeliverPostedMessage to HandleBackendMessage. Teardown runs from
 * OnNativeDestroyed when the backend destroys the native window, or from the destructor; each ends
 * a pending modal loop. ShowModal shares a ModalState with its loop's predicate, so the loop can
 * end even after this object is deleted.
 */
#include "uitoolkit/WindowBase.h"

#include "Logging.h"
#include "platform/Encoding.h"
#include "platform/WindowRegistry.h"
#include "uitoolkit/Backend.h"
#include "uitoolkit/Control.h"
#include "uitoolkit/NativeWindow.h"
#include "uitoolkit/SkinPackage.h"

namespace ui {

WindowBase::WindowBase() = default;

WindowBase::~WindowBase() {
  MessageQueue::Instance().Unregister(this);
  classRegistration_.reset();
  // Ends a modal loop whose window object is deleted without the native window going first;
  // ShowModal then returns the result held in ModalState, 0 unless set.
  if (modal_) modal_->ended = true;
  // The native object's destructor takes the window down without calling back.
  native_.reset();
  // The root is detached after the native window is gone, so the controls, destroyed later with
  // markup_, no longer call back into this object.
  if (markup_.root) markup_.root->SetOwner(nullptr);
}

bool WindowBase::Create(WindowBase* parent, const std::wstring& title, uint32_t style,
                        uint32_t /*exStyle*/, int x, int y, int width, int height) {
  // A second Create on a live window fails and leaves it untouched.
  if (native_) return false;
  LoadSkin();
  // The skin size wins only when both sides are positive; a skin size of 0x300 keeps the size
  // given.
  if (markup_.window.size.cx > 0 && markup_.window.size.cy > 0) {
    width = markup_.window.size.cx;
    height = markup_.window.size.cy;
  }
  std::unique_ptr<NativeWindow> native = GetBackend().CreateNativeWindow(this);
  // The parent's native window is passed only when the parent exists; without one the native
  // window gets null.
  if (!native || !native->Create(title, style, x, y, width, height,
                                 parent ? parent->native_.get() : nullptr)) {
    LOG(INFO) << " window could not be created: " << platform::ToUtf8(GetWindowClassName());
    return false;
  }
  // Set only on success; a failed Create still leaves the loaded skin in markup_.
  parent_ = parent;
  native_ = std::move(native);
  MessageQueue::Instance().Register(this);
  if (!parent) {
    // Top-level windows can be found by class name from other processes.
    classRegistration_ = std::make_unique<platform::WindowClassRegistration>(
        GetWindowClassName(), [this] { PostMessage(kMsgPresent); });
  }
  // Laid out before InitWindow, so the subclass finds its controls already placed.
  LayoutClient(width, height);
  InitWindow();
  return true;
}

void WindowBase::LoadSkin() {
  // In the zip resource the skin files sit at the package root; the skin
  // folder names where loose files would lie, and is tried second.
  const std::wstring file = GetSkinFile();
  if (file.empty()) return;
  const SkinPackage* package = GetResourcePackage();
  const std::wstring inFolder = GetSkinFolder() + file;
  // With the folder "skin/" and the file "main.xml", the folder path "skin/main.xml" is used only
  // when the package lacks "main.xml" at its root and has "skin/main.xml". Without a package, or
  // when neither exists, the root name is used.
  const bool atRoot = package == nullptr || package->HasEntry(file) || !package->HasEntry(inFolder);
  markup_ = BuildWindowMarkup(atRoot ? file : inFolder);
  if (!markup_.root) {
    LOG(INFO) << " skin file gave no controls: " << platform::ToUtf8(file);
    return;
  }
  markup_.root->SetOwner(this);
  // The router gets a root only when the skin produced one.
  router_.SetRoot(markup_.root.get());
}

void WindowBase::LayoutClient(int width, int height) {
  if (markup_.root) markup_.root->SetPos(Rect{0, 0, width, height});
}

int WindowBase::ShowModal() {
  if (!native_) return -1;
  // The loop's state outlives this object, which its final hook may delete.
  auto state = std::make_shared<ModalState>();
  modal_ = state;
  WindowBase* owner = parent_;
  // Remembered so the owner is left enabled afterwards if it was enabled before.
  const bool ownerWasEnabled = owner != nullptr && owner->IsInputEnabled();
  if (owner != nullptr) owner->SetInputEnabled(false);
  ShowWindow(true, true);
  // The predicate holds the shared state, not this, so it stays valid if the window deletes
  // itself.
  GetBackend().RunModalLoop([state] { return state->ended; });
  // The owner's native window may have gone during the loop. IsWindow checks for that, and the
  // owner object itself must still exist.
  if (owner != nullptr && owner->IsWindow()) {
    // The owner ends up enabled if it was enabled before or was enabled during the loop. This line
    // never disables it.
    owner->SetInputEnabled(ownerWasEnabled || owner->IsInputEnabled());
    // An owner the dialog hid on its way out (the cancel question) stays hidden.
    if (owner->IsWindowVisible()) owner->Restore();
  }
  // Read from the shared state, because this object may already be deleted.
  return state->result;
}

void WindowBase::SetInputEnabled(bool enabled) {
  inputEnabled_ = enabled;
  if (native_) native_->SetInputEnabled(enabled);
}

// Goes through the queue, so the close is handled after messages posted earlier, even when Close
// is called from a handler.
void WindowBase::Close(int result) { PostMessage(kMsgClose, static_cast<uintptr_t>(result)); }

void WindowBase::CenterWindow() {
  if (native_) native_->Center();
}

void WindowBase::ShowWindow(bool show, bool takeFocus) {
  if (native_) native_->Show(show, takeFocus);
}

bool WindowBase::IsWindowVisible() const { return native_ && native_->IsShown(); }

void WindowBase::Minimize() {
  if (native_) native_->Minimize();
}

void WindowBase::Restore() {
  if (native_) native_->Present();
}

void WindowBase::ResizeClient(int width, int height) {
  if (!native_) return;
  native_->Resize(width, height);
  // Lays out with the requested size at once, without waiting for the backend to report the new
  // size.
  LayoutClient(width, height);
}

void WindowBase::GetWindowRect(int* x, int* y, int* width, int* height) const {
  *x = *y = *width = *height = 0;
  if (native_) native_->GetRect(x, y, width, height);
}

bool WindowBase::PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return MessageQueue::Instance().Post(this, message, wParam, lParam);
}

bool WindowBase::SetTimer(uint32_t id, uint32_t elapseMs) {
  return native_ && native_->SetTimer(id, elapseMs);
}

void WindowBase::KillTimer(uint32_t id) {
  if (native_) native_->KillTimer(id);
}

Control* WindowBase::FindControl(const std::wstring& name) const {
  return markup_.root ? ui::FindControl(markup_.root.get(), name) : nullptr;
}

void WindowBase::DeliverPostedMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  HandleBackendMessage(message, wParam, lParam);
}

bool WindowBase::KeyPress(const KeyEvent& key) {
  // Keys are dropped while ShowModal of a child has disabled this window.
  if (!native_ || !inputEnabled_) return false;
  if (router_.KeyPress(key)) return true;
  // May close the window, and a dialog may delete itself in the end.
  return OnKey(key);
}

void WindowBase::HandleBackendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  bool handled = false;
  HandleMessage(message, wParam, lParam, handled);
  // HandleMessage may have destroyed the native window; default handling then stops.
  if (handled || !native_) return;
  switch (message) {
    case kMsgClose:
      // native_ is checked again because OnClose may have destroyed the window itself.
      if (OnClose() && native_) {
        // Stored before Destroy because OnNativeDestroyed copies it into the modal state: Close(2)
        // posts wParam 2, and ShowModal returns 2.
        closeResult_ = static_cast<int>(wParam);
        // May end in OnFinalMessage, which may delete this object.
        native_->Destroy();
      }
      return;
    case kMsgPresent:
      LOG(INFO) << " bring window to front";
      native_->Present();
      return;
    default:
      // Other messages below kMsgUser are ignored here, as is the answer of HandleCustomMessage.
      if (message >= kMsgUser) HandleCustomMessage(message, wParam, lParam);
      return;
  }
}

void WindowBase::OnNativeDestroyed() {
  MessageQueue::Instance().Unregister(this);
  classRegistration_.reset();
  router_.Forget(markup_.root.get());
  // The backend calls this as the last thing of its destroy handler, so the
  // native object may go now.
  native_.reset();
  // Reset so the destructor does not end this loop a second time.
  if (modal_) {
    modal_->result = closeResult_;
    modal_->ended = true;
    modal_.reset();
  }
  // The last step: nothing after it touches members, since OnFinalMessage may delete this.
  OnFinalMessage();
}

void WindowBase::SendNotify(const Notification& notification) { Notify(notification); }

void WindowBase::Notify(const Notification& n) {
  // A notification of any other type is ignored.
  if (n.type == L"click") {
    OnClick(n);
  } else if (n.type == L"selectchanged") {
    OnSelectChanged(n);
  } else if (n.type == L"itemselect") {
    OnItemSelect(n);
  } else if (n.type == L"link") {
    OnLink(n);
  } else if (n.type == L"headerclick") {
    OnHeaderClick(n);
  } else if (n.type == L"itemactivate") {
    OnItemActivate(n);
  }
}

void WindowBase::OnControlChanged(Control*) {
  if (native_) native_->Invalidate();
}

void WindowBase::OnControlRemoved(Control* control) {
  router_.Forget(control);
  if (native_) native_->Invalidate();
}

void WindowBase::OpenDropList(Combo* combo) {
  // No drop list opens while the window takes no input.
  if (native_ && inputEnabled_) native_->OpenDropList(combo);
}

void RunMessageLoop() {
  // Without a display, Initialize fails and this returns at once without running a loop.
  if (GetBackend().Initialize()) GetBackend().RunLoop();
}

void PostQuitMessage() { GetBackend().QuitLoop(); }

}  // namespace ui
