/*
 * Turns a GDK key event into the toolkit's KeyEvent: Shift and Control come from the modifier
 * state, the key value is matched after lowering, and each keypad key maps to the same key as its
 * main counterpart. Keys not listed keep KeyEvent's default.
 */
#include "uitoolkit/gtk/GtkKeys.h"

namespace ui {

KeyEvent TranslateKey(const GdkEventKey* event) {
  KeyEvent key;
  key.shift = (event->state & GDK_SHIFT_MASK) != 0;
  key.control = (event->state & GDK_CONTROL_MASK) != 0;
  // Lowering makes Shift+A yield GDK_KEY_a, so Ctrl+Shift+A still gives Key::A, with shift set.
  switch (gdk_keyval_to_lower(event->keyval)) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      key.key = Key::Left;
      break;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      key.key = Key::Right;
      break;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      key.key = Key::Up;
      break;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      key.key = Key::Down;
      break;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      key.key = Key::Home;
      break;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      key.key = Key::End;
      break;
    case GDK_KEY_BackSpace:
      key.key = Key::Backspace;
      break;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
      key.key = Key::Delete;
      break;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      key.key = Key::Enter;
      break;
    case GDK_KEY_Escape:
      key.key = Key::Escape;
      break;
    case GDK_KEY_Tab:
      key.key = Key::Tab;
      break;
    case GDK_KEY_a:
      key.key = Key::A;
      break;
    case GDK_KEY_c:
      key.key = Key::C;
      break;
    case GDK_KEY_v:
      key.key = Key::V;
      break;
    case GDK_KEY_x:
      key.key = Key::X;
      break;
    default:
      break;
  }
  return key;
}

}  // namespace ui
