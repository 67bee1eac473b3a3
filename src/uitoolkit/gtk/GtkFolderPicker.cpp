// The folder chooser of the GTK backend: GTK's own file chooser in its
// folder mode, which also lets the user make a new folder.
#include <gtk/gtk.h>

#include <utility>

#include "platform/Encoding.h"
#include "uitoolkit/Backend.h"
#include "uitoolkit/FolderPicker.h"
#include "uitoolkit/WindowBase.h"
#include "uitoolkit/gtk/GtkNativeWindow.h"

namespace ui {
namespace {

// Test hook kept for the program's lifetime; an empty function means the real chooser is used.
FolderPickerFunction& TestPicker() {
  static FolderPickerFunction picker;
  return picker;
}

// Returns true only when the user accepted and the path converts to a non-empty string; on cancel,
// with no display or with no filename, folder is left as it was.
bool RunChooser(WindowBase* owner, const std::wstring& title, const std::wstring& startFolder,
                std::wstring* folder) {
  if (!GetBackend().Initialize()) return false;
  GtkWindow* parent = nullptr;
  if (owner != nullptr && owner->GetNativeWindow() != nullptr) {
    parent = static_cast<GtkNativeWindow*>(owner->GetNativeWindow())->Widget();
  }
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      platform::ToUtf8(title).c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
      GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // Local files only, so an accepted folder has a filename path.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  if (!startFolder.empty()) {
    gtk_file_chooser_set_current_folder(chooser, platform::ToUtf8(startFolder).c_str());
  }
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  bool chosen = false;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* path = gtk_file_chooser_get_filename(chooser)) {
      *folder = platform::FromUtf8(path);
      chosen = !folder->empty();
      g_free(path);
    }
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

}  // namespace

bool PickFolder(WindowBase* owner, const std::wstring& title, const std::wstring& startFolder,
                std::wstring* folder) {
  // A picker set through SetFolderPickerForTesting replaces the dialog; owner and title are not
  // passed to it.
  if (TestPicker()) return TestPicker()(startFolder, folder);
  return RunChooser(owner, title, startFolder, folder);
}

// Passing an empty function restores the real chooser.
void SetFolderPickerForTesting(FolderPickerFunction picker) { TestPicker() = std::move(picker); }

}  // namespace ui
