/*
 * Builds the pictures for a horizontally sliding carousel and plays the slide.
 * HorizontalMoveAnimaInit composes each frame from a banner picture or a built-in skin frame plus
 * its captions. It registers FirstFrame and one double-width merge picture for every pair of
 * frames that are both present, named by MergeName. BeginMove picks the merge for the two pages,
 * and MoveTo drives NextStep once per kStepMs. Each step crops a frame-wide window at a moving
 * offset and caches it in the image store under the merge name plus a step suffix. If the merge is
 * missing from the store, the steps show only the background.
 */
#include "CAnima/CAnima.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "Logging.h"
#include "platform/Encoding.h"
#include "uitoolkit/Canvas.h"
#include "uitoolkit/Control.h"
#include "uitoolkit/ControlSearch.h"

namespace {

constexpr uint32_t kBackground = 0xFFFFFFFFu;
// The caption rectangles of a frame (left, top, right, bottom).
const ui::Rect kCaptionRect{30, 40, CAnima::kFrameWidth - 30, 140};
const ui::Rect kExtraCaptionRect{194, 40, 194 + 178, 40 + 65};

std::wstring BuiltInFrameName(int number) {
  return L"skin\\anima\\" + std::to_wstring(number) + L".png";
}

std::wstring NumberedName(const wchar_t* format, int number) {
  wchar_t text[64];
  std::swprintf(text, sizeof text / sizeof text[0], format, number);
  return text;
}

}  // namespace

CAnima::CAnima(Setup setup) : setup_(std::move(setup)) {}

// For example, i=1 and j=12 give Merge0112.png.
std::wstring CAnima::MergeName(int i, int j) {
  wchar_t text[64];
  std::swprintf(text, sizeof text / sizeof text[0], L"Merge%02d%02d.png", i, j);
  return text;
}

std::wstring CAnima::StepName(const std::wstring& mergeName, int offset) {
  wchar_t text[16];
  // The suffix is the offset counted in steps; for example, an offset of 3*kStepWidth appends 03.
  std::swprintf(text, sizeof text / sizeof text[0], L"%02d", offset / kStepWidth);
  return mergeName + text;
}

int CAnima::StepOffset(int step, bool forward) {
  // A forward move slides the window right from 0 across the merge. A backward move starts at
  // kFrameWidth and slides left, so it runs from the higher frame back to the lower one; step 1
  // backward sits at kFrameWidth - kStepWidth.
  return forward ? kStepWidth * step : kFrameWidth - kStepWidth * step;
}

int CAnima::Init(const std::wstring& folder, const std::wstring& extension,
                 const FramePictures& banners) {
  if (setup_.kind != kHorizontalSlide) return 0;
  return HorizontalMoveAnimaInit(folder, extension, banners);
}

void CAnima::LoadCaptions() {
  captions_.clear();
  extraCaptions_.clear();
  if (setup_.owner == nullptr) return;
  // Looks up anima_text_k and anima_text_extra_k for k = 1, 2, … until both are missing. Each
  // extra caption first resizes the extras to k-1, so its index matches its frame.
  for (int k = 1;; ++k) {
    const ui::Control* caption = ui::FindControl(setup_.owner, NumberedName(L"anima_text_%d", k));
    const ui::Control* extra =
        ui::FindControl(setup_.owner, NumberedName(L"anima_text_extra_%d", k));
    if (caption == nullptr && extra == nullptr) break;
    captions_.push_back(caption != nullptr ? caption->GetText() : std::wstring());
    if (extra != nullptr) {
      extraCaptions_.resize(static_cast<size_t>(k - 1));
      extraCaptions_.push_back(extra->GetText());
    }
  }
}

ui::BitmapPtr CAnima::Frame(bool fromBanners, const FramePictures& banners, int number) {
  if (fromBanners) {
    const auto banner = banners.find(number);
    // A banner that is missing, null or empty falls back to the built-in frame with the same
    // number.
    if (banner != banners.end() && banner->second && !banner->second->IsEmpty()) {
      return banner->second;
    }
    LOG(INFO) << " AnimaInit, use default: " << number;
  }
  return setup_.images->Get(BuiltInFrameName(number));
}

ui::Bitmap CAnima::CaptionedFrame(const ui::Bitmap& frame, int number) {
  ui::Canvas canvas(kFrameWidth, kFrameHeight, kBackground);
  canvas.DrawBitmap(frame, 0, 0);
  // number is 1-based, so index 0 is frame 1; a number of 0 wraps to a huge index that fails both
  // range checks.
  const size_t index = static_cast<size_t>(number - 1);
  ui::FontSpec font;
  font.name = setup_.fontName;
  font.size = 11;
  if (index < captions_.size() && !captions_[index].empty()) {
    std::wstring caption = captions_[index];
    const size_t lineBreak = caption.find(L"{n}");
    // Only the first {n} becomes a line break.
    if (lineBreak != std::wstring::npos) caption.replace(lineBreak, 3, L"\n");
    font.bold = true;
    canvas.DrawText(caption, kCaptionRect, font, setup_.textColour, ui::TextAlign::Center, false);
  }
  if (index < extraCaptions_.size() && !extraCaptions_[index].empty()) {
    font.bold = false;
    canvas.DrawText(extraCaptions_[index], kExtraCaptionRect, font, setup_.textColour,
                    ui::TextAlign::Center, true);
  }
  return canvas.TakeBitmap();
}

int CAnima::HorizontalMoveAnimaInit(const std::wstring& folder, const std::wstring& extension,
                                    const FramePictures& banners) {
  LOG(INFO) << " AnimaInit: " << platform::ToUtf8(folder) << ", " << platform::ToUtf8(extension);
  // With a banner folder the skin captions are cleared, so those frames carry no caption text,
  // including frames that fall back to the built-in picture.
  if (!folder.empty()) {
    captions_.clear();
    extraCaptions_.clear();
  } else {
    LoadCaptions();
  }
  step_ = 0;
  mergeCount_ = 0;
  const int count = setup_.frameCount;
  std::vector<ui::Bitmap> frames(static_cast<size_t>(std::max(count, 0)));
  std::vector<bool> present(frames.size(), false);
  for (int k = 1; k <= count; ++k) {
    if (ui::BitmapPtr frame = Frame(!folder.empty(), banners, k)) {
      frames[static_cast<size_t>(k - 1)] = CaptionedFrame(*frame, k);
      present[static_cast<size_t>(k - 1)] = true;
    }
  }
  // Registered whenever frame 1 exists, so that a carousel of one frame
  // shows its picture too.
  if (count >= 1 && present[0]) setup_.images->Add(L"FirstFrame", frames[0]);
  for (int i = 1; i <= count; ++i) {
    for (int j = i + 1; j <= count; ++j) {
      // A pair is merged only when both of its frames exist; for example, 4 present frames give 6
      // merges, which are counted in mergeCount_.
      if (!present[static_cast<size_t>(i - 1)] || !present[static_cast<size_t>(j - 1)]) continue;
      ui::Canvas merge(2 * kFrameWidth, kFrameHeight, kBackground);
      merge.DrawBitmap(frames[static_cast<size_t>(i - 1)], 0, 0);
      merge.DrawBitmap(frames[static_cast<size_t>(j - 1)], kFrameWidth, 0);
      setup_.images->Add(MergeName(i, j), merge.TakeBitmap());
      ++mergeCount_;
    }
  }
  LOG(INFO) << " AnimaInit ok: " << count << ", " << mergeCount_;
  return 1;
}

bool CAnima::BeginMove(int from, int to) {
  step_ = 0;
  // A slide needs the horizontal kind, at least two frames and two different pages. step_ is
  // already reset, so a refused move leaves no step pending.
  if (setup_.kind != kHorizontalSlide || setup_.frameCount <= 1 || from == to) return false;
  forward_ = from < to;
  // The lower frame always comes first in the name, so one merge serves both directions.
  mergeName_ = MergeName(std::min(from, to), std::max(from, to));
  step_ = 1;
  return true;
}

std::wstring CAnima::StepPicture(const std::wstring& mergeName, int offset) {
  const std::wstring name = StepName(mergeName, offset);
  // Each step picture is built once and then reused from the store under its step name.
  if (!setup_.images->Has(name)) {
    ui::Canvas canvas(kFrameWidth, kFrameHeight, kBackground);
    // Without its merge picture the slide still runs, over the background.
    if (setup_.images->Has(mergeName)) {
      if (ui::BitmapPtr merge = setup_.images->Get(mergeName)) {
        canvas.DrawBitmapPart(*merge, ui::Rect{offset, 0, offset + kFrameWidth, kFrameHeight}, 0,
                              0);
      }
    }
    setup_.images->Add(name, canvas.TakeBitmap());
  }
  return name;
}

std::wstring CAnima::PagePicture(int page) {
  // Page 1 and any page out of range show FirstFrame; page p shows the right half of the 1–p
  // merge, which is the window at offset kFrameWidth.
  if (page <= 1 || page > setup_.frameCount) return L"FirstFrame";
  return StepPicture(MergeName(1, page), kFrameWidth);
}

bool CAnima::NextStep() {
  if (!Moving()) return false;
  const std::wstring name = StepPicture(mergeName_, StepOffset(step_, forward_));
  if (setup_.show) setup_.show(name);
  ++step_;
  return true;
}

void CAnima::MoveTo(int from, int to) {
  if (!BeginMove(from, to)) return;
  auto previous = std::chrono::steady_clock::now();
  while (Moving()) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - previous);
    // Waits out whatever remains of kStepMs since the previous step, using setup_.pace when it is
    // set; a step that took longer than kStepMs is followed at once.
    if (elapsed.count() < kStepMs) {
      const auto rest = static_cast<uint32_t>(kStepMs - elapsed.count());
      if (setup_.pace) {
        setup_.pace(rest);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(rest));
      }
    }
    previous = std::chrono::steady_clock::now();
    NextStep();
  }
}
