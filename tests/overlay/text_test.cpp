// Fonts and text: the face, size and style a font setting selects, the
// text's cell and background, and drawtext's breaking, alignment and
// clipping inside its rectangle.
#include <QFontInfo>
#include <cstdio>
#include <QFontMetrics>

#include "overlay/paint.h"
#include "overlay_fixture.h"

namespace {

GuiFont font_of(int height, const char* face = "MS Gothic") {
  GuiFont f;
  f.height = height;
  std::snprintf(f.face, sizeof f.face, "%s", face);
  return f;
}

GuiTextStyle white_text(bool opaque = false, int height = -16) {
  GuiTextStyle s;
  s.font = font_of(height);
  s.color = gui_rgb(255, 255, 255);
  s.opaque = opaque;
  s.background = 0;
  return s;
}

int cell_height(const GuiTextStyle& s) {
  const QFontMetrics m(font_for(s.font, 96));
  return m.ascent() + m.descent();
}

// Every painted pixel is one of the letters.
bool only(const QImage& image, const std::string& letters) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (letters.find(letter(image.pixel(x, y))) == std::string::npos) return false;
  return true;
}

TEST_F(OverlayTest, FontsTakeTheirSizeStyleAndFace) {
  // The default: "MS Gothic" at 12 points, a fixed-pitch face where it is
  // not installed.
  const QFont standard = font_for(font_of(0), 96);
  EXPECT_EQ(standard.pixelSize(), 16);
  EXPECT_TRUE(QFontInfo(standard).fixedPitch()) << QFontInfo(standard).family().toStdString();
  EXPECT_EQ(font_for(font_of(0), 120).pixelSize(), 20);

  GuiFont styled = font_of(-16, "DejaVu Sans");
  styled.bold = styled.italic = styled.underline = styled.strike_out = true;
  const QFont f = font_for(styled, 96);
  EXPECT_EQ(f.pixelSize(), 16);
  EXPECT_EQ(f.weight(), QFont::Bold);
  EXPECT_TRUE(f.italic() && f.underline() && f.strikeOut());
  EXPECT_EQ(f.styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
  styled.antialiased = true;
  EXPECT_EQ(font_for(styled, 96).styleStrategy() & QFont::PreferAntialias, QFont::PreferAntialias);

  // A positive height is the cell's: ascent and descent together.
  const QFontMetrics cell(font_for(font_of(30, "DejaVu Sans"), 96));
  EXPECT_NEAR(cell.ascent() + cell.descent(), 30, 1);
  // A system font for the empty face; no height overflows.
  EXPECT_GT(font_for(font_of(INT32_MIN, ""), 96).pixelSize(), 0);
}

TEST_F(OverlayTest, TextBytesAreUtf8OrElseLatin1) {
  EXPECT_EQ(text_from_bytes("caf\xC3\xA9"), QString::fromUtf8("caf\xC3\xA9"));
  EXPECT_EQ(text_from_bytes("caf\xE9"), QString::fromUtf8("caf\xC3\xA9"));
  EXPECT_EQ(text_from_bytes("\xFF\xFE"), QString::fromUtf8("\xC3\xBF\xC3\xBE"));
}

// The text's cell starts at (x, y); an opaque background fills exactly
// that cell, a transparent one nothing.
TEST_F(OverlayTest, TextFillsItsCellWithAnOpaqueBackground) {
  target(120, 60);
  const GuiTextStyle opaque = white_text(true);
  overlay->text(opaque, 7, 5, "Hi");
  QImage d = drawing();
  const Bounds b = painted(d);
  const QFontMetrics m(font_for(opaque.font, 96));
  EXPECT_EQ(b.left, 7);
  EXPECT_EQ(b.top, 5);
  EXPECT_EQ(b.right, 7 + m.horizontalAdvance("Hi") - 1);
  EXPECT_EQ(b.bottom, 5 + cell_height(opaque) - 1);
  EXPECT_TRUE(only(d, ".KW"));
  EXPECT_EQ(letter(d.pixel(7, 5)), 'K');

  present_frame(120, 60);  // a new frame starts clean
  overlay->text(white_text(), 7, 5, "Hi");
  d = drawing();
  const Bounds t = painted(d);
  EXPECT_TRUE(only(d, ".W"));  // no background, no antialiasing
  EXPECT_GE(t.left, 7);
  EXPECT_GT(t.top, 5);  // the cell's top is above the letters
  EXPECT_LE(t.bottom, b.bottom);
}

TEST_F(OverlayTest, OnlyAntialiasedFontsBlendTheirEdges) {
  target(120, 60);
  GuiTextStyle s = white_text(false, -30);
  overlay->text(s, 0, 0, "Wo");
  EXPECT_TRUE(only(drawing(), ".W"));
  present_frame(120, 60);
  s.font.antialiased = true;
  overlay->text(s, 0, 0, "Wo");
  EXPECT_FALSE(only(drawing(), ".W"));
}

class DrawText : public OverlayTest {
 protected:
  Bounds draw(const char* text, GuiRect r, uint32_t format, bool opaque = false) {
    present_frame(200, 120);
    overlay->draw_text(white_text(opaque), text, r, format);
    return painted(drawing());
  }
  int cell = 0;
  void SetUp() override {
    OverlayTest::SetUp();
    target(200, 120);
    cell = cell_height(white_text());
  }
};

TEST_F(DrawText, AlignsEachLineInItsRectangle) {
  const Bounds left = draw("ab", {10, 10, 110, 40}, kTextWordBreak);
  EXPECT_GE(left.left, 10);
  EXPECT_LE(left.left, 12);
  const int width = left.right - left.left;
  const Bounds centred = draw("ab", {10, 10, 110, 40}, kTextWordBreak | kTextCenter);
  EXPECT_NEAR((centred.left + centred.right) / 2.0, 60, 2);
  EXPECT_EQ(centred.right - centred.left, width);
  const Bounds right = draw("ab", {10, 10, 110, 40}, kTextWordBreak | kTextRight);
  EXPECT_LE(right.right, 109);
  EXPECT_GE(right.right, 106);
  // Vertical placement needs a single line; otherwise the text stays on top.
  EXPECT_LT(draw("ab", {10, 10, 110, 90}, kTextWordBreak | kTextBottom).bottom, 10 + cell);
  const Bounds bottom = draw("ab", {10, 10, 110, 90}, kTextSingleLine | kTextBottom);
  EXPECT_LE(bottom.bottom, 89);
  EXPECT_GE(bottom.top, 90 - cell);
  const Bounds middle = draw("ab", {10, 10, 110, 90}, kTextSingleLine | kTextVCenter);
  EXPECT_GE(middle.top, 10 + (80 - cell) / 2);
  EXPECT_LE(middle.bottom, 10 + (80 + cell) / 2);
}

TEST_F(DrawText, BreaksBetweenWordsAndAtLineEnds) {
  const Bounds one = draw("aaa", {0, 0, 200, 120}, kTextWordBreak);
  const int word = one.right + 2;  // room for one word only
  const Bounds broken = draw("aaa aaa", {0, 0, word, 120}, kTextWordBreak);
  EXPECT_GE(broken.bottom, cell);  // a second line
  EXPECT_LT(broken.bottom, 2 * cell);
  EXPECT_LE(broken.right, one.right);
  // A single line does not break, and is clipped at the right.
  const Bounds single = draw("aaa aaa", {0, 0, word, 120}, kTextWordBreak | kTextSingleLine);
  EXPECT_LT(single.bottom, cell);
  EXPECT_LT(single.right, word);
  EXPECT_GE(draw("a\nb\r\nc", {0, 0, 200, 120}, kTextWordBreak).bottom, 2 * cell);
  EXPECT_LT(draw("a\nb\r\nc", {0, 0, 200, 120}, kTextWordBreak | kTextSingleLine).bottom, cell);
  // A word longer than the width keeps its line.
  EXPECT_LT(draw("aaaaaaaaaa", {0, 0, word, 120}, kTextWordBreak).bottom, cell);
}

TEST_F(DrawText, ClipsToTheRectangleUnlessToldNotTo) {
  const Bounds clipped = draw("WWWWWWWW", {20, 20, 40, 30}, kTextWordBreak);
  EXPECT_GE(clipped.left, 20);
  EXPECT_LE(clipped.right, 39);
  EXPECT_LE(clipped.bottom, 29);
  const Bounds free = draw("WWWWWWWW", {20, 20, 40, 30}, kTextWordBreak | kTextNoClip);
  EXPECT_GT(free.right, 60);
  EXPECT_GT(free.bottom, 30);
  // The rectangle the library gives for a table without "r" or "w": all
  // zeros and no clipping, so the text shows at the origin.
  const Bounds origin = draw("W", {0, 0, 0, 0}, kTextWordBreak | kTextNoClip);
  EXPECT_FALSE(origin.empty());
  EXPECT_LE(origin.left, 2);
  EXPECT_LT(origin.top, cell);
  EXPECT_TRUE(draw("W", {0, 0, 0, 0}, kTextWordBreak).empty());
  EXPECT_TRUE(draw("W", {50, 50, 10, 10}, kTextWordBreak).empty());
}

TEST_F(DrawText, EllipsisEndsALineThatDoesNotFit) {
  const char* text = "abcdefghijklmnopqrstuvwxyz";
  const Bounds cut = draw(text, {0, 0, 60, 40}, kTextSingleLine);
  const QImage clipped = drawing();
  const Bounds ended = draw(text, {0, 0, 60, 40}, kTextSingleLine | kTextWordEllipsis);
  EXPECT_LE(ended.right, 59);
  EXPECT_NE(drawing(), clipped);
  EXPECT_GE(cut.right, 55);  // the clipped text runs to the edge
}

// An opaque background fills each line's cell.
TEST_F(DrawText, OpaqueBackgroundFillsEachLine) {
  const Bounds b = draw("ab\ncd", {4, 6, 200, 120}, kTextWordBreak, true);
  EXPECT_EQ(b.left, 4);
  EXPECT_EQ(b.top, 6);
  EXPECT_EQ(b.bottom, 6 + 2 * cell - 1);
  EXPECT_EQ(letter(drawing().pixel(4, 6 + cell)), 'K');
}

}  // namespace
