// The system's folder chooser: asks the user for an existing folder.
//
// PickFolder blocks the UI thread until the chooser closes (timers and posted
// messages of the program's windows go on meanwhile). The chooser stays above
// owner (may be null) and starts in startFolder when that is a folder.
// True with *folder set (an absolute path) when the user chose one; false
// when the user cancelled or there is no display.
//
// Tests replace the chooser with SetFolderPickerForTesting: the function
// given gets startFolder and answers as the chooser would, without any
// window. Null restores the system's chooser. UI thread only.
#pragma once
#include <functional>
#include <string>

namespace ui {

class WindowBase;

bool PickFolder(WindowBase* owner, const std::wstring& title, const std::wstring& startFolder,
                std::wstring* folder);

using FolderPickerFunction =
    std::function<bool(const std::wstring& startFolder, std::wstring* folder)>;
void SetFolderPickerForTesting(FolderPickerFunction picker);

}  // namespace ui
