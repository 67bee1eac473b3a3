// The window base over a recording backend: modal results, the owner
// disabled meanwhile, messages posted from several threads arriving in
// order while a modal window runs, notification dispatch by name, timers,
// the two-height resize, closing.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "FakeBackend.h"
#include "TestZip.h"
#include "support/TestEnvironment.h"
#include "uitoolkit/ResourcePackage.h"
#include "uitoolkit/SystemMessageBox.h"
#include "uitoolkit/WindowBase.h"

namespace {

// Message ids above kMsgUser that the tests post and their onCustom handlers tell apart.
constexpr uint32_t kOpenDialog = ui::kMsgUser + 1;
constexpr uint32_t kCount = ui::kMsgUser + 2;
constexpr uint32_t kCloseWith = ui::kMsgUser + 3;

// The package every test window reads: a small main window and a dialog.
void UseTestPackage() {
  // Built once and reused by every test: a main window with a 30-high button and edit, and a 500
  // by 190 dialog.
  static const std::vector<unsigned char> bytes =
      uitest::TestZip()
          .Add("main.xml", R"(<Window size="650,560"><VerticalLayout name="root">
                 <Button name="ok" height="30"/><Edit name="path" height="30"/>
                 </VerticalLayout></Window>)")
          .Add("dialog.xml", R"(<Window size="500,190"><VerticalLayout name="msg_root"/></Window>)")
          .Build();
  // A fatal assertion inside this helper returns only from the helper, not from the calling SetUp.
  ASSERT_TRUE(ui::SetResourcePackage(bytes.data(), bytes.size()));
}

// Records what each hook of the window base receives, so tests can check which hook was reached
// and in what order.
class TestWindow : public ui::WindowBase {
 public:
  explicit TestWindow(std::wstring skin) : skin_(std::move(skin)) {}

  std::vector<std::wstring> handled;  // handler name per notification
  std::vector<uint32_t> rawMessages;
  std::vector<ui::Key> keys;  // what reached OnKey
  // While empty, HandleCustomMessage reports every custom message unhandled.
  std::function<bool(uint32_t, uintptr_t)> onCustom;
  // Refuses one close only: OnClose clears it when refusing.
  bool refuseClose = false;
  // Counts OnFinalMessage calls, which the tests expect exactly once per closed window.
  int finalMessages = 0;

 protected:
  std::wstring GetWindowClassName() const override { return L"TEST_UI_Frame"; }
  std::wstring GetSkinFolder() const override { return L"skin\\"; }
  std::wstring GetSkinFile() const override { return skin_; }
  void OnFinalMessage() override { ++finalMessages; }
  void OnClick(const ui::Notification&) override { handled.push_back(L"OnClick"); }
  void OnSelectChanged(const ui::Notification&) override { handled.push_back(L"OnSelectChanged"); }
  void OnItemSelect(const ui::Notification&) override { handled.push_back(L"OnItemSelect"); }
  void OnLink(const ui::Notification&) override { handled.push_back(L"OnLink"); }
  void OnHeaderClick(const ui::Notification&) override { handled.push_back(L"OnHeaderClick"); }
  void OnItemActivate(const ui::Notification&) override { handled.push_back(L"OnItemActivate"); }
  bool OnKey(const ui::KeyEvent& key) override {
    keys.push_back(key.key);
    // Takes Escape and leaves every other key to the caller.
    return key.key == ui::Key::Escape;
  }
  bool OnClose() override {
    if (!refuseClose) return true;
    refuseClose = false;
    return false;
  }
  bool HandleCustomMessage(uint32_t message, uintptr_t wParam, intptr_t) override {
    return onCustom && onCustom(message, wParam);
  }
  // Records each raw message and leaves it unhandled so the normal processing still runs.
  intptr_t HandleMessage(uint32_t message, uintptr_t, intptr_t, bool& handled) override {
    rawMessages.push_back(message);
    handled = false;
    return 0;
  }

 private:
  std::wstring skin_;
};

class WindowBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestPackage();
    ui::SetBackend(&backend_);
  }
  void TearDown() override {
    // Delivers what is still queued while the backend is set, then checks the backend never timed
    // out.
    ui::MessageQueue::Instance().Dispatch();
    ui::SetBackend(nullptr);
    EXPECT_FALSE(backend_.TimedOut());
  }
  bool Create(TestWindow& window, TestWindow* parent = nullptr) {
    // Placed at 10, 20 with 600 by 400; the skin's own size replaces that, as the first test
    // shows.
    return window.Create(parent, L"Vornik Lumaclear", ui::kStylePopup, 0, 10, 20, 600, 400);
  }

  testing_support::TestEnvironment env_;  // the windows' class registrations go here
  uitest::FakeBackend backend_;
};

TEST_F(WindowBaseTest, CreateBuildsTheSkinAtItsSizeFromThePackageRoot) {
  TestWindow window(L"main.xml");
  ASSERT_TRUE(Create(window));
  uitest::FakeNativeWindow* native = backend_.Last();
  EXPECT_EQ(650, native->width);
  EXPECT_EQ(560, native->height);
  ASSERT_NE(nullptr, window.FindControl(L"ok"));
  // The skin stacks the 30-high button at the top of the root across the full 650 width.
  EXPECT_EQ((ui::Rect{0, 0, 650, 30}), window.FindControl(L"ok")->GetPos());
}

TEST_F(WindowBaseTest, TwoHeightResizeKeepsLeftAndTopAndLaysOutAgain) {
  TestWindow window(L"main.xml");
  ASSERT_TRUE(Create(window));
  window.ResizeClient(650, 360);
  int x, y, w, h;
  window.GetWindowRect(&x, &y, &w, &h);
  EXPECT_EQ(10, x);
  EXPECT_EQ(20, y);
  EXPECT_EQ(360, h);
  EXPECT_EQ((ui::Rect{0, 0, 650, 360}), window.GetRoot()->GetPos());
}

TEST_F(WindowBaseTest, NotificationsReachTheirHandlerByName) {
  TestWindow window(L"main.xml");
  ASSERT_TRUE(Create(window));
  // "textchanged" has no handler here, so six names are recorded, not seven.
  for (const wchar_t* type : {L"click", L"selectchanged", L"itemselect", L"link", L"headerclick",
                              L"itemactivate", L"textchanged"}) {
    window.SendNotify(ui::Notification{type, window.FindControl(L"ok"), 0, 0});
  }
  EXPECT_EQ((std::vector<std::wstring>{L"OnClick", L"OnSelectChanged", L"OnItemSelect", L"OnLink",
                                       L"OnHeaderClick", L"OnItemActivate"}),
            window.handled);
}

TEST_F(WindowBaseTest, KeysReachTheWindowOnlyWhenTheFocusedControlLeavesThem) {
  TestWindow window(L"main.xml");
  ASSERT_TRUE(Create(window));
  // Without focus, the window takes Escape and turns Left down; with the edit focused, the edit
  // consumes Left, so keys ends as Escape, Left, Escape.
  EXPECT_TRUE(window.KeyPress(ui::KeyEvent{ui::Key::Escape}));
  EXPECT_FALSE(window.KeyPress(ui::KeyEvent{ui::Key::Left}));
  window.GetInputRouter().SetFocus(window.FindControl(L"path"));
  EXPECT_TRUE(window.KeyPress(ui::KeyEvent{ui::Key::Left}));  // the edit moves its caret
  EXPECT_TRUE(window.KeyPress(ui::KeyEvent{ui::Key::Escape}));
  EXPECT_EQ((std::vector<ui::Key>{ui::Key::Escape, ui::Key::Left, ui::Key::Escape}), window.keys);

  // A window whose modal dialog is open takes no keys.
  TestWindow dialog(L"dialog.xml");
  ASSERT_TRUE(Create(dialog, &window));
  // Posted before the loop runs; its handler presses a key on the owner while the dialog is modal.
  dialog.PostMessage(kCloseWith, 0, 0);
  window.keys.clear();
  bool pressed = true;
  dialog.onCustom = [&](uint32_t message, uintptr_t) {
    if (message != kCloseWith) return false;
    pressed = window.KeyPress(ui::KeyEvent{ui::Key::Escape});
    dialog.Close(1);
    return true;
  };
  // The Close(1) in the handler gives the result.
  EXPECT_EQ(1, dialog.ShowModal());
  EXPECT_FALSE(pressed);
  EXPECT_TRUE(window.keys.empty());
}

TEST_F(WindowBaseTest, TimersAreKeptByIdAndReachTheRawHandler) {
  TestWindow window(L"main.xml");
  ASSERT_TRUE(Create(window));
  EXPECT_TRUE(window.SetTimer(1920, 2000));
  // Restarts timer 1920 with 500 ms; killing 2000 leaves only 1920 in the backend's map.
  EXPECT_TRUE(window.SetTimer(1920, 500));  // the same id again restarts it
  EXPECT_TRUE(window.SetTimer(2000, 7000));
  window.KillTimer(2000);
  EXPECT_EQ((std::map<uint32_t, uint32_t>{{1920, 500}}), backend_.Last()->timers);
  // A timer message reaches the raw handler.
  window.HandleBackendMessage(ui::kMsgTimer, 1920, 0);
  EXPECT_EQ((std::vector<uint32_t>{ui::kMsgTimer}), window.rawMessages);
}

struct ModalCase {
  const char* what;
  std::vector<int> closes;  // close requests posted before the loop runs
  // Arms the dialog's one-time refusal.
  bool refuseFirst;
  int expected;
};

class ModalResultTest : public WindowBaseTest, public ::testing::WithParamInterface<ModalCase> {};

TEST_P(ModalResultTest, TheAcceptedCloseRequestGivesTheResult) {
  const ModalCase& c = GetParam();
  TestWindow owner(L"main.xml");
  ASSERT_TRUE(Create(owner));
  owner.ShowWindow();
  uitest::FakeNativeWindow* ownerNative = backend_.Last();
  TestWindow dialog(L"dialog.xml");
  ASSERT_TRUE(Create(dialog, &owner));
  dialog.refuseClose = c.refuseFirst;
  bool ownerTookInput = true;
  dialog.onCustom = [&](uint32_t message, uintptr_t) {
    // Checks during the modal loop that the owner's input is off both in the window base and in
    // the native window.
    ownerTookInput = owner.IsInputEnabled() || ownerNative->inputEnabled;
    return message == ui::kMsgUser;
  };
  // Both the message and the close requests are made before ShowModal; with refuseFirst, Close(1)
  // is refused and Close(2) gives 2.
  dialog.PostMessage(ui::kMsgUser);
  for (int result : c.closes) dialog.Close(result);
  EXPECT_EQ(c.expected, dialog.ShowModal()) << c.what;
  EXPECT_FALSE(ownerTookInput) << c.what;
  EXPECT_TRUE(owner.IsInputEnabled());
  EXPECT_TRUE(ownerNative->inputEnabled);
  // Comes back to the front at least once after the dialog ends.
  EXPECT_GE(ownerNative->presents, 1);  // the owner comes back to the front
  EXPECT_FALSE(dialog.IsWindow());
  EXPECT_EQ(1, dialog.finalMessages);
  // A destroyed window rejects posts, so PostMessage returns false.
  EXPECT_FALSE(dialog.PostMessage(ui::kMsgUser));  // a gone window takes no messages
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModalResultTest,
    ::testing::Values(
        ModalCase{"first button", {1}, false, 1}, ModalCase{"close box", {2}, false, 2},
        ModalCase{"close with 1, then with 2: the first ends the dialog", {1, 2}, false, 1},
        ModalCase{"a refused close leaves the dialog for the next", {1, 2}, true, 2}));

TEST_F(WindowBaseTest, AnOwnerHiddenByTheDialogStaysHidden) {
  TestWindow owner(L"main.xml");
  ASSERT_TRUE(Create(owner));
  owner.ShowWindow();
  uitest::FakeNativeWindow* ownerNative = backend_.Last();
  TestWindow dialog(L"dialog.xml");
  ASSERT_TRUE(Create(dialog, &owner));
  // The cancel question's Yes: hide the dialog and the main window, close with 1.
  dialog.onCustom = [&](uint32_t, uintptr_t) {
    dialog.ShowWindow(false);
    owner.ShowWindow(false);
    dialog.Close(1);
    return true;
  };
  dialog.PostMessage(ui::kMsgUser);
  EXPECT_EQ(1, dialog.ShowModal());
  // ShowModal does not show or present an owner that was hidden meanwhile, but still enables its
  // input again.
  EXPECT_FALSE(ownerNative->shown);
  EXPECT_EQ(0, ownerNative->presents);
  EXPECT_TRUE(owner.IsInputEnabled());
}

TEST_F(WindowBaseTest, ShowModalOfAWindowNeverCreatedReturnsAtOnce) {
  TestWindow dialog(L"dialog.xml");
  // -1 means no window existed to run a loop for.
  EXPECT_EQ(-1, dialog.ShowModal());
}

// The main window opens a modal dialog while messages from three threads
// wait in the queue; the dialog's loop must deliver every one of them, in
// each thread's order, and the dialog closes only after the last.
TEST_F(WindowBaseTest, PostedMessagesArriveInOrderWhileAModalWindowRuns) {
  // 3 threads of 300 posts each: 900 counting messages.
  constexpr int kThreads = 3, kPerThread = 300;
  TestWindow main(L"main.xml");
  ASSERT_TRUE(Create(main));
  TestWindow dialog(L"dialog.xml");
  std::vector<std::vector<int>> received(kThreads);
  int total = 0, duringModal = 0, modalResult = 0;
  bool modalRunning = false;
  main.onCustom = [&](uint32_t message, uintptr_t wParam) {
    if (message == kOpenDialog) {
      // Runs a nested modal loop inside this handler; the counting messages arrive through that
      // loop.
      EXPECT_TRUE(Create(dialog, &main));
      modalRunning = true;
      modalResult = dialog.ShowModal();
      modalRunning = false;
      // Ends backend_.RunLoop once the modal loop has returned.
      ui::PostQuitMessage();
    } else if (message == kCount) {
      // wParam is t × 1000 + i with i below 1000, so dividing gives the thread and the remainder
      // the index: 2042 is thread 2, message 42.
      received[wParam / 1000].push_back(static_cast<int>(wParam % 1000));
      if (modalRunning) ++duringModal;
      // The 900th message closes the dialog with 7, the result checked below.
      if (++total == kThreads * kPerThread) dialog.Close(7);
    }
    return true;
  };
  // Posted before any thread starts, so it is first in the queue and every count is delivered
  // inside the modal loop.
  ASSERT_TRUE(main.PostMessage(kOpenDialog));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&main, t] {
      for (int i = 0; i < kPerThread; ++i)
        main.PostMessage(kCount, static_cast<uintptr_t>(t * 1000 + i));
    });
  }
  // All 900 posts are queued before the loop delivers any of them.
  for (auto& thread : threads) thread.join();
  backend_.RunLoop();
  EXPECT_EQ(7, modalResult);
  EXPECT_EQ(kThreads * kPerThread, duringModal);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(static_cast<std::size_t>(kPerThread), received[t].size()) << "thread " << t;
    // Each thread's messages must come in the order it posted them.
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(i, received[t][i]) << "thread " << t;
  }
}

TEST_F(WindowBaseTest, ARefusedCloseKeepsTheWindow) {
  TestWindow window(L"main.xml");
  ASSERT_TRUE(Create(window));
  window.refuseClose = true;
  // The first close is refused and keeps the window; the second destroys it with one final
  // message.
  window.HandleBackendMessage(ui::kMsgClose, 0, 0);
  EXPECT_TRUE(window.IsWindow());
  window.HandleBackendMessage(ui::kMsgClose, 0, 0);
  EXPECT_FALSE(window.IsWindow());
  EXPECT_EQ(1, window.finalMessages);
}

TEST_F(WindowBaseTest, PlainMessageBoxGoesToTheBackend) {
  TestWindow window(L"main.xml");
  ASSERT_TRUE(Create(window));
  ui::ShowSystemMessageBox(L"", L"Click the shortcut", &window);
  // The backend records caption, a bar, then text; the empty caption leaves nothing before the
  // bar.
  EXPECT_EQ((std::vector<std::wstring>{L"|Click the shortcut"}), backend_.messageBoxes);
}

}  // namespace
