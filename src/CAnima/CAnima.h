// CAnima: the running page's carousel. It makes the pictures of the slide
// once and keeps them by name in the window's ImageStore:
//   "FirstFrame"             frame 1 with its captions (also with one frame)
//   "Merge%02d%02d.png"      frames i and j (i < j) side by side, captioned
//   merge name + "%02d"      one step of a slide, cut from the merge picture
// and moves between pages in 25 steps of 26 pixels.
//
// A slide is step-wise: BeginMove prepares it, each NextStep shows the next
// step picture (through the show hook) until the target picture is shown.
// The window drives the steps from a 50 ms timer so the UI thread keeps
// painting between them; MoveTo runs a whole slide at once, paced by the
// pace hook (50 ms apart unless a test injects another pace).
//
// Frames come from the skin ("skin\anima\<k>.png" through the ImageStore)
// or, after the banners arrived, from the banner pictures that the banner
// thread decoded (from files "<folder><k><extension>", which the carousel
// never reads or decodes again); a banner picture that is missing (not
// stored, or refused) is replaced by the skin's frame of the same number.
//
// UI thread only (the ImageStore itself may be shared).
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "uitoolkit/Geometry.h"
#include "uitoolkit/ImageStore.h"
#include "uitoolkit/WindowMarkup.h"

namespace ui {
class Control;
}

class CAnima {
 public:
  static constexpr int kHorizontalSlide = 1;
  static constexpr int kFrameWidth = 650;
  static constexpr int kFrameHeight = 300;
  static constexpr int kSteps = 25;
  static constexpr int kStepWidth = kFrameWidth / kSteps;  // 26
  static constexpr uint32_t kStepMs = 50;

  struct Setup {
    ui::Rect area;  // image_play's position when the carousel starts
    ui::ImageStore* images = nullptr;
    int kind = kHorizontalSlide;
    int frameCount = 0;            // built-in frames of the skin
    ui::Control* owner = nullptr;  // the window's tree: the caption labels
    std::wstring fontName;         // the banner font of the language
    uint32_t textColour = 0xFF4A4A4Au;
    // Shows a step picture (by name) in image_play and repaints the indicators.
    std::function<void(const std::wstring& imageName)> show;
    // Waits ms before MoveTo's next step; empty: the thread sleeps.
    std::function<void(uint32_t ms)> pace;
  };

  // Banner pictures by frame number (the banner's sort), decoded already.
  using FramePictures = std::map<int, ui::BitmapPtr>;

  explicit CAnima(Setup setup);

  // kind 1: HorizontalMoveAnimaInit. An empty folder selects the skin's
  // frames; otherwise frame k is banners[k], and folder and extension only
  // name where the banner files are, for the log.
  int Init(const std::wstring& folder, const std::wstring& extension,
           const FramePictures& banners = FramePictures());
  int HorizontalMoveAnimaInit(const std::wstring& folder, const std::wstring& extension,
                              const FramePictures& banners = FramePictures());

  // The whole slide from page a to page b, paced 50 ms a step.
  void MoveTo(int from, int to);
  // Prepares a slide; false (nothing to do) when N is 1, the pages are equal
  // or the kind is not a slide. A slide under way is dropped.
  bool BeginMove(int from, int to);
  // Shows the next step; false when the slide has ended (or none runs).
  bool NextStep();
  bool Moving() const { return step_ > 0 && step_ <= kSteps; }
  // The name of the picture that shows page p whole ("FirstFrame" for page
  // 1, else the last step from page 1), made when needed.
  std::wstring PagePicture(int page);

  static std::wstring MergeName(int i, int j);
  static std::wstring StepName(const std::wstring& mergeName, int offset);
  // The horizontal offset of step s (1..25) into the merge picture.
  static int StepOffset(int step, bool forward);

  int FrameCount() const { return setup_.frameCount; }
  int MergeCount() const { return mergeCount_; }
  const std::vector<std::wstring>& Captions() const { return captions_; }

 private:
  void LoadCaptions();
  ui::BitmapPtr Frame(bool fromBanners, const FramePictures& banners, int number);
  ui::Bitmap CaptionedFrame(const ui::Bitmap& frame, int number);
  // Registers the step picture of the merge picture at offset; its name.
  std::wstring StepPicture(const std::wstring& mergeName, int offset);

  Setup setup_;
  std::vector<std::wstring> captions_;
  std::vector<std::wstring> extraCaptions_;
  int mergeCount_ = 0;
  // The slide under way.
  std::wstring mergeName_;
  bool forward_ = true;
  int step_ = 0;
};
