/*
 * Backs a toolkit window with a GTK toplevel holding one drawing area, canvas_, on which the owner
 * paints its whole client through Painter. Signals from the window, the canvas and the
 * input-method context im_ become calls on the owner and its InputRouter, and this object serves
 * that router as text measure and clipboard. Create must run first; most methods do nothing once
 * window_ is null. The destroy signal drops everything tied to the widgets and then has the owner
 * delete this object, while the destructor disconnects its handlers before destroying the widget
 * so that path is not entered from it.
 */
#include "uitoolkit/gtk/GtkNativeWindow.h"

#include <algorithm>

#include "platform/Encoding.h"
#include "uitoolkit/Edit.h"
#include "uitoolkit/Geometry.h"
#include "uitoolkit/HitTest.h"
#include "uitoolkit/WindowBase.h"
#include "uitoolkit/gtk/GtkDropList.h"
#include "uitoolkit/gtk/GtkKeys.h"
#include "uitoolkit/gtk/Painter.h"

namespace ui {

namespace {

// Half a blink period: each tick of OnCaretBlink flips the caret once.
constexpr guint kCaretBlinkMs = 530;

// One heap object per timer, handed to GLib, which frees it through FreeTimerContext when the
// source is removed.
struct TimerContext {
  WindowBase* owner;
  uint32_t id;
};

// Keeps the source alive, so the timer repeats every period until KillTimer or KillAllTimers
// removes it.
gboolean OnTimer(gpointer data) {
  auto* context = static_cast<TimerContext*>(data);
  context->owner->HandleBackendMessage(kMsgTimer, context->id, 0);
  return G_SOURCE_CONTINUE;
}

void FreeTimerContext(gpointer data) { delete static_cast<TimerContext*>(data); }

// CSS cursor names as gdk_cursor_new_from_name takes them; Arrow gives the default pointer.
const char* CursorName(CursorKind kind) {
  switch (kind) {
    case CursorKind::Hand:
      return "pointer";
    case CursorKind::IBeam:
      return "text";
    case CursorKind::Arrow:
      break;
  }
  return "default";
}

// Edge codes are the GdkWindowEdge values EdgeAt returns; -1 and anything else give the default
// pointer.
const char* EdgeCursorName(int edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST:
      return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH:
      return "n-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST:
      return "ne-resize";
    case GDK_WINDOW_EDGE_WEST:
      return "w-resize";
    case GDK_WINDOW_EDGE_EAST:
      return "e-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST:
      return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH:
      return "s-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST:
      return "se-resize";
    default:
      return "default";
  }
}

}  // namespace

GtkNativeWindow::GtkNativeWindow(WindowBase* owner) : owner_(owner) {}

// The drop list goes first since it uses this window, then the timers and the blink source, so
// none fires into a deleted object.
GtkNativeWindow::~GtkNativeWindow() {
  dropList_.reset();
  KillAllTimers();
  if (blinkSource_ != 0) g_source_remove(blinkSource_);
  if (im_ != nullptr) {
    g_signal_handlers_disconnect_by_data(im_, this);
    g_object_unref(im_);
  }
  // window_ is cleared and the handlers disconnected before gtk_widget_destroy, so its destroy
  // signal does not reach OnDestroy, which would call the owner's OnNativeDestroyed while this
  // object is already being deleted.
  if (window_) {
    GtkWidget* window = window_;
    window_ = nullptr;
    g_signal_handlers_disconnect_by_data(window, this);
    if (canvas_ != nullptr) g_signal_handlers_disconnect_by_data(canvas_, this);
    gtk_widget_destroy(window);
  }
}

// Builds the toplevel and its canvas; only once all signals are connected does the owner's router
// get this object as text measure and clipboard. A parent makes the window transient for it and
// keeps it off the taskbar, and is kept in parent_ for Center.
bool GtkNativeWindow::Create(const std::wstring& title, uint32_t style, int x, int y, int width,
                             int height, NativeWindow* parent) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window_) return false;
  gtk_window_set_title(GTK_WINDOW(window_), platform::ToUtf8(title).c_str());
  // A pop-up window draws its own caption from the skin.
  if (style & kStylePopup) gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
  gtk_window_move(GTK_WINDOW(window_), x, y);
  if (auto* gtkParent = static_cast<GtkNativeWindow*>(parent)) {
    parent_ = GTK_WIDGET(gtkParent->Widget());
    gtk_window_set_transient_for(GTK_WINDOW(window_), gtkParent->Widget());
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), TRUE);
  }
  // The visual must be chosen before the window is realized, which gtk_widget_show_all would do.
  ApplyWindowLook();
  canvas_ = gtk_drawing_area_new();
  // The canvas takes the keyboard focus itself; key, focus and input-method handling all hang on
  // it.
  gtk_widget_set_can_focus(canvas_, TRUE);
  gtk_widget_add_events(canvas_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                     GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK |
                                     GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                     GDK_FOCUS_CHANGE_MASK);
  gtk_container_add(GTK_CONTAINER(window_), canvas_);
  im_ = gtk_im_multicontext_new();
  ConnectSignals();
  InputRouter& router = owner_->GetInputRouter();
  router.SetTextMeasure(this);
  router.SetClipboard(this);
  return true;
}

void GtkNativeWindow::ApplyWindowLook() {
  const WindowAttributes& look = owner_->GetMarkup().window;
  GdkScreen* screen = gtk_widget_get_screen(window_);
  GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
  // Alpha is wanted for a transparent background or for rounded corners with both sizes positive.
  const bool wantsAlpha = look.bkTrans || (look.roundCorner.cx > 0 && look.roundCorner.cy > 0);
  // Without a compositor an alpha visual shows black where it should be clear.
  if (wantsAlpha && rgba != nullptr && gdk_screen_is_composited(screen)) {
    gtk_widget_set_visual(window_, rgba);
  }
  // App-paintable keeps GTK from painting a theme background of its own.
  gtk_widget_set_app_paintable(window_, TRUE);
}

void GtkNativeWindow::ConnectSignals() {
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDeleteEvent), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(OnDestroy), this);
  g_signal_connect(canvas_, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(canvas_, "size-allocate", G_CALLBACK(OnSizeAllocate), this);
  g_signal_connect(canvas_, "realize", G_CALLBACK(OnRealize), this);
  g_signal_connect(canvas_, "button-press-event", G_CALLBACK(OnButtonPress), this);
  g_signal_connect(canvas_, "button-release-event", G_CALLBACK(OnButtonRelease), this);
  g_signal_connect(canvas_, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(canvas_, "leave-notify-event", G_CALLBACK(OnLeave), this);
  g_signal_connect(canvas_, "scroll-event", G_CALLBACK(OnScroll), this);
  g_signal_connect(canvas_, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(canvas_, "key-release-event", G_CALLBACK(OnKeyRelease), this);
  g_signal_connect(canvas_, "focus-in-event", G_CALLBACK(OnFocusChange), this);
  g_signal_connect(canvas_, "focus-out-event", G_CALLBACK(OnFocusChange), this);
  g_signal_connect(im_, "commit", G_CALLBACK(OnCommit), this);
  g_signal_connect(im_, "preedit-changed", G_CALLBACK(OnPreeditChanged), this);
}

// Destroying emits the destroy signal, which runs OnDestroy and so the owner's OnNativeDestroyed;
// the caller must not use this object afterwards.
void GtkNativeWindow::Destroy() {
  if (window_) gtk_widget_destroy(window_);
}

void GtkNativeWindow::Show(bool show, bool takeFocus) {
  if (!window_) return;
  // Hiding also closes an open drop list.
  if (!show) {
    dropList_.reset();
    gtk_widget_hide(window_);
    return;
  }
  gtk_widget_show_all(window_);
  if (takeFocus) gtk_window_present(GTK_WINDOW(window_));
}

bool GtkNativeWindow::IsShown() const { return window_ && gtk_widget_get_visible(window_); }

void GtkNativeWindow::Present() {
  if (!window_) return;
  // A minimized window is restored before it is raised and focused.
  gtk_window_deiconify(GTK_WINDOW(window_));
  gtk_window_present(GTK_WINDOW(window_));
}

void GtkNativeWindow::Minimize() {
  if (window_) gtk_window_iconify(GTK_WINDOW(window_));
}

// Centres over the parent while that is visible, else over the work area of the window's monitor.
// Example: a work area 1920 wide at x 0 and a window 800 wide give x = (1920 - 800) / 2 = 560.
void GtkNativeWindow::Center() {
  if (!window_) return;
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  GdkRectangle area{};
  if (parent_ != nullptr && gtk_widget_get_visible(parent_)) {
    gtk_window_get_position(GTK_WINDOW(parent_), &area.x, &area.y);
    gtk_window_get_size(GTK_WINDOW(parent_), &area.width, &area.height);
  } else {
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkWindow* gdkWindow = gtk_widget_get_window(window_);
    GdkMonitor* monitor = gdkWindow ? gdk_display_get_monitor_at_window(display, gdkWindow)
                                    : gdk_display_get_primary_monitor(display);
    // Falls back to the first monitor; with none at all the window stays where it is.
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    gdk_monitor_get_workarea(monitor, &area);
  }
  gtk_window_move(GTK_WINDOW(window_), area.x + (area.width - width) / 2,
                  area.y + (area.height - height) / 2);
}

void GtkNativeWindow::Resize(int width, int height) {
  if (!window_) return;
  int x = 0, y = 0;
  // The position is read before the resize so it can be restored after it.
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  gtk_window_resize(GTK_WINDOW(window_), width, height);
  // Window managers may anchor a resize elsewhere; the left and top stay put.
  gtk_window_move(GTK_WINDOW(window_), x, y);
}

void GtkNativeWindow::Move(int x, int y) {
  if (window_) gtk_window_move(GTK_WINDOW(window_), x, y);
}

// All four outputs are zero when there is no window.
void GtkNativeWindow::GetRect(int* x, int* y, int* width, int* height) const {
  *x = *y = *width = *height = 0;
  if (!window_) return;
  gtk_window_get_position(GTK_WINDOW(window_), x, y);
  gtk_window_get_size(GTK_WINDOW(window_), width, height);
}

void GtkNativeWindow::Invalidate() {
  if (canvas_) gtk_widget_queue_draw(canvas_);
}

// Disabling input closes the drop list and reports a pointer leave to the router, as if the
// pointer had left the window.
void GtkNativeWindow::SetInputEnabled(bool enabled) {
  inputEnabled_ = enabled;
  if (!enabled) {
    dropList_.reset();
    owner_->GetInputRouter().MouseLeave();
  }
}

// An existing timer with the same id is replaced, so each id has at most one source; false only
// without a window.
bool GtkNativeWindow::SetTimer(uint32_t id, uint32_t elapseMs) {
  if (!window_) return false;
  KillTimer(id);
  timers_[id] = g_timeout_add_full(G_PRIORITY_DEFAULT, elapseMs, OnTimer,
                                   new TimerContext{owner_, id}, FreeTimerContext);
  return true;
}

void GtkNativeWindow::KillTimer(uint32_t id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  // Removing the source also frees its TimerContext through FreeTimerContext.
  g_source_remove(it->second);
  timers_.erase(it);
}

void GtkNativeWindow::KillAllTimers() {
  for (const auto& timer : timers_) g_source_remove(timer.second);
  timers_.clear();
}

void GtkNativeWindow::OpenDropList(Combo* combo) {
  if (!window_ || combo == nullptr) return;
  // The old list, its pop-up and its grab are gone before the new one shows; when Show finds an
  // empty list, nothing is kept.
  dropList_.reset();
  dropList_ = std::make_unique<GtkDropList>(this, combo);
  if (!dropList_->Show()) dropList_.reset();
}

// Called from GtkDropList::Finish; deletes the drop list that called it.
void GtkNativeWindow::CloseDropList() { dropList_.reset(); }

// Painter needs a cairo context to lay out text, so a 1x1 scratch surface is made for the
// measurement and freed after it.
std::size_t GtkNativeWindow::EditIndexAt(const Edit& edit, int x) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  const std::size_t index =
      Painter(cr, owner_->GetMarkup(), owner_->GetImageStore()).EditIndexAt(edit, x);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return index;
}

std::wstring GtkNativeWindow::GetText() {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // Waits in a nested main loop until the clipboard owner answers, so other events and timers may
  // run meanwhile; null when the clipboard holds no text, giving an empty string.
  gchar* text = gtk_clipboard_wait_for_text(clipboard);
  std::wstring result = text != nullptr ? platform::FromUtf8(text) : std::wstring();
  g_free(text);
  return result;
}

void GtkNativeWindow::SetText(const std::wstring& text) {
  const std::string utf8 = platform::ToUtf8(text);
  // The byte length of the UTF-8 text is passed explicitly.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), utf8.c_str(),
                         static_cast<gint>(utf8.size()));
}

gboolean GtkNativeWindow::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  // The window decides, as with WM_CLOSE; GTK must not destroy on its own.
  static_cast<GtkNativeWindow*>(self)->owner_->HandleBackendMessage(kMsgClose, 0, 0);
  // TRUE stops GTK's default handler, which would destroy the window.
  return TRUE;
}

// Everything tied to the GTK widgets is dropped here while this object still lives; the input
// method loses its client window before that window goes away.
void GtkNativeWindow::OnDestroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  self->dropList_.reset();
  self->KillAllTimers();
  if (self->blinkSource_ != 0) {
    g_source_remove(self->blinkSource_);
    self->blinkSource_ = 0;
  }
  if (self->im_ != nullptr) gtk_im_context_set_client_window(self->im_, nullptr);
  self->window_ = nullptr;
  self->canvas_ = nullptr;
  WindowBase* owner = self->owner_;
  owner->OnNativeDestroyed();  // deletes self: nothing may follow
}

// Layout runs for the current allocation before each paint, and the input method is resynced after
// it so its caret location follows the new layout.
gboolean GtkNativeWindow::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  self->owner_->LayoutClient(width, height);
  Painter(cr, self->owner_->GetMarkup(), self->owner_->GetImageStore())
      .PaintWindow(self->owner_->GetRoot(), width, height);
  self->SyncInputMethod();
  return TRUE;
}

void GtkNativeWindow::OnSizeAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  self->owner_->LayoutClient(allocation->width, allocation->height);
  // The main window changes its height (panel open or closed): the shape cut
  // at the first size would leave the new area outside the window.
  if (gtk_widget_get_realized(widget)) self->CutCorners(allocation->width, allocation->height);
}

// A GdkWindow exists only from realization on, so the input method's client window and the first
// shape are set here.
void GtkNativeWindow::OnRealize(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  gtk_im_context_set_client_window(self->im_, gtk_widget_get_window(widget));
  self->CutCorners(gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
}

// Shapes the window only for rounded corners or a transparent background, and only without a
// compositor; the last shaped size is cached so an equal size is not cut again.
void GtkNativeWindow::CutCorners(int width, int height) {
  const WindowAttributes& look = owner_->GetMarkup().window;
  const Size& corner = look.roundCorner;
  const bool rounded = corner.cx > 0 && corner.cy > 0;
  if (!rounded && !look.bkTrans) return;
  // With alpha on this desktop the painter draws the clear parts transparent.
  if (gdk_screen_is_composited(gtk_widget_get_screen(window_))) return;
  if (width <= 0 || height <= 0) return;
  if (width == shapeWidth_ && height == shapeHeight_) return;
  shapeWidth_ = width;
  shapeHeight_ = height;
  cairo_region_t* region = nullptr;
  if (look.bkTrans) {
    // A window drawn with per-pixel alpha (the launch window) keeps the
    // pixels its picture paints at least half opaque; the rest would show black.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    owner_->LayoutClient(width, height);
    Painter(cr, owner_->GetMarkup(), owner_->GetImageStore())
        .PaintWindow(owner_->GetRoot(), width, height);
    cairo_destroy(cr);
    region = gdk_cairo_region_create_from_surface(surface);
    cairo_surface_destroy(surface);
  } else {
    cairo_rectangle_int_t whole{0, 0, width, height};
    region = cairo_region_create_rectangle(&whole);
    // Each corner loses a staircase: with corners 10 by 8, cut = max(1, 8 / 2) = 4, so rows 0 to 3
    // lose 4, 3, 2 and 1 pixels at both ends, at the top and at the bottom.
    const int cut = std::max(1, std::min(corner.cx, corner.cy) / 2);
    for (int i = 0; i < cut; ++i) {
      const int w = cut - i;
      const cairo_rectangle_int_t pieces[4] = {{0, i, w, 1},
                                               {width - w, i, w, 1},
                                               {0, height - 1 - i, w, 1},
                                               {width - w, height - 1 - i, w, 1}};
      for (const auto& piece : pieces) cairo_region_subtract_rectangle(region, &piece);
    }
  }
  gtk_widget_shape_combine_region(window_, region);
  cairo_region_destroy(region);
}

// sizeBox gives the depth of the resize band on each side; all four zero or less means no
// resizing. Corners win over sides: with 4 on each side and a width of 800, (2, 2) is north-west
// and (799, 300) east.
int GtkNativeWindow::EdgeAt(int x, int y) const {
  const Rect& box = owner_->GetMarkup().window.sizeBox;
  if (box.left <= 0 && box.top <= 0 && box.right <= 0 && box.bottom <= 0) return -1;
  const int width = gtk_widget_get_allocated_width(canvas_);
  const int height = gtk_widget_get_allocated_height(canvas_);
  const bool left = x < box.left, right = x >= width - box.right;
  const bool top = y < box.top, bottom = y >= height - box.bottom;
  if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
  if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
  if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return -1;
}

// A press in a resize band starts a window-manager resize, one in the caption band a move;
// resizing is tried first. Returns whether a drag began.
bool GtkNativeWindow::StartWindowDrag(GdkEventButton* event) {
  const int x = static_cast<int>(event->x), y = static_cast<int>(event->y);
  const int edge = EdgeAt(x, y);
  if (edge >= 0) {
    gtk_window_begin_resize_drag(GTK_WINDOW(window_), static_cast<GdkWindowEdge>(edge),
                                 static_cast<int>(event->button), static_cast<int>(event->x_root),
                                 static_cast<int>(event->y_root), event->time);
    return true;
  }
  const Rect& caption = owner_->GetMarkup().window.caption;
  const int width = gtk_widget_get_allocated_width(canvas_);
  // The caption's right side counts from the window's right edge, so
  // "0,0,0,310" is the whole top band, 310 pixels deep.
  const Rect band{caption.left, caption.top, width - caption.right, caption.bottom};
  if (!Contains(band, x, y)) return false;
  gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<int>(event->button),
                             static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                             event->time);
  return true;
}

gboolean GtkNativeWindow::OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  // Only the left button acts; the canvas takes the keyboard focus so key events come to it.
  if (!self->window_ || !self->inputEnabled_ || event->button != 1) return TRUE;
  gtk_widget_grab_focus(widget);
  // GDK reports a double click as a press followed by a 2BUTTON_PRESS, so the router sees clicks 1
  // and then 2 at the same spot.
  int clicks = 1;
  if (event->type == GDK_2BUTTON_PRESS) clicks = 2;
  if (event->type == GDK_3BUTTON_PRESS) clicks = 3;
  const bool shift = (event->state & GDK_SHIFT_MASK) != 0;
  const int x = static_cast<int>(event->x), y = static_cast<int>(event->y);
  // When the router takes the press, the focus may have moved to an edit, so the input method is
  // resynced; otherwise a single click may drag the window.
  if (self->owner_->GetInputRouter().MouseDown(x, y, clicks, shift)) {
    self->SyncInputMethod();
    return TRUE;
  }
  if (clicks == 1) self->StartWindowDrag(event);
  return TRUE;
}

gboolean GtkNativeWindow::OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  // Unlike the press, the release is not held back by inputEnabled_.
  if (!self->window_ || event->button != 1) return TRUE;
  // Activation runs window code that may destroy this window: nothing after it.
  self->owner_->GetInputRouter().MouseUp(static_cast<int>(event->x), static_cast<int>(event->y));
  return TRUE;
}

// The tooltip is reset only when its text changes. The resize cursor shows only while nothing is
// pushed and no interactive control is under the pointer.
void GtkNativeWindow::UpdatePointerLook(int x, int y) {
  InputRouter& router = owner_->GetInputRouter();
  const std::wstring tip = router.ToolTipAt(x, y);
  if (tip != toolTip_) {
    toolTip_ = tip;
    gtk_widget_set_tooltip_text(canvas_, tip.empty() ? nullptr : platform::ToUtf8(tip).c_str());
  }
  const int edge =
      router.GetPushed() == nullptr && FindInteractiveAt(owner_->GetRoot(), x, y) == nullptr
          ? EdgeAt(x, y)
          : -1;
  const std::string name = edge >= 0 ? EdgeCursorName(edge) : CursorName(router.CursorAt(x, y));
  // The cursor name is cached, so a new cursor is made only when the look changes.
  if (name == cursorName_) return;
  cursorName_ = name;
  GdkWindow* gdkWindow = gtk_widget_get_window(canvas_);
  if (gdkWindow == nullptr) return;
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(gdkWindow), name.c_str());
  gdk_window_set_cursor(gdkWindow, cursor);
  if (cursor != nullptr) g_object_unref(cursor);
}

gboolean GtkNativeWindow::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  if (!self->window_ || !self->inputEnabled_) return TRUE;
  const int x = static_cast<int>(event->x), y = static_cast<int>(event->y);
  self->owner_->GetInputRouter().MouseMove(x, y);
  self->UpdatePointerLook(x, y);
  return TRUE;
}

gboolean GtkNativeWindow::OnLeave(GtkWidget*, GdkEventCrossing*, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  if (self->window_) self->owner_->GetInputRouter().MouseLeave();
  return TRUE;
}

// Only discrete up and down steps count, one notch each; other directions are dropped.
gboolean GtkNativeWindow::OnScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  if (!self->window_ || !self->inputEnabled_) return TRUE;
  int notches = 0;
  if (event->direction == GDK_SCROLL_UP) notches = -1;
  if (event->direction == GDK_SCROLL_DOWN) notches = 1;
  if (notches != 0) {
    self->owner_->GetInputRouter().Wheel(static_cast<int>(event->x), static_cast<int>(event->y),
                                         notches);
  }
  return TRUE;
}

gboolean GtkNativeWindow::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  if (!self->window_ || !self->inputEnabled_) return TRUE;
  // While an editable field holds the input method, the key goes to it first; if it takes the key,
  // as when composing or when it commits text through OnCommit, no KeyEvent is sent.
  if (self->imFocused_ && gtk_im_context_filter_keypress(self->im_, event)) return TRUE;
  self->owner_->KeyPress(TranslateKey(event));
  return TRUE;
}

gboolean GtkNativeWindow::OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  // Releases matter only to the input method; all are consumed.
  if (self->imFocused_) gtk_im_context_filter_keypress(self->im_, event);
  return TRUE;
}

gboolean GtkNativeWindow::OnFocusChange(GtkWidget*, GdkEventFocus*, gpointer data) {
  static_cast<GtkNativeWindow*>(data)->SyncInputMethod();
  // FALSE lets GTK's own focus handling run too.
  return FALSE;
}

void GtkNativeWindow::OnCommit(GtkIMContext*, gchar* text, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  // Composed or typed text arrives here as UTF-8 and reaches the router as a wide string.
  if (self->window_ && text != nullptr) {
    self->owner_->GetInputRouter().CommitText(platform::FromUtf8(text));
  }
}

void GtkNativeWindow::OnPreeditChanged(GtkIMContext* context, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  gchar* text = nullptr;
  gint cursor = 0;
  gtk_im_context_get_preedit_string(context, &text, nullptr, &cursor);
  // A null preedit becomes empty, and a negative cursor is clamped to 0 before the unsigned cast.
  self->owner_->GetInputRouter().SetPreedit(platform::FromUtf8(text != nullptr ? text : ""),
                                            static_cast<std::size_t>(std::max(0, cursor)));
  g_free(text);
}

// Toggles the focused edit's caret every kCaretBlinkMs; with no edit focused the source removes
// itself and clears blinkSource_, so SyncInputMethod can start a new one.
gboolean GtkNativeWindow::OnCaretBlink(gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  auto* edit = dynamic_cast<Edit*>(self->owner_->GetInputRouter().GetFocus());
  if (edit == nullptr) {
    self->blinkSource_ = 0;
    return G_SOURCE_REMOVE;
  }
  edit->SetCaretShown(!edit->IsCaretShown());
  return G_SOURCE_CONTINUE;
}

// The input method follows the focused edit: focused with it, told where its
// caret is (for the candidate window), reset when it loses the focus.
void GtkNativeWindow::SyncInputMethod() {
  // Without a canvas, before Create or after destruction, there is nothing to sync.
  if (!canvas_) return;
  auto* edit = dynamic_cast<Edit*>(owner_->GetInputRouter().GetFocus());
  // The input method is focused only while an editable edit has the toolkit's focus and the canvas
  // has GTK's; read-only edits take no composed text.
  const bool wants = edit != nullptr && gtk_widget_has_focus(canvas_) && !edit->IsReadOnly();
  if (wants != imFocused_) {
    imFocused_ = wants;
    if (wants) {
      gtk_im_context_focus_in(im_);
    } else {
      gtk_im_context_focus_out(im_);
      // Reset drops any unfinished composition so it does not carry over to the next edit.
      gtk_im_context_reset(im_);
    }
  }
  if (edit != nullptr) {
    const Rect& pos = edit->GetPos();
    GdkRectangle area{pos.left, pos.top, Width(pos), Height(pos)};
    // The edit's whole box is given as the caret location, for the candidate window.
    gtk_im_context_set_cursor_location(im_, &area);
    // At most one blink source runs; it starts when an edit has the focus.
    if (blinkSource_ == 0) blinkSource_ = g_timeout_add(kCaretBlinkMs, OnCaretBlink, this);
  }
}

}  // namespace ui
