// GTK's key events in the toolkit's terms (KeyEvent), for every window and
// pop-up of the backend. Keys the controls do not act on become Key::None.
#pragma once
#include <gtk/gtk.h>

#include "uitoolkit/KeyEvent.h"

namespace ui {

KeyEvent TranslateKey(const GdkEventKey* event);

}  // namespace ui
