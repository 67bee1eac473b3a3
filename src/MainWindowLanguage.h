// The main window's language step on its control tree: the licence shown in
// the fold-out panel and its height, every "install_page" text of the
// language file given to the control of the same name, the three formats
// kept, the space labels filled, and the panel's two switches shown. It needs
// no display and no window, so the window, the tests and the screenshot tool
// run the very same code.
//
// The texts' formats come from the skin package; FormatNumberText and
// FormatTextText fill them without trusting them: a format whose conversions
// do not fit the value is shown as it stands instead of being handed to the C
// formatter. Numbers are written with "." whatever the process's locale.
//
// Threads: the thread that owns the tree (the UI thread for a shown window).
#pragma once
#include <cstdint>
#include <string>

#include "EnumLanguage.h"

namespace ui {
class Control;
}

// The formats of a language file's "install_page" section: the progress
// text (one number), the free space (one number, gigabytes) and the space
// needed (one text, the product size).
struct LanguageFormats {
  std::wstring progress;
  std::wstring spaceNeed;
  std::wstring spaceFree;
};

// What the language step needs besides the tree and the language file.
struct LanguageContext {
  EnumLanguage language = LangEnglish;
  int32_t siteId = 0;        // the product configuration's Site_id
  double freeGigabytes = 0;  // of the install drive, last measured
  std::wstring productSize;  // the product configuration's ProductSize
};

// Applies the language file tree (as GetLanguageTree gives it; null changes
// no text) to the window tree root. A control or key that is missing is
// skipped; a missing licence control leaves the licence and its height as
// they are. The formats found are stored into *formats (kept as they were
// when the file lacks one); formats may be null.
void ApplyLanguageToTree(ui::Control* root, const ui::Control* languageTree,
                         const LanguageContext& context, LanguageFormats* formats);

// Fills the space labels of root ("space_free", "space_need") from the formats.
void FillSpaceLabels(ui::Control* root, const LanguageFormats& formats, double freeGigabytes,
                     const std::wstring& productSize);

// The format filled with value when its only conversion is one floating-point
// conversion (flags "-+ #0", width and precision of at most two digits each,
// types f F e E g G), or when it has none; "%%" stands for "%" either way.
// Any other format is returned unchanged.
std::wstring FormatNumberText(const std::wstring& format, double value);
// The same for one text conversion ("%s", "%ls", with "-", width and
// precision).
std::wstring FormatTextText(const std::wstring& format, const std::wstring& value);

// The item of the language list to select for a requested language: the
// requested item when it exists and is visible, else item 0 when visible,
// else the first visible item, else 0. combo may be null (the request is
// answered unchanged, 0 when it is outside the languages).
int ChooseLanguageItem(const ui::Control* combo, int requested);
