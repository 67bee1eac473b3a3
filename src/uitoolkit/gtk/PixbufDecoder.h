// Picture decoding through gdk-pixbuf (PNG, BMP, JPEG, GIF's first frame),
// installed as the toolkit's ImageDecoder (see ImageStore.h). Needs no display.
#pragma once
#include <vector>

#include "uitoolkit/Bitmap.h"

namespace ui {

// Installs the decoder once; safe to call again.
void InstallPixbufDecoder();

// The decoder itself (an ImageDecoder): format is gdk-pixbuf's name of the
// only format to try ("png"), or null to let gdk-pixbuf choose from the bytes.
bool DecodeWithPixbuf(const std::vector<unsigned char>& bytes, const char* format, Bitmap* out);

}  // namespace ui
