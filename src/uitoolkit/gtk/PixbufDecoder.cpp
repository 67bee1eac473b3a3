/*
 * Turns encoded picture bytes into a Bitmap of premultiplied ARGB pixels through a
 * GdkPixbufLoader, and registers that function once as the toolkit's image decoder. The loader
 * takes all bytes in one write and is then closed. The pixbuf belongs to the loader and is
 * released with it by ObjectUnref. Only 8-bit RGB pixbufs are converted.
 */
#include "uitoolkit/gtk/PixbufDecoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <mutex>

#include "uitoolkit/ImageStore.h"

namespace ui {
namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Alpha goes to the top byte and each colour is scaled by it with rounding: c 200 and a 128 give
// (25600 + 127) / 255 = 100. Without alpha, a is 255 and c stays as it is.
uint32_t Premultiplied(const guchar* p, bool hasAlpha) {
  const uint32_t a = hasAlpha ? p[3] : 255u;
  const auto scale = [a](uint32_t c) { return (c * a + 127u) / 255u; };
  return (a << 24) | (scale(p[0]) << 16) | (scale(p[1]) << 8) | scale(p[2]);
}

}  // namespace

bool DecodeWithPixbuf(const std::vector<unsigned char>& bytes, const char* format, Bitmap* out) {
  GError* error = nullptr;
  std::unique_ptr<GdkPixbufLoader, ObjectUnref> loader(
      format != nullptr ? gdk_pixbuf_loader_new_with_type(format, &error)
                        : gdk_pixbuf_loader_new());
  if (error != nullptr) g_clear_error(&error);
  if (!loader) return false;
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &error);
  if (error != nullptr) g_clear_error(&error);
  // Close runs even after a failed write, so the loader is finished before the results are
  // checked.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
  if (error != nullptr) g_clear_error(&error);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!written || !closed || pixbuf == nullptr) return false;
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    return false;
  }
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  // Rows can be padded, so each row starts at y times the row stride, not at width times channels.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  *out = Bitmap(width, height);
  for (int y = 0; y < height; ++y) {
    const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) out->At(x, y) = Premultiplied(row + x * channels, hasAlpha);
  }
  return true;
}

void InstallPixbufDecoder() {
  static std::once_flag once;
  std::call_once(once, [] { SetImageDecoder(DecodeWithPixbuf); });
}

}  // namespace ui
