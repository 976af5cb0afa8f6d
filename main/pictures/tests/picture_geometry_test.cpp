#include "tolmeris/pictures/picture_geometry.h"

#include <gtest/gtest.h>

namespace tolmeris::pictures {
namespace {

TEST(PictureFit, FitsIntoTheAreaKeepingProportions) {
  struct Case {
    Size picture, area, fitted;
  };
  const Case cases[] = {
      {{800, 600}, {400, 400}, {400, 300}},   // larger, the width decides
      {{300, 900}, {400, 300}, {100, 300}},   // larger, the height decides
      {{500, 100}, {400, 400}, {400, 80}},    // larger in one direction only
      {{100, 50}, {400, 400}, {400, 200}},    // smaller: enlarged until the width touches
      {{50, 100}, {400, 400}, {200, 400}},
      {{400, 300}, {400, 300}, {400, 300}},   // the same size: unchanged
      {{100, 10}, {110, 15}, {110, 11}},      // the smaller gap is not the side that touches first
      {{1000, 200}, {800, 50}, {250, 50}},    // nor the larger overhang
      {{1, 1}, {3000, 2000}, {2000, 2000}},
      {{30000, 20000}, {240, 270}, {240, 160}},
  };
  for (const auto& c : cases) {
    auto fitted = fitInto(c.picture, c.area);
    ASSERT_TRUE(fitted) << c.picture.width << "x" << c.picture.height;
    EXPECT_EQ(*fitted, c.fitted) << c.picture.width << "x" << c.picture.height << " into " << c.area.width << "x"
                                 << c.area.height << ": " << fitted->width << "x" << fitted->height;
  }
}

// Every picture lands inside the area and touches it on one side.
TEST(PictureFit, AlwaysInsideAndTouchingOneSide) {
  const Size areas[] = {{240, 270}, {1, 1}, {4961, 7016}, {7016, 4961}, {97, 13}};
  for (const Size area : areas)
    for (int32_t w = 1; w < 400; w += 7)
      for (int32_t h = 1; h < 400; h += 11) {
        auto fitted = fitInto({w, h}, area);
        ASSERT_TRUE(fitted);
        EXPECT_LE(fitted->width, area.width) << w << "x" << h;
        EXPECT_LE(fitted->height, area.height) << w << "x" << h;
        EXPECT_TRUE(fitted->width == area.width || fitted->height == area.height) << w << "x" << h;
        EXPECT_GE(fitted->width, 0);
        EXPECT_GE(fitted->height, 0);
      }
}

// A picture printed beside a record's text: resized in whole percent into
// its box, never beyond it.
TEST(PictureFit, ByPercentIntoTheBox) {
  struct Case {
    Size picture, box, fitted;
  };
  const Case cases[] = {
      {{1200, 650}, {600, 650}, {600, 325}},   // wider: shrunk by the overshoot's 50%
      {{1000, 1000}, {600, 650}, {600, 600}},  // both over: the larger share (40% over 35%) decides
      {{1000, 100}, {600, 20}, {200, 20}},     // the larger share, not the larger overshoot in units
      {{1000, 100}, {667, 650}, {660, 66}},    // 33.3% rounded up: never a unit past the box
      {{800, 100}, {600, 650}, {600, 75}},     // wider but lower
      {{100, 50}, {600, 650}, {600, 300}},     // smaller: grown by the smaller slack
      {{250, 300}, {600, 650}, {540, 648}},    // 116.6% rounded down
      {{600, 650}, {600, 650}, {600, 650}},    // the box's size: unchanged
  };
  for (const auto& c : cases) {
    auto fitted = fitByPercent(c.picture, c.box);
    ASSERT_TRUE(fitted) << c.picture.width << "x" << c.picture.height;
    EXPECT_EQ(*fitted, c.fitted) << c.picture.width << "x" << c.picture.height << " into " << c.box.width << "x"
                                 << c.box.height << ": " << fitted->width << "x" << fitted->height;
  }
  for (int32_t w = 1; w < 2000; w += 37)
    for (int32_t h = 1; h < 2000; h += 41) {
      const auto fitted = fitByPercent({w, h}, {709, 768});
      ASSERT_TRUE(fitted) << w << "x" << h;
      EXPECT_LE(fitted->width, 709) << w << "x" << h;
      EXPECT_LE(fitted->height, 768) << w << "x" << h;
    }
  EXPECT_FALSE(fitByPercent({0, 10}, {600, 650}));
  EXPECT_FALSE(fitByPercent({10, 10}, {600, 0}));
  EXPECT_FALSE(fitByPercent({100000, 1}, {1, 1}));  // nothing of it would be left
}

TEST(PictureFit, EmptyPicturesAndAreasAreNotDrawn) {
  const Size empty[] = {{0, 10}, {10, 0}, {0, 0}, {-5, 10}};
  for (const Size s : empty) {
    EXPECT_FALSE(fitInto(s, {240, 270}));
    EXPECT_FALSE(fitInto({240, 270}, s));
    EXPECT_FALSE(centreInView(s, {240, 270}));
    EXPECT_FALSE(printedSize(s, {600, 600}, {96, 96}));
  }
  EXPECT_FALSE(printedSize({10, 10}, {600, 600}, {0, 96}));
}

TEST(PictureFit, CentredInTheView) {
  EXPECT_EQ(centreInView({100, 50}, {240, 270}), (Placement{{0, 75}, {240, 120}}));
  EXPECT_EQ(centreInView({50, 100}, {301, 100}), (Placement{{125, 0}, {50, 100}}));
}

TEST(PictureFit, PrintedSizeFollowsTheResolutions) {
  EXPECT_EQ(printedSize({300, 200}, {600, 300}, {96, 96}), (Size{1875, 625}));
  EXPECT_EQ(printedSize({3000, 2000}, {96, 96}, {96, 96}), (Size{3000, 2000}));
}

TEST(PictureTools, ZoomOutStopsBeforeASideFallsBelowOnePixel) {
  ToolView view;
  const Size tiny{3, 5};
  int refusedAt = -1;
  for (int step = 0; step < 10 && refusedAt < 0; ++step)
    if (!zoomOut(view, tiny)) refusedAt = step;
  EXPECT_EQ(refusedAt, 3);
  EXPECT_EQ(view.zoom, -90);
  EXPECT_EQ(zoomedSize(tiny, view.zoom), (Size{1, 1}));
  EXPECT_EQ(view.previousZoom, -60);
}

TEST(PictureTools, ZoomAndFlipsGiveTheDisplayedSize) {
  ToolView view;
  const Size natural{200, 100};
  zoomIn(view);
  EXPECT_EQ(displayedSize(natural, view), (Size{260, 130}));
  flipHorizontally(view);
  EXPECT_EQ(displayedSize(natural, view), (Size{-260, 130}));
  flipVertically(view);
  EXPECT_EQ(displayedSize(natural, view), (Size{-260, -130}));
  flipHorizontally(view);
  flipVertically(view);
  EXPECT_EQ(displayedSize(natural, view), (Size{260, 130}));
}

TEST(PictureTools, AFailedDrawingUndoesTheLastChangeOnly) {
  ToolView view;
  zoomIn(view);
  keepChange(view);  // drawn
  zoomIn(view);
  undoLastChange(view);  // not drawn
  EXPECT_EQ(view.zoom, 30);
  flipHorizontally(view);
  undoLastChange(view);
  EXPECT_EQ(view.signX, 1);
  EXPECT_EQ(view.zoom, 30);
}

TEST(PictureTools, PlacementCentresSmallPicturesAndScrollsLargeOnes) {
  struct Case {
    Size displayed;
    int32_t positionX, positionY;
    Point at;
  };
  const Size client{400, 300};
  const Case cases[] = {
      {{100, 50}, 0, 0, {150, 125}},
      {{-100, 50}, 0, 0, {249, 125}},      // mirrored: drawn back from its last pixel
      {{100, -50}, 0, 0, {150, 174}},
      {{800, 600}, 40, 20, {-40, -20}},
      {{-800, 600}, 40, 20, {759, -20}},   // the same span as unflipped
      {{800, -600}, 40, 20, {-40, 579}},   // the same for a picture taller than the view
      {{-400, 300}, 0, 0, {399, 0}},         // exactly as wide as the view
  };
  for (const auto& c : cases) {
    ToolView view;
    view.positionX = c.positionX;
    view.positionY = c.positionY;
    EXPECT_EQ(placeInTools(c.displayed, client, view), c.at) << c.displayed.width << "x" << c.displayed.height;
  }
}

TEST(PictureTools, ScrollLimitsFollowTheZoomAndHoldThePositions) {
  const Size natural{800, 600}, client{400, 300};
  EXPECT_EQ(scrollLimits(natural, client, 0), (Size{400, 300}));
  EXPECT_EQ(scrollLimits(natural, client, 30), (Size{640, 480}));
  EXPECT_EQ(scrollLimits(natural, client, -60), (Size{0, 0}));
  EXPECT_EQ(scrollLimits({100, 50}, client, 0), (Size{0, 0}));

  ToolView view;
  view.positionX = 600;
  view.positionY = 100;
  applyScrollLimits(view, scrollLimits(natural, client, 0));
  EXPECT_EQ(view.positionX, 400);
  EXPECT_EQ(view.positionY, 100);
  applyScrollLimits(view, {0, 0});
  EXPECT_EQ(view.positionX, 0);
  EXPECT_EQ(view.positionY, 0);
}

TEST(PictureTools, ScrollSteps) {
  struct Case {
    int32_t position;
    ScrollCode code;
    int32_t thumb;
    std::optional<int32_t> to;  // nullopt: a beep
  };
  const int32_t limit = 250, page = 100;
  const Case cases[] = {
      {0, ScrollCode::LineUp, 0, std::nullopt},
      {15, ScrollCode::LineUp, 0, 0},
      {50, ScrollCode::LineUp, 0, 30},
      {0, ScrollCode::LineDown, 0, 20},
      {240, ScrollCode::LineDown, 0, 250},
      {250, ScrollCode::LineDown, 0, std::nullopt},
      {150, ScrollCode::PageUp, 0, 50},
      {30, ScrollCode::PageUp, 0, 0},
      {0, ScrollCode::PageUp, 0, 0},
      {100, ScrollCode::PageDown, 0, 200},
      {200, ScrollCode::PageDown, 0, 250},
      {250, ScrollCode::PageDown, 0, std::nullopt},
      {10, ScrollCode::Thumb, 120, 120},
      {10, ScrollCode::Thumb, 900, 250},
      {70, ScrollCode::Other, 0, 70},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scrollTo(c.position, limit, c.code, page, c.thumb), c.to)
        << c.position << " code " << static_cast<int>(c.code);
  EXPECT_EQ(scrollTo(0, 0, ScrollCode::LineDown, page, 0), std::nullopt);
}

}  // namespace
}  // namespace tolmeris::pictures
