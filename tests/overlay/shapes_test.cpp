// The shapes pixel by pixel: what is inside, on the edge and outside of
// rectangles, ellipses, polygons and lines, with one-pixel, wide and null
// pens, solid and hollow brushes, and coordinates far outside the picture.
#include <climits>
#include <vector>

#include "overlay_fixture.h"

namespace {

struct Figure {
  const char* name;
  bool ellipse;
  GuiPen pen;
  GuiBrush brush;
  GuiRect rect;
  const char* picture;  // the top-left 9 x 7 pixels
};
std::ostream& operator<<(std::ostream& o, const Figure& f) { return o << f.name; }

// Pen (blue) and brush (red) of rectangle 1, 1, 6, 5.
constexpr const char* kRectangle =
    ".........\n"
    ".BBBBB...\n"
    ".BRRRB...\n"
    ".BRRRB...\n"
    ".BBBBB...\n"
    ".........\n"
    ".........\n";

class Figures : public OverlayTest, public ::testing::WithParamInterface<Figure> {};

TEST_P(Figures, CoverTheirRectangleWithoutItsRightAndBottomEdges) {
  const Figure& f = GetParam();
  target(16, 12);
  if (f.ellipse) overlay->ellipse(f.pen, f.brush, f.rect);
  else overlay->rectangle(f.pen, f.brush, f.rect);
  EXPECT_EQ(picture(drawing(), 9, 7), f.picture);
}

INSTANTIATE_TEST_SUITE_P(
    Overlay, Figures,
    ::testing::Values(
        Figure{"Rectangle", false, pen(kBlue), brush(kRed), {1, 1, 6, 5}, kRectangle},
        Figure{"RectangleGivenBackwards", false, pen(kBlue), brush(kRed), {6, 5, 1, 1}, kRectangle},
        // Without a pen the filled area loses one more column and row.
        Figure{"RectangleWithoutPen", false, null_pen(), brush(kRed), {1, 1, 6, 5},
               ".........\n"
               ".RRRR....\n"
               ".RRRR....\n"
               ".RRRR....\n"
               ".........\n"
               ".........\n"
               ".........\n"},
        Figure{"HollowRectangle", false, pen(kBlue), hollow(), {0, 0, 4, 3},
               "BBBB.....\n"
               "B..B.....\n"
               "BBBB.....\n"
               ".........\n"
               ".........\n"
               ".........\n"
               ".........\n"},
        Figure{"EmptyRectangle", false, pen(kBlue), brush(kRed), {2, 2, 2, 6},
               ".........\n"
               ".........\n"
               ".........\n"
               ".........\n"
               ".........\n"
               ".........\n"
               ".........\n"},
        // A wide pen is centred on the outermost pixels (here 2 to 7 and 2
        // to 6), reaching 1 further each way.
        Figure{"RectangleWithWidePen", false, pen(kBlue, 3), brush(kRed), {2, 2, 8, 7},
               ".........\n"
               ".BBBBBBBB\n"
               ".BBBBBBBB\n"
               ".BBBBBBBB\n"
               ".BBBRRBBB\n"
               ".BBBBBBBB\n"
               ".BBBBBBBB\n"},
        Figure{"Ellipse", true, pen(kBlue), brush(kRed), {0, 0, 9, 7},
               "..BBBBB..\n"
               ".BRRRRRB.\n"
               "BRRRRRRRB\n"
               "BRRRRRRRB\n"
               "BRRRRRRRB\n"
               ".BRRRRRB.\n"
               "..BBBBB..\n"},
        Figure{"EllipseOfEvenSize", true, pen(kBlue), brush(kRed), {0, 0, 8, 6},
               "..BBBB...\n"
               ".BRRRRB..\n"
               "BRRRRRRB.\n"
               "BRRRRRRB.\n"
               ".BRRRRB..\n"
               "..BBBB...\n"
               ".........\n"},
        Figure{"EllipseWithoutPen", true, null_pen(), brush(kRed), {0, 0, 9, 7},
               "..RRRR...\n"
               ".RRRRRR..\n"
               "RRRRRRRR.\n"
               "RRRRRRRR.\n"
               ".RRRRRR..\n"
               "..RRRR...\n"
               ".........\n"},
        Figure{"HollowEllipse", true, pen(kBlue), hollow(), {0, 0, 9, 7},
               "..BBBBB..\n"
               ".B.....B.\n"
               "B.......B\n"
               "B.......B\n"
               "B.......B\n"
               ".B.....B.\n"
               "..BBBBB..\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OverlayTest, AWidePenIsCentredOnTheEllipsesOutline) {
  target(24, 24);
  overlay->ellipse(pen(kBlue, 5), brush(kRed), {4, 4, 17, 17});
  const QImage d = drawing();
  // The outline runs through pixels 4 and 16; the pen reaches 2 further.
  EXPECT_EQ(letter(d.pixel(10, 10)), 'R');
  for (QPoint p : {QPoint(10, 2), QPoint(10, 18), QPoint(2, 10), QPoint(18, 10), QPoint(10, 6)})
    EXPECT_EQ(letter(d.pixel(p)), 'B') << p.x() << "," << p.y();
  for (QPoint p : {QPoint(10, 1), QPoint(10, 19), QPoint(1, 10), QPoint(19, 10), QPoint(3, 3)})
    EXPECT_EQ(letter(d.pixel(p)), '.') << p.x() << "," << p.y();
  // Symmetric about its centre.
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 21; ++x) ASSERT_EQ(d.pixel(x, y), d.pixel(20 - x, 20 - y)) << x << "," << y;
}

struct Stroke {
  const char* name;
  GuiPoint from, to;
  const char* picture;  // 8 x 5
};
std::ostream& operator<<(std::ostream& o, const Stroke& s) { return o << s.name; }
class Lines : public OverlayTest, public ::testing::WithParamInterface<Stroke> {};

// A one-pixel line starts at its first point and stops before its last.
TEST_P(Lines, LeaveOutTheirLastPoint) {
  target(16, 12);
  const Stroke& s = GetParam();
  overlay->line(pen(kGreen), s.from.x, s.from.y, s.to.x, s.to.y);
  EXPECT_EQ(picture(drawing(), 8, 5), s.picture);
}

INSTANTIATE_TEST_SUITE_P(
    Overlay, Lines,
    ::testing::Values(Stroke{"Right", {1, 1}, {6, 1}, "........\n.GGGGG..\n........\n........\n........\n"},
                      Stroke{"Left", {6, 1}, {1, 1}, "........\n..GGGGG.\n........\n........\n........\n"},
                      Stroke{"Down", {0, 0}, {0, 4}, "G.......\nG.......\nG.......\nG.......\n........\n"},
                      Stroke{"Diagonal", {4, 4}, {0, 0}, "........\n.G......\n..G.....\n...G....\n....G...\n"},
                      Stroke{"Shallow", {0, 0}, {7, 2}, "GG......\n..GGGG..\n......G.\n........\n........\n"},
                      Stroke{"OnePoint", {3, 3}, {3, 3}, "........\n........\n........\n........\n........\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The pen's half width reaches past both points; the round ends take the
// pixels whose centres lie within it.
TEST_F(OverlayTest, AWideLineReachesPastBothPoints) {
  target(16, 8);
  overlay->line(pen(kGreen, 3), 3, 3, 10, 3);
  EXPECT_EQ(picture(drawing(), 14, 6),
            "..............\n"
            "..............\n"
            "..GGGGGGGGGG..\n"
            "..GGGGGGGGGG..\n"
            "..GGGGGGGGGG..\n"
            "..............\n");
  overlay->line(null_pen(), 0, 5, 10, 5);
  EXPECT_EQ(letter(drawing().pixel(0, 5)), '.');
}

GuiPoint at(int x, int y) { return GuiPoint{x, y}; }

// The outline passes through every vertex; the fill takes the pixels whose
// centres lie inside, so it stops short of the right and bottom edges.
TEST_F(OverlayTest, APolygonsOutlineRunsThroughItsVertices) {
  target(16, 12);
  const std::vector<GuiPoint> square = {at(1, 1), at(6, 1), at(6, 4), at(1, 4)};
  overlay->polygon(pen(kBlue), brush(kRed), square.data(), square.size());
  const std::vector<GuiPoint> triangle = {at(8, 1), at(14, 1), at(8, 7)};
  overlay->polygon(null_pen(), brush(kRed), triangle.data(), triangle.size());
  EXPECT_EQ(picture(drawing(), 15, 8),
            "...............\n"
            ".BBBBBB.RRRRRR.\n"
            ".BRRRRB.RRRRR..\n"
            ".BRRRRB.RRRR...\n"
            ".BBBBBB.RRR....\n"
            "........RR.....\n"
            "........R......\n"
            "...............\n");
}

// Alternate filling leaves the middle of a five-pointed star empty.
TEST_F(OverlayTest, APolygonIsFilledByTheAlternateRule) {
  target(64, 64);
  const std::vector<GuiPoint> star = {at(32, 2), at(50, 60), at(3, 24), at(61, 24), at(14, 60)};
  overlay->polygon(null_pen(), brush(kRed), star.data(), star.size());
  const QImage d = drawing();
  EXPECT_EQ(letter(d.pixel(32, 34)), '.');  // the middle: crossed twice
  for (QPoint p : {QPoint(32, 10), QPoint(10, 25), QPoint(54, 25), QPoint(16, 56), QPoint(48, 56)})
    EXPECT_EQ(letter(d.pixel(p)), 'R') << p.x() << "," << p.y();
  EXPECT_EQ(letter(d.pixel(32, 62)), '.');
  // Up to 255 points; none draws nothing.
  overlay->polygon(pen(kBlue), brush(kBlue), star.data(), 0);
  EXPECT_EQ(letter(drawing().pixel(32, 10)), 'R');
}

// Coordinates anywhere in the int range cost no more than the picture.
TEST_F(OverlayTest, FarCoordinatesAreClippedToThePicture) {
  target(32, 24);
  overlay->rectangle(null_pen(), brush(kRed), {INT_MIN, INT_MIN, INT_MAX, INT_MAX});
  EXPECT_EQ(painted(drawing()).right, 31);
  EXPECT_EQ(letter(drawing().pixel(31, 23)), 'R');
  overlay->ellipse(pen(kBlue), brush(kGreen), {INT_MIN, INT_MIN, INT_MAX, INT_MAX});
  EXPECT_EQ(letter(drawing().pixel(16, 12)), 'G');
  overlay->line(pen(kBlue), INT_MIN, 3, INT_MAX, 3);
  overlay->line(pen(kBlue), 5, INT_MAX, 5, INT_MIN);
  EXPECT_EQ(letter(drawing().pixel(0, 3)), 'B');
  EXPECT_EQ(letter(drawing().pixel(31, 3)), 'B');
  EXPECT_EQ(letter(drawing().pixel(5, 23)), 'B');
  const std::vector<GuiPoint> huge = {at(INT_MIN, INT_MIN), at(INT_MAX, INT_MIN), at(INT_MAX, INT_MAX)};
  overlay->polygon(pen(kBlue, 9), brush(kRed), huge.data(), huge.size());
  EXPECT_EQ(letter(drawing().pixel(20, 10)), 'R');  // above the diagonal
  EXPECT_EQ(letter(drawing().pixel(10, 20)), 'G');
  overlay->line(pen(kGreen, 1000000), 0, 0, INT_MAX, INT_MAX);
  EXPECT_EQ(letter(drawing().pixel(31, 0)), 'G');
}

}  // namespace
