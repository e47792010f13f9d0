/*
 * Checks how a GRAFVCL window maps a rectangle of world units onto a box of pixels, and how
 * scaling, zooming and dragging change it. Box stands in for the widget: the window takes its size
 * from there. Drags run in pairs, SetDragAnchor first, then DragZoom or DragPan with the new
 * pointer position.
 */
#include "view2d/grafvcl.h"

#include "base/text_error.h"

#include <gtest/gtest.h>

#include <string>

using namespace torvisk;

namespace {

// The sizes are plain fields so that a test can resize the box after SetPaintBox; AdjustToPaintBox
// then takes up the new size.
struct Box : SizedBox {
  int w, h;
  Box(int w_, int h_) : w(w_), h(h_) {}
  int BoxWidth() const override { return w; }
  int BoxHeight() const override { return h; }
};

TEST(GRAFVCL, NewWindow) {
  GRAFVCL g;
  EXPECT_EQ(g.ScaleX(), 50);
  EXPECT_EQ(g.ScaleY(), 50);
  EXPECT_EQ(g.PixelWidth(), 100);
  EXPECT_EQ(g.WorldWidth(), 2);
  EXPECT_EQ(g.WorldHeight(), 2);
}

TEST(GRAFVCL, StartupRectangleOnThePanel) {
  Box box(249, 481);
  GRAFVCL g;
  g.SetPaintBox(&box);
  g.Scale(-3, -24, 3, 9);
  // 249 pixels over 6 units give 41.5 exactly.
  EXPECT_EQ(g.ScaleX(), 41.5);
  EXPECT_EQ(g.ScaleY(), 481.0 / 33);
  // An empty box counts as one pixel each way, and the world rectangle stays.
  box.w = box.h = 0;
  g.AdjustToPaintBox();
  EXPECT_EQ(g.PixelWidth(), 1);
  EXPECT_EQ(g.PixelHeight(), 1);
  EXPECT_EQ(g.XMin(), -3);
}

TEST(GRAFVCL, BadRectanglesAreRefusedAndChangeNothing) {
  GRAFVCL g;
  g.Scale(-3, -24, 3, 9);
  // No width, no height, reversed x, and a width of 2e308 that overflows to infinity.
  const double bad[][4] = {{1, 0, 1, 5}, {0, 5, 1, 5}, {2, 0, 1, 1}, {-1e308, 0, 1e308, 1}};
  for (const auto& r : bad) {
    try {
      g.Scale(r[0], r[1], r[2], r[3]);
      ADD_FAILURE() << "accepted";
    } catch (const TextError& e) {
      EXPECT_EQ(std::string(e.what()), "GRAFVCL::Scale( 4x double): Zly przedzial skalowania");
    }
    EXPECT_EQ(g.XMin(), -3);
    EXPECT_EQ(g.YMax(), 9);
  }
}

TEST(GRAFVCL, ZoomAboutTheZoomCentre) {
  GRAFVCL g;
  g.Scale(-3, -24, 3, 9);
  g.ZoomBy(2, 2);
  EXPECT_EQ(g.XMin(), -6);
  EXPECT_EQ(g.YMin(), -48);
  EXPECT_EQ(g.XMax(), 6);
  EXPECT_EQ(g.YMax(), 18);
}

TEST(GRAFVCL, DragZoomEachAxisOnItsOwnAndReversible) {
  DragAnchor anchor;
  Box box(500, 400);
  GRAFVCL g;
  g.SetPaintBox(&box);
  g.Scale(-3, -24, 3, 9);
  GRAFVCL::SetDragAnchor(anchor, 200, 200);
  g.DragZoom(anchor, 300, 200);  // 100 px right on 500: factor 2
  EXPECT_DOUBLE_EQ(g.WorldWidth(), 12);
  EXPECT_DOUBLE_EQ(g.WorldHeight(), 33);
  EXPECT_EQ(anchor.DragAnchorX, 300);
  g.DragZoom(anchor, 200, 200);  // and back
  EXPECT_DOUBLE_EQ(g.WorldWidth(), 6);
  g.DragZoom(anchor, 100, 200);  // 100 px left: halves
  EXPECT_DOUBLE_EQ(g.WorldWidth(), 3);
  g.DragZoom(anchor, 100, 200);  // no movement
  EXPECT_DOUBLE_EQ(g.WorldWidth(), 3);
}

TEST(GRAFVCL, PanFollowsThePointerAndRecentresTheZoom) {
  DragAnchor anchor;
  Box box(100, 100);
  GRAFVCL g;
  g.SetPaintBox(&box);
  g.Scale(-5, -5, 5, 5);  // 10 pixels per unit
  GRAFVCL::SetDragAnchor(anchor, 0, 0);
  g.DragPan(anchor, 10, 10);
  // Ten pixels are one unit; pixel y runs downwards, so YMin rises while XMin falls.
  EXPECT_DOUBLE_EQ(g.XMin(), -6);
  EXPECT_DOUBLE_EQ(g.YMin(), -4);
  EXPECT_DOUBLE_EQ(g.ZoomCenterX(), -1);
  EXPECT_DOUBLE_EQ(g.ZoomCenterY(), 1);
}

TEST(GRAFVCL, EndlessZoomStopsAtTheLastValidRectangle) {
  DragAnchor anchor;
  Box box(100, 100);
  GRAFVCL g;
  g.SetPaintBox(&box);
  g.Scale(-3, -24, 3, 9);
  int refused = 0;
  for (int i = 0; i < 3000; ++i) {
    // DragZoom moves the anchor to the pointer; without this reset the even steps, which stand
    // still, would undo the odd ones.
    GRAFVCL::SetDragAnchor(anchor, 100, 100);
    try {
      g.DragZoom(anchor, i % 2 ? 0 : 100, 100);  // in on odd steps... always shrinks x by 6 or grows
    } catch (const TextError&) {
      ++refused;
    }
    // Holds after a refused drag too, since that leaves the old rectangle.
    EXPECT_LT(g.XMin(), g.XMax());
  }
  // Zoom out without end: the size never overflows.
  for (int i = 0; i < 3000; ++i) {
    GRAFVCL::SetDragAnchor(anchor, 0, 0);
    try {
      g.DragZoom(anchor, 100, 100);
    } catch (const TextError&) {
      ++refused;
    }
    EXPECT_TRUE(g.WorldWidth() < 1e308 && g.ScaleX() > 0);
  }
  EXPECT_GT(refused, 0);
}

}  // namespace
