/*
 * Renders the message dialog once per message kind, and the launch window, offscreen from their
 * skin markup. Each result is a named shot for the caller to write. Each render gets a fresh
 * ImageStore and the size its markup declares. A markup that fails to build still yields a shot
 * under its name, with an empty bitmap.
 */
#include "DialogPages.h"

#include <cstdio>

#include "dialogs/CAlientWnd.h"
#include "dialogs/EnumMsgType.h"
#include "dialogs/MessageBoxTexts.h"
#include "uitoolkit/ImageStore.h"
#include "uitoolkit/MarkupBuilder.h"
#include "uitoolkit/gtk/OffscreenRenderer.h"

namespace screenshots {
namespace {

Shot RenderKind(int kind, const LanguageTexts& texts) {
  const auto type = static_cast<EnumMsgType>(kind);
  ui::WindowMarkup markup = ui::BuildWindowMarkup(MessageBoxSkinFile(type));
  char name[32];
  // Two-digit padding keeps the names in kind order when sorted: kind 7 becomes "dialog_07" and
  // kind 12 "dialog_12".
  std::snprintf(name, sizeof name, "dialog_%02d", kind);
  if (!markup.root) return Shot{name, ui::Bitmap()};
  // The drive is isolated as left-to-right text, or a right-to-left
  // sentence would move its slashes around.
  FillMessageBoxTexts(markup.root.get(), type, texts.Section(kMessagePageSection),
                      L"\u2066/mnt/ssd\u2069");
  ui::ImageStore images;
  const ui::Size size = markup.window.size;
  return Shot{name, ui::RenderWindow(markup.root.get(), markup, images, size.cx, size.cy)};
}

}  // namespace

std::vector<Shot> RenderDialogPages(const LanguageTexts& texts) {
  std::vector<Shot> shots;
  // Kinds run from 0 to kMsgTypeCount - 1 and come back in that order.
  for (int kind = 0; kind < kMsgTypeCount; ++kind) shots.push_back(RenderKind(kind, texts));
  return shots;
}

Shot RenderLaunchWindow() {
  ui::WindowMarkup markup = ui::BuildWindowMarkup(L"transWnd.xml");
  if (!markup.root) return Shot{"launch", ui::Bitmap()};
  if (ui::Control* fore = ui::FindControl(markup.root.get(), L"foreImage")) {
    fore->SetBkImage(ui::ParsePicture(CAlientWnd::FramePicture(7)));
  }
  ui::ImageStore images;
  const ui::Size size = markup.window.size;
  return Shot{"launch", ui::RenderWindow(markup.root.get(), markup, images, size.cx, size.cy)};
}

}  // namespace screenshots
