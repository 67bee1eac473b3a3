// The carousel's pictures: frames with captions, merge pictures, the slide's
// step pictures and where each slide ends. Pixels are compared on the named
// pictures themselves; no display is needed.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "CAnima/CAnima.h"
#include "CarouselSupport.h"
#include "EnumLanguage.h"
#include "platform/Encoding.h"
#include "support/LogRecorder.h"
#include "support/TestEnvironment.h"
#include "uitoolkit/Canvas.h"
#include "uitoolkit/Control.h"
#include "uitoolkit/ControlSearch.h"
#include "uitoolkit/MarkupBuilder.h"

namespace {

// CAnima draws into images_ and reports through the show and pace callbacks, which record picture
// names and pauses here instead of drawing or sleeping; the window markup supplies the caption
// labels.
class CAnimaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(carousel_test::UseProgramPackage());
    markup_ = ui::BuildWindowMarkup(L"InstallMainWnd.xml");
    ASSERT_NE(markup_.root, nullptr);
  }

  // The label must be named anima_text_<number>; it has to be set before Make and Init for Init to
  // see it.
  void SetCaption(int number, const std::wstring& text) {
    ui::Control* label =
        ui::FindControl(markup_.root.get(), L"anima_text_" + std::to_wstring(number));
    ASSERT_NE(label, nullptr);
    label->SetText(text);
  }

  // A null owner leaves CAnima without caption labels, so frames are drawn bare; this gives the
  // plain picture that captions are compared against.
  std::unique_ptr<CAnima> Make(int frames, bool withCaptions = true) {
    CAnima::Setup setup;
    setup.images = &images_;
    setup.frameCount = frames;
    setup.owner = withCaptions ? markup_.root.get() : nullptr;
    setup.fontName = LanguageBannerFont(LangEnglish);
    setup.show = [this](const std::wstring& name) { shown_.push_back(name); };
    setup.pace = [this](uint32_t ms) { paces_.push_back(ms); };
    return std::make_unique<CAnima>(std::move(setup));
  }

  ui::BitmapPtr Named(const std::wstring& name) {
    EXPECT_TRUE(images_.Has(name)) << platform::ToUtf8(name);
    return images_.Get(name);
  }

  // True when picture equals the part of merge that starts at offset.
  static bool IsPartOf(const ui::Bitmap& picture, const ui::Bitmap& merge, int offset) {
    if (picture.width != CAnima::kFrameWidth || picture.height != CAnima::kFrameHeight)
      return false;
    for (int y = 0; y < picture.height; y += 7) {
      for (int x = 0; x < picture.width; x += 5) {
        if (picture.At(x, y) != merge.At(offset + x, y)) return false;
      }
    }
    return true;
  }

  static bool SamePixels(const ui::Bitmap& a, const ui::Bitmap& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
  }

  ui::WindowMarkup markup_;
  ui::ImageStore images_;
  std::vector<std::wstring> shown_;
  std::vector<uint32_t> paces_;
};

TEST_F(CAnimaTest, ThreeFramesMakeTheFirstFrameAndEveryMergePair) {
  auto anima = Make(3);
  // An empty folder and extension make Init use the skin's own frames; three frames give 3 * 2 / 2
  // = 3 pairs.
  EXPECT_EQ(anima->Init(L"", L""), 1);
  EXPECT_EQ(anima->MergeCount(), 3);
  for (const wchar_t* name :
       {L"FirstFrame", L"Merge0102.png", L"Merge0103.png", L"Merge0203.png"}) {
    EXPECT_TRUE(images_.Has(name)) << platform::ToUtf8(name);
  }
  // Merge names put the lower frame number first, so no descending pair exists.
  EXPECT_FALSE(images_.Has(L"Merge0201.png"));
  const ui::BitmapPtr merge = Named(L"Merge0203.png");
  ASSERT_NE(merge, nullptr);
  EXPECT_EQ(merge->width, 2 * CAnima::kFrameWidth);
  EXPECT_EQ(merge->height, CAnima::kFrameHeight);
  // Frame 1 is the left half of both of its merge pictures.
  EXPECT_TRUE(IsPartOf(*Named(L"FirstFrame"), *Named(L"Merge0102.png"), 0));
  EXPECT_TRUE(IsPartOf(*Named(L"FirstFrame"), *Named(L"Merge0103.png"), 0));
  // Frame 2 is the right of 0102 and the left of 0203.
  ui::Canvas right(CAnima::kFrameWidth, CAnima::kFrameHeight);
  right.DrawBitmapPart(
      *Named(L"Merge0102.png"),
      ui::Rect{CAnima::kFrameWidth, 0, 2 * CAnima::kFrameWidth, CAnima::kFrameHeight}, 0, 0);
  const ui::Bitmap second = right.TakeBitmap();
  EXPECT_TRUE(IsPartOf(second, *merge, 0));
  // The frames are different pictures, so the checks above tell them apart.
  EXPECT_FALSE(SamePixels(second, *Named(L"FirstFrame")));
  // The right half of Merge0203 is frame 3, so frame 2 must not match it.
  EXPECT_FALSE(IsPartOf(second, *merge, CAnima::kFrameWidth));
}

TEST_F(CAnimaTest, OneFrameShowsItsPictureAndNeverSlides) {
  auto anima = Make(1);
  anima->Init(L"", L"");
  EXPECT_EQ(anima->MergeCount(), 0);
  // The running page shows "FirstFrame" even when there is nothing to merge.
  EXPECT_TRUE(images_.Has(L"FirstFrame"));
  // With a single frame there is no merge picture, so a move neither shows anything nor paces.
  anima->MoveTo(1, 2);
  EXPECT_FALSE(anima->BeginMove(1, 2));
  EXPECT_TRUE(shown_.empty());
  EXPECT_TRUE(paces_.empty());
}

TEST_F(CAnimaTest, NothingMovesBetweenEqualPagesOrForAnotherKind) {
  auto anima = Make(3);
  anima->Init(L"", L"");
  anima->MoveTo(2, 2);
  EXPECT_TRUE(shown_.empty());
  CAnima::Setup setup;
  setup.images = &images_;
  setup.frameCount = 3;
  // Only the default kind builds pictures: Init returns 0 and BeginMove refuses.
  setup.kind = 2;
  CAnima other(std::move(setup));
  EXPECT_EQ(other.Init(L"", L""), 0);
  EXPECT_FALSE(other.BeginMove(1, 2));
}

TEST_F(CAnimaTest, SlidesStepByTwentySixPixelsAndEndOnTheTargetPicture) {
  auto anima = Make(3);
  anima->Init(L"", L"");
  const struct {
    int from;
    int to;
    const wchar_t* merge;
    bool forward;
  } rows[] = {
      {1, 2, L"Merge0102.png", true},
      {2, 3, L"Merge0203.png", true},
      {3, 1, L"Merge0103.png", false},
      {2, 1, L"Merge0102.png", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.from) + " -> " + std::to_string(row.to));
    shown_.clear();
    paces_.clear();
    anima->MoveTo(row.from, row.to);
    ASSERT_EQ(shown_.size(), static_cast<size_t>(CAnima::kSteps));
    EXPECT_EQ(paces_.size(), shown_.size());
    // Each pause is at most kStepMs, so a slide can be paced shorter than its full step time.
    for (uint32_t ms : paces_) EXPECT_LE(ms, CAnima::kStepMs);
    const ui::BitmapPtr merge = Named(row.merge);
    for (int step = 1; step <= CAnima::kSteps; ++step) {
      // Step 1 forward is offset 26 and step 1 backward 650 - 26 = 624; after 25 steps forward
      // reaches 650 and backward 0.
      const int offset = row.forward ? 26 * step : 650 - 26 * step;
      EXPECT_EQ(CAnima::StepOffset(step, row.forward), offset);
      const std::wstring& name = shown_[static_cast<size_t>(step - 1)];
      EXPECT_EQ(name, CAnima::StepName(row.merge, offset));
      EXPECT_TRUE(IsPartOf(*Named(name), *merge, offset)) << step;
    }
    // Forward ends on the merge's right half, backward on its left half.
    EXPECT_TRUE(IsPartOf(*Named(shown_.back()), *merge, row.forward ? 650 : 0));
  }
  // 3 -> 1 ends exactly on the first frame.
  EXPECT_TRUE(SamePixels(*Named(L"Merge0103.png00"), *Named(L"FirstFrame")));
}

TEST_F(CAnimaTest, StepPicturesAreMadeOnceAndReused) {
  auto anima = Make(3);
  anima->Init(L"", L"");
  anima->MoveTo(1, 2);
  // Merge0102.png13 is one step picture of the 1 -> 2 slide; getting the same pointer after two
  // more slides shows it was not drawn again.
  const ui::BitmapPtr first = images_.Get(L"Merge0102.png13");
  anima->MoveTo(2, 1);
  anima->MoveTo(1, 2);
  EXPECT_EQ(images_.Get(L"Merge0102.png13"), first);
}

TEST_F(CAnimaTest, ASlideWithoutItsMergePictureRunsOverTheBackground) {
  auto anima = Make(3);
  anima->Init(L"", L"");
  // The merge for frames 3 and 5 does not exist, yet all kSteps pictures are still shown, drawn
  // over the background.
  anima->MoveTo(3, 5);  // no frame 5
  ASSERT_EQ(shown_.size(), static_cast<size_t>(CAnima::kSteps));
  const ui::BitmapPtr step = Named(shown_.back());
  EXPECT_EQ(step->At(10, 10), 0xFFFFFFFFu);
}

TEST_F(CAnimaTest, CaptionsAreDrawnOntoTheirFrames) {
  // "{n}" is kept as written in Captions().
  SetCaption(1, L"Clear pictures{n}in seconds");
  auto plain = Make(3, false);
  plain->Init(L"", L"");
  // A copy is taken because the second Init replaces "FirstFrame" in the same store.
  const ui::Bitmap bare = *Named(L"FirstFrame");
  auto captioned = Make(3, true);
  captioned->Init(L"", L"");
  EXPECT_EQ(captioned->Captions().front(), L"Clear pictures{n}in seconds");
  const ui::Bitmap& withText = *Named(L"FirstFrame");
  int differing = 0;
  int outside = 0;
  for (int y = 0; y < CAnima::kFrameHeight; ++y) {
    for (int x = 0; x < CAnima::kFrameWidth; ++x) {
      if (bare.At(x, y) == withText.At(x, y)) continue;
      // Every changed pixel must lie in the caption box from x 30 to 619 and y 40 to 139, and more
      // than 50 must change.
      const bool inCaption = x >= 30 && x < 620 && y >= 40 && y < 140;
      (inCaption ? differing : outside) += 1;
    }
  }
  EXPECT_GT(differing, 50);
  EXPECT_EQ(outside, 0);
}

TEST_F(CAnimaTest, BannerFramesReplaceTheSkinAndMissingOnesFallBack) {
  testing_support::TestEnvironment env;
  const std::string folder = env.Root() + "/work/";
  std::filesystem::create_directories(folder);
  // The files are not what is shown: the carousel takes the pictures the
  // banner thread decoded and never reads a banner file itself.
  testing_support::WriteFile(folder + "1.png", "not what is shown");
  testing_support::WriteFile(folder + "2.png", carousel_test::PackageBytes(L"skin\\anima\\2.png"));
  // Banner 1 is the skin's third picture; banner 2 is missing (its file
  // aside), banner 3 has no picture.
  const std::string third = carousel_test::PackageBytes(L"skin\\anima\\3.png");
  ui::Bitmap decoded;
  ASSERT_TRUE(ui::DecodeImage(std::vector<unsigned char>(third.begin(), third.end()), &decoded));
  // Pictures are keyed by frame number: frame 1 gets the decoded picture, frame 3 a null one,
  // frame 2 none; both 2 and 3 fall back to the skin, as the "use default" lines show.
  CAnima::FramePictures pictures;
  pictures[1] = std::make_shared<const ui::Bitmap>(decoded);
  pictures[3] = nullptr;
  SetCaption(1, L"A caption the banners do not get");
  testing_support::LogRecorder log;
  auto anima = Make(3);
  anima->Init(platform::FromUtf8(folder), L".png", pictures);
  // Banner frames take no captions, even though the label for frame 1 has text.
  EXPECT_TRUE(anima->Captions().empty());
  EXPECT_EQ(anima->MergeCount(), 3);
  EXPECT_TRUE(log.Contains(" AnimaInit: " + folder + ", .png"));
  EXPECT_TRUE(log.Contains(" AnimaInit, use default: 2"));
  EXPECT_TRUE(log.Contains(" AnimaInit, use default: 3"));
  EXPECT_TRUE(log.Contains(" AnimaInit ok: 3, 3"));
  // Frame 1 now is the banner, frame 3 the skin's own: the same picture.
  EXPECT_TRUE(IsPartOf(*Named(L"FirstFrame"), *Named(L"Merge0203.png"), 650));
  EXPECT_EQ(anima->PagePicture(1), L"FirstFrame");
  EXPECT_TRUE(IsPartOf(*Named(anima->PagePicture(3)), *Named(L"Merge0103.png"), 650));
}

}  // namespace
