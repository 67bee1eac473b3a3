// The message dialog as a window over a parent (GTK with a display; skipped
// without one): the result of each button per kind, the messages it leaves
// for its parent, the cancel question hiding the parent, the unattended
// confirmation, a dialog without parent, and a skin whose language file has
// no dialog texts.
//
// The test drives the dialog from inside its modal loop: a stage window gets
// a posted message before the loop starts and runs the test's step there,
// clicking through the dialog's input router as the mouse would.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <zip.h>

#include <cstdlib>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "Common/FlowMessages.h"
#include "dialogs/MessageBoxWnd.h"
#include "support/ProgramPackage.h"
#include "support/TestEnvironment.h"
#include "uitoolkit/Backend.h"
#include "uitoolkit/Control.h"
#include "uitoolkit/NativeWindow.h"
#include "uitoolkit/ResourcePackage.h"

namespace {

// kStep is the custom message that makes the stage run a queued step, with its wParam indexing
// steps; kStageTimer is the only timer id the stage reacts to.
constexpr uint32_t kStep = ui::kMsgUser + 17;
constexpr uint32_t kStageTimer = 4242;

// Stands in for the main window: records the custom messages and close
// requests it gets (refusing to close), and runs the test's steps.
class Stage : public ui::WindowBase {
 public:
  // Custom messages other than kStep, in arrival order, compared whole against the messages each
  // kind must leave for its parent.
  std::vector<uint32_t> custom;
  // Close requests are counted and marked handled, so the stage stays open and a kind that asks
  // its parent to close shows up here.
  int closeRequests = 0;
  // Steps are only ever appended, never removed, so every index already posted stays valid for the
  // life of the stage.
  std::vector<std::function<void()>> steps;
  std::function<void()> onTimer;

  // Runs step inside whatever loop delivers the next message.
  void PostStep(std::function<void()> step) {
    steps.push_back(std::move(step));
    // A failed post returns from PostStep alone; the step never runs, and Run's guard then ends
    // the dialog with -2.
    ASSERT_TRUE(PostMessage(kStep, steps.size() - 1));
  }

 protected:
  std::wstring GetWindowClassName() const override { return L"DIALOG_TEST_STAGE"; }
  std::wstring GetSkinFile() const override { return L"MessageBox.xml"; }
  // Everything except a close request and the stage's own timer is left unhandled for the window
  // base to process.
  intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t, bool& handled) override {
    handled = false;
    if (message == ui::kMsgClose) {
      ++closeRequests;
      handled = true;
    } else if (message == ui::kMsgTimer && wParam == kStageTimer) {
      // The timer is killed before onTimer runs, so it fires once however long onTimer's clicks
      // take.
      KillTimer(kStageTimer);
      if (onTimer) onTimer();
      handled = true;
    }
    return 0;
  }
  bool HandleCustomMessage(uint32_t message, uintptr_t wParam, intptr_t) override {
    if (message == kStep) {
      steps.at(wParam)();
    } else {
      custom.push_back(message);
    }
    return true;
  }
};

// Presses and releases the mouse over the dialog's control; a hidden one is
// shown first (as another skin might show it) and the dialog laid out again.
void Click(MessageBoxWnd* dialog, const wchar_t* name) {
  ui::Control* control = dialog->FindControl(name);
  ASSERT_NE(nullptr, control) << "no control " << name;
  if (!control->IsVisible()) {
    // Laying the dialog out at its skin's window size gives the newly shown control a position to
    // click on.
    control->SetVisible(true);
    const ui::Size size = dialog->GetMarkup().window.size;
    dialog->LayoutClient(size.cx, size.cy);
  }
  const ui::Rect pos = control->GetPos();
  // The click goes to the control's centre: a rect from (10, 20) to (90, 50) gives (50, 35).
  const int x = (pos.left + pos.right) / 2, y = (pos.top + pos.bottom) / 2;
  ui::InputRouter& router = dialog->GetInputRouter();
  router.MouseMove(x, y);
  // A press the router does not take means nothing clickable was under the point, so the helper
  // stops before releasing.
  ASSERT_TRUE(router.MouseDown(x, y, 1, false)) << "the press missed " << name;
  router.MouseUp(x, y);
}

// Writes the files into an in-memory zip with libzip: zip_close writes the archive into the buffer
// source, which zip_source_keep holds after the archive is freed, and the source is then read back
// into bytes. The contents are handed over without being freed by libzip, so the strings must
// outlive zip_close.
std::vector<unsigned char> MakeZip(const std::vector<std::pair<std::string, std::string>>& files) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
  zip_source_keep(source);
  for (const auto& file : files) {
    zip_source_t* content = zip_source_buffer(archive, file.second.data(), file.second.size(), 0);
    zip_file_add(archive, file.first.c_str(), content, ZIP_FL_ENC_UTF_8);
  }
  zip_close(archive);
  std::vector<unsigned char> bytes;
  zip_stat_t stat;
  // If the source cannot be stat'ed or opened, the result is empty, which the caller asserts
  // against.
  if (zip_source_stat(source, &stat) == 0 && zip_source_open(source) == 0) {
    bytes.resize(stat.size);
    zip_source_read(source, bytes.data(), stat.size);
    zip_source_close(source);
  }
  zip_source_free(source);
  return bytes;
}

class MessageBoxWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without DISPLAY the test is skipped before the package or the backend is touched.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    ASSERT_TRUE(testing_support::UseProgramPackage());
    if (!ui::GetBackend().Initialize()) GTEST_SKIP() << "the display refused GTK";
    // The stage is shown so that IsWindowVisible can tell whether a dialog hid its parent.
    ASSERT_TRUE(stage_.Create(nullptr, L"stage", ui::kStylePopup, 0, 0, 0, 10, 10));
    stage_.ShowWindow(true, false);
  }
  void TearDown() override {
    if (stage_.IsWindow()) stage_.GetNativeWindow()->Destroy();
  }

  // Shows the dialog over parent (or none) with step run inside its loop; a
  // dialog still open after 15 s is closed with -2 so that the test fails.
  int Run(MessageBoxWnd* dialog, ui::WindowBase* parent, std::function<void()> step) {
    if (step) stage_.PostStep(std::move(step));
    guint guard = g_timeout_add(
        15000,
        [](gpointer d) {
          // The lambda captures nothing, so it converts to the plain callback glib takes, with the
          // dialog passed as its data.
          static_cast<ui::WindowBase*>(d)->Close(-2);
          return G_SOURCE_REMOVE;
        },
        dialog);
    const int result = dialog->ShowModal(parent);
    // Removing the guard once ShowModal returns keeps it from firing on a dialog that has already
    // closed.
    g_source_remove(guard);
    return result;
  }
  int RunClick(EnumMsgType kind, const wchar_t* button, ui::WindowBase* parent) {
    auto* dialog = new MessageBoxWnd(kind, LangEnglish, L"E");
    // Unattended is turned off so that a one-button kind waits for the click instead of confirming
    // itself.
    dialog->SetUnattended(false);
    // dialog and button are captured by value because the step runs later, from inside the
    // dialog's loop.
    return Run(dialog, parent, [dialog, button] { Click(dialog, button); });
  }

  // Members are built in order, so the environment exists before the stage is made and outlives
  // it.
  testing_support::TestEnvironment env_;
  Stage stage_;
};

// result is what ShowModal returns; the flags say whether the stage must receive
// WM_CLEAR_APP_DATA, receive a close request, or end up hidden.
struct ButtonCase {
  EnumMsgType kind;
  const wchar_t* button;
  int result;
  bool clearsAppData;
  bool closesParent;
  bool hidesParent;
};

TEST_F(MessageBoxWndTest, EachButtonGivesItsResultAndTellsTheParentWhatItMust) {
  std::vector<ButtonCase> cases = {
      {MsgFinish, L"btn_yes", 1, false, false, true},
      {MsgCancel, L"btn_yes", 1, false, false, true},
      {MsgCancel, L"btn_no", 2, false, false, false},
      {MsgCancel, L"closebtn", 2, false, false, false},
      {MsgInstallTimeout, L"btn_yes", 1, true, false, false},
      {MsgInstallTimeout, L"closebtn", 2, true, false, false},
      // The first of its two close requests ends the dialog.
      {MsgInstallTimeout, L"btn_no", 1, true, false, false},
      {MsgMd5Fail, L"btn_yes", 1, true, false, false},
      {MsgMd5Fail, L"closebtn", 2, true, false, false},
      {MsgMd5Fail, L"btn_no", 1, true, false, false},
  };
  // For these network failure kinds, btn_no answers 2 and also asks the parent to close.
  for (const EnumMsgType kind : {MsgUrlFail, MsgInternetFail, MsgInternetTimeout}) {
    cases.push_back({kind, L"btn_yes", 1, false, false, false});
    cases.push_back({kind, L"closebtn", 2, false, false, false});
    cases.push_back({kind, L"btn_no", 2, false, true, false});
  }
  // The other kinds, including a value outside the enumeration, answer 1 for btn_yes and 2 for any
  // other button, leaving nothing for the parent.
  for (const EnumMsgType kind :
       {MsgReplace, MsgAppExist, MsgPathError, MsgNetFramework, MsgNoEnoughSpace, MsgClickShortcut,
        MsgNotSupportSystem, MsgAgree, MsgSuggestSSD, static_cast<EnumMsgType>(16)}) {
    cases.push_back({kind, L"btn_yes", 1, false, false, false});
    cases.push_back({kind, L"btn_no", 2, false, false, false});
    cases.push_back({kind, L"closebtn", 2, false, false, false});
  }
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " "
                                    << std::string(c.button, c.button + wcslen(c.button)));
    stage_.custom.clear();
    stage_.closeRequests = 0;
    // The stage is shown again each round because the yes buttons of MsgFinish and MsgCancel hide
    // it.
    stage_.ShowWindow(true, false);
    EXPECT_EQ(c.result, RunClick(c.kind, c.button, &stage_));
    EXPECT_EQ(c.clearsAppData ? std::vector<uint32_t>{WM_CLEAR_APP_DATA} : std::vector<uint32_t>{},
              stage_.custom);
    EXPECT_EQ(c.closesParent ? 1 : 0, stage_.closeRequests);
    EXPECT_EQ(!c.hidesParent, stage_.IsWindowVisible());
    // Whatever the answer, the parent's input is enabled again once the dialog ends.
    EXPECT_TRUE(stage_.IsInputEnabled());
  }
}

// Enter is the first button and Escape the close box, with all they do; a
// kind whose first button the skin hides takes no Enter.
TEST_F(MessageBoxWndTest, EnterAndEscapeAnswerLikeTheirButtons) {
  struct KeyCase {
    EnumMsgType kind;
    ui::Key key;
    int result;
    bool clearsAppData;
  };
  for (const KeyCase& c : {KeyCase{MsgAgree, ui::Key::Enter, 1, false},
                           KeyCase{MsgAgree, ui::Key::Escape, 2, false},
                           KeyCase{MsgMd5Fail, ui::Key::Enter, 1, true},
                           KeyCase{MsgMd5Fail, ui::Key::Escape, 2, true}}) {
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind));
    stage_.custom.clear();
    auto* dialog = new MessageBoxWnd(c.kind, LangEnglish, L"");
    dialog->SetUnattended(false);
    bool used = false;
    EXPECT_EQ(c.result,
              Run(dialog, &stage_, [&, dialog] { used = dialog->KeyPress(ui::KeyEvent{c.key}); }));
    EXPECT_TRUE(used);
    EXPECT_EQ(c.clearsAppData ? std::vector<uint32_t>{WM_CLEAR_APP_DATA} : std::vector<uint32_t>{},
              stage_.custom);
  }
  auto* dialog = new MessageBoxWnd(MsgAgree, LangEnglish, L"");
  dialog->SetUnattended(false);
  bool used = true;
  EXPECT_EQ(2, Run(dialog, &stage_, [&, dialog] {
              // Hiding btn_yes inside the loop leaves Enter with no visible first button; the
              // close box then ends the dialog with 2.
              dialog->FindControl(L"btn_yes")->SetVisible(false);
              used = dialog->KeyPress(ui::KeyEvent{ui::Key::Enter});
              Click(dialog, L"closebtn");
            }));
  EXPECT_FALSE(used);
}

TEST_F(MessageBoxWndTest, TheParentTakesNoInputWhileTheDialogIsOpen) {
  auto* dialog = new MessageBoxWnd(MsgAgree, LangEnglish, L"");
  dialog->SetUnattended(false);
  bool parentEnabled = true;
  std::wstring yes;
  EXPECT_EQ(2, Run(dialog, &stage_, [&, dialog] {
              // Sampled inside the loop: the parent is disabled while the dialog is open, and
              // after btn_no answers 2 it is enabled and visible again.
              parentEnabled = stage_.IsInputEnabled();
              yes = dialog->FindControl(L"btn_yes")->GetText();
              Click(dialog, L"btn_no");
            }));
  EXPECT_FALSE(parentEnabled);
  EXPECT_EQ(L"Agree and Install", yes);
  EXPECT_TRUE(stage_.IsInputEnabled());
  EXPECT_TRUE(stage_.IsWindowVisible());
}

TEST_F(MessageBoxWndTest, TheDriveSuggestionShowsTheCallersDrive) {
  auto* dialog = new MessageBoxWnd(MsgSuggestSSD, LangEnglish, L"E");
  dialog->SetUnattended(false);
  std::wstring describe;
  EXPECT_EQ(1, Run(dialog, &stage_, [&, dialog] {
              describe = dialog->FindControl(L"msg_describe")->GetText();
              Click(dialog, L"btn_yes");
            }));
  EXPECT_NE(std::wstring::npos, describe.find(L"(E drive) to improve software performance."));
}

TEST_F(MessageBoxWndTest, WithoutParentTheDialogWorksAndPostsNothing) {
  for (const auto& c :
       std::vector<std::pair<EnumMsgType, const wchar_t*>>{{MsgNotSupportSystem, L"btn_yes"},
                                                           {MsgMd5Fail, L"closebtn"},
                                                           {MsgUrlFail, L"btn_no"},
                                                           {MsgCancel, L"btn_yes"}}) {
    stage_.custom.clear();
    stage_.closeRequests = 0;
    // btn_yes expects 1 and any other button 2; MsgUrlFail's btn_no gives 2 but, with no parent,
    // sends the stage no close request.
    const int expected = std::wstring(c.second) == L"btn_yes" ? 1 : 2;
    EXPECT_EQ(expected, RunClick(c.first, c.second, nullptr)) << static_cast<int>(c.first);
    EXPECT_TRUE(stage_.custom.empty());
    EXPECT_EQ(0, stage_.closeRequests);
    EXPECT_TRUE(stage_.IsWindowVisible());
  }
}

TEST_F(MessageBoxWndTest, UnattendedOneButtonDialogsConfirmThemselves) {
  for (const EnumMsgType kind : {MsgPathError, MsgMd5Fail, MsgUrlFail, MsgNotSupportSystem}) {
    SCOPED_TRACE(static_cast<int>(kind));
    stage_.custom.clear();
    auto* dialog = new MessageBoxWnd(kind, LangEnglish, L"");
    dialog->SetUnattended(true);
    // No step is posted, so only the dialog's own confirmation can end the loop with 1 before the
    // guard does.
    dialog->SetAutoConfirmDelay(1);
    EXPECT_EQ(1, Run(dialog, &stage_, nullptr));
    // Only MsgMd5Fail leaves the stage one custom message, even when it confirms itself.
    EXPECT_EQ(kind == MsgMd5Fail ? 1u : 0u, stage_.custom.size());
  }
}

// The stage's timer is set from inside the loop, after the dialog's own
// would have been, with twenty times its delay: had the dialog armed its
// confirmation, it would have ended before the stage looks.
TEST_F(MessageBoxWndTest, TwoButtonDialogsWaitForTheUserEvenUnattended) {
  struct Case {
    EnumMsgType kind;
    bool unattended;
  };
  // Five two-button kinds run unattended, plus MsgPathError, a one-button kind, run attended.
  for (const Case c :
       {Case{MsgReplace, true}, Case{MsgCancel, true}, Case{MsgNetFramework, true},
        Case{MsgAgree, true}, Case{MsgSuggestSSD, true}, Case{MsgPathError, false}}) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    auto* dialog = new MessageBoxWnd(c.kind, LangEnglish, L"E");
    dialog->SetUnattended(c.unattended);
    dialog->SetAutoConfirmDelay(5);
    bool stillOpen = false;
    // onTimer records whether the dialog is still open, then closes it through its close box,
    // which is why each case expects 2.
    stage_.onTimer = [&, dialog] {
      stillOpen = dialog->IsWindow();
      Click(dialog, L"closebtn");
    };
    // Arming the timer in a step puts it inside the dialog's modal loop.
    const auto armStageTimer = [this] { ASSERT_TRUE(stage_.SetTimer(kStageTimer, 100)); };
    EXPECT_EQ(2, Run(dialog, &stage_, armStageTimer));
    // The timer is killed again in case the dialog ended before the tick, so no stale tick reaches
    // the next case.
    stage_.KillTimer(kStageTimer);
    EXPECT_TRUE(stillOpen);
    // Cleared because the lambda refers to this round's dialog and stillOpen.
    stage_.onTimer = nullptr;
  }
}

// A skin whose language file lacks "message_page": empty texts, working buttons.
TEST_F(MessageBoxWndTest, ALanguageFileWithoutDialogTextsGivesEmptyTextsAndWorkingButtons) {
  // Built once: the skin's own MessageBox.xml beside a language file whose english tree has an
  // install_page but no message_page.
  static const std::vector<unsigned char> package = [] {
    const std::string skin =
        testing_support::ReadFile(std::string(VORNIK_TEST_FIXTURES) + "/../../skin/MessageBox.xml");
    return MakeZip({{"MessageBox.xml", skin},
                    {"language/language_english.xml",
                     R"(<?xml version="1.0" encoding="UTF-8"?><VerticalLayout>
                          <VerticalLayout name="english"><VerticalLayout name="install_page">
                            <Label name="YesText" text="not here"/>
                          </VerticalLayout></VerticalLayout></VerticalLayout>)"}});
  }();
  ASSERT_FALSE(package.empty());
  // From here on, the dialogs take their skin and language file from this archive.
  ASSERT_TRUE(ui::SetResourcePackage(package.data(), package.size()));
  for (const auto& c : std::vector<std::pair<EnumMsgType, int>>{{MsgCancel, 1}, {MsgMd5Fail, 2}}) {
    stage_.custom.clear();
    auto* dialog = new MessageBoxWnd(c.first, LangEnglish, L"");
    dialog->SetUnattended(false);
    std::vector<std::wstring> texts;
    // MsgCancel's btn_yes answers 1, and MsgMd5Fail's close box answers 2.
    const wchar_t* button = c.second == 1 ? L"btn_yes" : L"closebtn";
    EXPECT_EQ(
        c.second, Run(dialog, &stage_, [&, dialog, button] {
          for (const wchar_t* name : {L"msg_describe", L"msg_question", L"btn_yes", L"btn_no"})
            texts.push_back(dialog->FindControl(name)->GetText());
          Click(dialog, button);
        }));
    EXPECT_EQ(std::vector<std::wstring>(4), texts);
  }
  // custom is cleared each round, so this holds what MsgMd5Fail's close box alone sent:
  // WM_CLEAR_APP_DATA, even with empty texts.
  EXPECT_EQ(std::vector<uint32_t>{WM_CLEAR_APP_DATA}, stage_.custom);
}

// A backend without display: no window can be made.
class NoDisplayBackend : public ui::Backend {
 public:
  // Every call either fails or returns at once, so no window or loop is ever made.
  bool Initialize() override { return false; }
  std::unique_ptr<ui::NativeWindow> CreateNativeWindow(ui::WindowBase*) override { return nullptr; }
  void RunLoop() override {}
  void QuitLoop() override {}
  void RunModalLoop(const std::function<bool()>&) override {}
  void ShowMessageBox(const std::wstring&, const std::wstring&, ui::NativeWindow*) override {}
};

TEST(MessageBoxWndNoDisplayTest, WithoutAWindowTheDialogAnswersNoWindowAndIsGone) {
  testing_support::TestEnvironment env;
  ASSERT_TRUE(testing_support::UseProgramPackage());
  NoDisplayBackend backend;
  // The backend is global: it is set before the calls and reset at the end, and since the checks
  // between are EXPECTs, a failure still reaches the reset.
  ui::SetBackend(&backend);
  EXPECT_EQ(MessageBoxWnd::kNoWindow,
            MessageBoxWnd::Show(nullptr, MsgNotSupportSystem, LangEnglish, L""));
  // A different kind and language still expect -1, so the answer depends on neither.
  EXPECT_EQ(-1, MessageBoxWnd::Show(nullptr, MsgMd5Fail, LangArabic, L""));
  ui::SetBackend(nullptr);
}

}  // namespace
