/*
 * Fills the main window's control tree from a language file tree, and fills printf-style formats
 * without the C formatter. Parse() splits a format into literal text around at most one
 * conversion, ReadConversion() reads its flags, width, precision and type, and NumberText() or the
 * precision cut in FormatTextText() make the value text that Pad() widens. ApplyLanguageToTree()
 * copies the licence, then the "install_page" texts, then fills the space labels, on a copy of the
 * caller's formats written back at the end.
 */
#include "MainWindowLanguage.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cwctype>

#include "uitoolkit/Control.h"
#include "uitoolkit/ControlSearch.h"

namespace {

// One conversion of a format text, as far as the formatter accepts them.
struct Conversion {
  bool left = false;   // "-"
  bool plus = false;   // "+"
  bool space = false;  // " "
  bool zero = false;   // "0"
  int width = 0;
  int precision = -1;  // -1: none given
  wchar_t type = 0;
};

// A format split into literal pieces around at most one conversion.
struct ParsedFormat {
  bool valid = true;
  bool hasConversion = false;
  std::wstring before;
  std::wstring after;
  Conversion conversion;
};

// Up to two decimal digits at *i; false when there are more (a width or
// precision that large is no text of ours).
bool ReadSmallNumber(const std::wstring& text, size_t* i, int* value) {
  // Example: "12f" reads 12 and leaves *i on "f"; "123" fails; no digits give 0, so a missing
  // width is width 0, which Pad() leaves unpadded.
  int digits = 0;
  *value = 0;
  while (*i < text.size() && std::iswdigit(text[*i])) {
    if (++digits > 2) return false;
    *value = *value * 10 + (text[*i] - L'0');
    ++*i;
  }
  return true;
}

bool ReadConversion(const std::wstring& format, size_t* i, Conversion* c) {
  // Flags may repeat and come in any order; "#" is accepted and then has no effect.
  for (; *i < format.size(); ++*i) {
    const wchar_t flag = format[*i];
    if (flag == L'-') {
      c->left = true;
    } else if (flag == L'+') {
      c->plus = true;
    } else if (flag == L' ') {
      c->space = true;
    } else if (flag == L'0') {
      c->zero = true;
    } else if (flag != L'#') {
      break;
    }
  }
  if (!ReadSmallNumber(format, i, &c->width)) return false;
  if (*i < format.size() && format[*i] == L'.') {
    ++*i;
    if (!ReadSmallNumber(format, i, &c->precision)) return false;
  }
  // One "l" is skipped, so "%ls" and "%lf" pass; the type itself is checked by the callers.
  if (*i < format.size() && format[*i] == L'l') ++*i;
  // A format that ends inside a conversion, such as a trailing "%", is invalid.
  if (*i >= format.size()) return false;
  c->type = format[(*i)++];
  return true;
}

ParsedFormat Parse(const std::wstring& format) {
  ParsedFormat parsed;
  size_t i = 0;
  while (i < format.size()) {
    // The piece is chosen anew for each character, so literal text after the conversion lands in
    // after. Example: "Free %.1f GB" gives before "Free ", precision 1, type f, after " GB".
    std::wstring& piece = parsed.hasConversion ? parsed.after : parsed.before;
    if (format[i] != L'%') {
      piece += format[i++];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == L'%') {
      piece += L'%';
      i += 2;
      continue;
    }
    ++i;
    // A second conversion makes the whole format invalid, so the callers show it unchanged.
    if (parsed.hasConversion || !ReadConversion(format, &i, &parsed.conversion)) {
      parsed.valid = false;
      return parsed;
    }
    parsed.hasConversion = true;
  }
  return parsed;
}

std::wstring Pad(std::wstring text, const Conversion& c, bool zeroAllowed) {
  const size_t width = static_cast<size_t>(c.width);
  if (text.size() >= width) return text;
  const size_t missing = width - text.size();
  if (c.left) return text + std::wstring(missing, L' ');
  // Zeros go after a sign, as printf puts them: "-3.5" at width 6 becomes "-003.5"; "-" wins over
  // "0".
  if (c.zero && zeroAllowed) {
    const size_t signLength =
        (!text.empty() && (text[0] == L'-' || text[0] == L'+' || text[0] == L' ')) ? 1 : 0;
    return text.insert(signLength, std::wstring(missing, L'0'));
  }
  return std::wstring(missing, L' ') + text;
}

// The number as printf writes it in the "C" locale.
std::wstring NumberText(double value, const Conversion& c) {
  const wchar_t lower = static_cast<wchar_t>(std::towlower(c.type));
  const std::chars_format style = lower == L'f'   ? std::chars_format::fixed
                                  : lower == L'e' ? std::chars_format::scientific
                                                  : std::chars_format::general;
  char buffer[160];
  const int precision = c.precision < 0 ? 6 : c.precision;
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, style, precision);
  std::wstring text;
  if (result.ec == std::errc()) {
    for (const char* p = buffer; p != result.ptr; ++p) {
      // An upper-case type upper-cases the whole result: 1.5 with "%E" gives "1.500000E+00".
      const char ch = c.type == lower ? *p : static_cast<char>(std::toupper(*p));
      text += static_cast<wchar_t>(ch);
    }
  }
  // to_chars already writes "-" for a set sign bit, -0.0 included; "+" wins over " ". Example: 2.5
  // with "%+.1f" gives "+2.5".
  if (!std::signbit(value) || std::isnan(value)) {
    if (c.plus) {
      text.insert(0, 1, L'+');
    } else if (c.space) {
      text.insert(0, 1, L' ');
    }
  }
  // Infinity and NaN are padded with spaces only, never zeros.
  return Pad(text, c, std::isfinite(value));
}

bool IsNumberType(wchar_t type) {
  return type == L'f' || type == L'F' || type == L'e' || type == L'E' || type == L'g' ||
         type == L'G';
}

void SetTextOf(ui::Control* root, const std::wstring& name, const std::wstring& text) {
  if (ui::Control* control = ui::FindControl(root, name)) control->SetText(text);
}

void ApplyLicence(ui::Control* root, const LanguageContext& context) {
  const ui::Control* licence = ui::FindControl(root, LanguageLicenceControl(context.language));
  if (licence == nullptr) return;
  // The licence text comes from a control of the window tree itself, chosen by language, not from
  // the language file.
  SetTextOf(root, L"license_text", licence->GetText());
  if (ui::Control* layout = ui::FindControl(root, L"license_text_layout")) {
    layout->SetFixedHeight(LanguageLicenceHeight(context.language, context.siteId) + 170);
  }
}

// Last to first, so that of two labels with one name the first one's text stays.
void ApplyInstallPageTexts(ui::Control* root, const ui::Control* languageTree,
                           LanguageFormats* formats) {
  // The search only reads; the cast meets its signature.
  const ui::Control* section =
      ui::FindControl(const_cast<ui::Control*>(languageTree), L"install_page");
  if (section == nullptr) return;
  // i-- > 0 starts at the last index and stops after index 0 without wrapping, also for an empty
  // section; the first label of a name also wins for the three formats.
  for (size_t i = section->GetCount(); i-- > 0;) {
    const ui::Control* label = section->GetItemAt(i);
    if (label == nullptr) continue;
    const std::wstring& name = label->GetName();
    const std::wstring& text = label->GetText();
    if (name == L"install_label") {
      formats->progress = text;
    } else if (name == L"space_need") {
      formats->spaceNeed = text;
    } else if (name == L"space_free") {
      formats->spaceFree = text;
    }
    // Every label's text goes to the window control of its name, the format labels included, raw
    // until FillSpaceLabels overwrites the two space labels.
    SetTextOf(root, name, text);
  }
}

}  // namespace

std::wstring FormatNumberText(const std::wstring& format, double value) {
  const ParsedFormat parsed = Parse(format);
  // Example: "%.1f GB" with 12.345 gives "12.3 GB"; "%d GB" is returned unchanged.
  if (!parsed.valid) return format;
  if (!parsed.hasConversion) return parsed.before;
  if (!IsNumberType(parsed.conversion.type)) return format;
  return parsed.before + NumberText(value, parsed.conversion) + parsed.after;
}

std::wstring FormatTextText(const std::wstring& format, const std::wstring& value) {
  const ParsedFormat parsed = Parse(format);
  if (!parsed.valid) return format;
  if (!parsed.hasConversion) return parsed.before;
  const Conversion& c = parsed.conversion;
  if (c.type != L's') return format;
  std::wstring text = value;
  // Precision cuts the value before padding: "%.3s" with "abcdef" gives "abc"; "0" is ignored for
  // text.
  if (c.precision >= 0 && text.size() > static_cast<size_t>(c.precision)) {
    text.resize(static_cast<size_t>(c.precision));
  }
  return parsed.before + Pad(text, c, false) + parsed.after;
}

void FillSpaceLabels(ui::Control* root, const LanguageFormats& formats, double freeGigabytes,
                     const std::wstring& productSize) {
  SetTextOf(root, L"space_free", FormatNumberText(formats.spaceFree, freeGigabytes));
  SetTextOf(root, L"space_need", FormatTextText(formats.spaceNeed, productSize));
}

void ApplyLanguageToTree(ui::Control* root, const ui::Control* languageTree,
                         const LanguageContext& context, LanguageFormats* formats) {
  // A copy, so formats missing from the file keep their earlier values; with null formats they
  // start empty.
  LanguageFormats kept = formats != nullptr ? *formats : LanguageFormats();
  ApplyLicence(root, context);
  ApplyInstallPageTexts(root, languageTree, &kept);
  // After the texts, because the texts step has just put the raw formats into the space labels.
  FillSpaceLabels(root, kept, context.freeGigabytes, context.productSize);
  for (const wchar_t* name : {L"install_setting", L"license_link"}) {
    if (ui::Control* control = ui::FindControl(root, name)) control->SetVisible(true);
  }
  if (formats != nullptr) *formats = kept;
}

int ChooseLanguageItem(const ui::Control* combo, int requested) {
  if (combo == nullptr) return (requested >= 0 && requested < kLanguageCount) ? requested : 0;
  const auto visible = [combo](int index) {
    if (index < 0 || static_cast<size_t>(index) >= combo->GetCount()) return false;
    const ui::Control* item = combo->GetItemAt(static_cast<size_t>(index));
    return item != nullptr && item->IsVisible();
  };
  if (visible(requested)) return requested;
  if (visible(0)) return 0;
  // Example: requested item 3 hidden and item 0 hidden, item 1 visible: 1 is chosen. With none
  // visible, 0 is returned though hidden.
  for (size_t i = 0; i < combo->GetCount(); ++i) {
    if (visible(static_cast<int>(i))) return static_cast<int>(i);
  }
  return 0;
}
