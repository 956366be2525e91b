// Libraries wgui and gui as scripts see them, against a surface that
// writes down every call: colours, pens, brushes and fonts, the arguments
// each drawing call hands on, the errors, per-script settings, and the
// drawing target's life with the script windows.
#include <cstdio>

#include "LuaExtension/gui_lib.h"
#include "lua_fixture.h"

namespace {

// The buffer holds exactly '#', six hex digits and the closing zero, so each colour component must
// stay within 0 to 255; a longer text would be cut by snprintf.
std::string hex(GuiColor c) {
  char b[8];
  std::snprintf(b, sizeof b, "#%02x%02x%02x", gui_red(c), gui_green(c), gui_blue(c));
  return b;
}
// A null pen shows neither colour nor width, so setpen('null', 9) is expected as plain "pen=null"
// and its 9 goes unchecked.
std::string pen_text(const GuiPen& p) { return p.null ? "pen=null" : "pen=" + hex(p.color) + "/" + std::to_string(p.width); }
std::string brush_text(const GuiBrush& b) { return b.hollow ? "brush=hollow" : "brush=" + hex(b.color); }
// The font letters come out in the fixed order a, b, i, s, u whatever the order in the script, so
// the options 'usaxq' are expected as "asu". The height is the one handed to the surface, not the
// points the script gave.
std::string style_text(const GuiTextStyle& s) {
  std::string t = "ink=" + hex(s.color) + (s.opaque ? " bk=" + hex(s.background) : " bk=none");
  t += " font=" + std::to_string(s.font.height) + "/" + s.font.face + "/";
  if (s.font.antialiased) t += 'a';
  if (s.font.bold) t += 'b';
  if (s.font.italic) t += 'i';
  if (s.font.strike_out) t += 's';
  if (s.font.underline) t += 'u';
  return t;
}
// The four numbers are edges, not a position with a width and height. line() borrows the same text
// for its two end points.
std::string rect_text(const GuiRect& r) {
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
         std::to_string(r.bottom);
}

// Each drawing call and each resize appends one line to calls, so a test can compare a whole
// sequence, order included, with a single string. Taking and releasing the target leave no line
// and are only counted. A test that calls take() or release() itself raises the same counters.
class RecordingSurface : public GuiSurface {
 public:
  void take() override {
    ++takes;
    is_taken = true;
  }
  void release() override {
    ++releases;
    is_taken = false;
  }
  bool taken() const override { return is_taken; }
  void size(int& w, int& h) override {
    w = width;
    h = height;
  }
  // The new size is kept as well as logged, so that a later wgui.info() reads it back through
  // size().
  void resize(int w, int h) override {
    width = w;
    height = h;
    calls += "resize " + std::to_string(w) + " " + std::to_string(h) + "\n";
  }
  int dpi_y() const override { return dpi; }
  void text(const GuiTextStyle& s, int x, int y, const char* t) override {
    calls += "text " + std::to_string(x) + " " + std::to_string(y) + " '" + t + "' " + style_text(s) + "\n";
  }
  void draw_text(const GuiTextStyle& s, const char* t, const GuiRect& r, uint32_t f) override {
    std::string flags;
    // Bit i of the flags prints letter i, so this string has to follow the order of the flag bits:
    // with bits 1 and 6 set the text is "CW". Bits above 7 would not show.
    const char letters[] = "BCERSVWN";
    for (int i = 0; i < 8; ++i)
      if (f & (1u << i)) flags += letters[i];
    calls += "drawtext '" + std::string(t) + "' " + rect_text(r) + " " + flags + " " + style_text(s) + "\n";
  }
  void rectangle(const GuiPen& p, const GuiBrush& b, const GuiRect& r) override {
    calls += "rect " + rect_text(r) + " " + pen_text(p) + " " + brush_text(b) + "\n";
  }
  void ellipse(const GuiPen& p, const GuiBrush& b, const GuiRect& r) override {
    calls += "ellipse " + rect_text(r) + " " + pen_text(p) + " " + brush_text(b) + "\n";
  }
  void polygon(const GuiPen& p, const GuiBrush& b, const GuiPoint* pts, size_t n) override {
    calls += "polygon " + std::to_string(n);
    // Coordinates are listed for at most four points; for the polygon of 255 points only the count
    // is compared.
    if (n <= 4)
      for (size_t i = 0; i < n; ++i) calls += " " + std::to_string(pts[i].x) + "," + std::to_string(pts[i].y);
    calls += " " + pen_text(p) + " " + brush_text(b) + "\n";
  }
  void line(const GuiPen& p, int x1, int y1, int x2, int y2) override {
    calls += "line " + rect_text({x1, y1, x2, y2}) + " " + pen_text(p) + "\n";
  }
  bool compose(uint8_t*, GuiPixels, int, int, size_t, bool, uint64_t) override { return false; }

  std::string calls;
  int takes = 0, releases = 0;
  bool is_taken = false;
  int width = 320, height = 240, dpi = 96;
};

class GuiLibrary : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    install_gui_surface(&surface);
    install_gui_library();
  }
  void TearDown() override {
    // The base teardown goes first so that the surface is still installed while it runs. The
    // pointer is then cleared because the surface is a member of this fixture and dies with it.
    LuaTest::TearDown();
    install_gui_surface(nullptr);
  }
  // What a script's main chunk drew, and its console.
  std::string drawn_by(const std::string& code) {
    // The log is emptied first, so the result holds only what happens while this script runs. Its
    // console text stays in the member, where a test can check it or show it with a failure.
    surface.calls.clear();
    console = output_of(code);
    return surface.calls;
  }
  RecordingSurface surface;
  std::string console;
};

struct Drawn {
  const char* code;
  const char* calls;
};
// Lets GoogleTest name a failing row by its script instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& o, const Drawn& d) { return o << d.code; }

class GuiCalls : public GuiLibrary, public ::testing::WithParamInterface<Drawn> {};

TEST_P(GuiCalls, HandTheSurfaceTheirSettings) {
  EXPECT_EQ(drawn_by(GetParam().code), GetParam().calls) << console;
  // A script that drew correctly and then failed would pass the comparison above, so the console
  // must also be empty.
  EXPECT_EQ(console, "");
}

// Whatever a row does not set shows the stock settings: a black pen of width 1, a white brush,
// black ink without background, and a font of height 0 without a face. For '#f80' the digits give
// 15 x 17 = 255, 8 x 17 = 136 and 0, hence #ff8800. The word "null" is not a colour but turns the
// pen, brush or background off, again in any letter case. A pen width left out is 1.
INSTANTIATE_TEST_SUITE_P(
    Colours, GuiCalls,
    ::testing::Values(
        // Each "#" digit d of three is d x 17; six digits are three pairs.
        Drawn{"wgui.setbrush('#f80') wgui.rect(0, 0, 1, 1)", "rect 0 0 1 1 pen=#000000/1 brush=#ff8800\n"},
        Drawn{"wgui.setbrush('#FFF') wgui.rect(0, 0, 1, 1)", "rect 0 0 1 1 pen=#000000/1 brush=#ffffff\n"},
        Drawn{"wgui.setbrush('#ffffff') wgui.rect(0, 0, 1, 1)", "rect 0 0 1 1 pen=#000000/1 brush=#ffffff\n"},
        Drawn{"wgui.setbrush('#1a2B3c') wgui.rect(0, 0, 1, 1)", "rect 0 0 1 1 pen=#000000/1 brush=#1a2b3c\n"},
        // Other lengths give black; a character that is no digit counts 0.
        Drawn{"wgui.setbrush('#12') wgui.rect(0, 0, 1, 1)", "rect 0 0 1 1 pen=#000000/1 brush=#000000\n"},
        Drawn{"wgui.setbrush('#fffffff') wgui.rect(0, 0, 1, 1)", "rect 0 0 1 1 pen=#000000/1 brush=#000000\n"},
        Drawn{"wgui.setbrush('#1g2') wgui.rect(0, 0, 1, 1)", "rect 0 0 1 1 pen=#000000/1 brush=#110022\n"},
        Drawn{"wgui.setbrush('#zz80G0') wgui.rect(0, 0, 1, 1)", "rect 0 0 1 1 pen=#000000/1 brush=#008000\n"},
        // Names in any letter case; "clear" is black; unknown names black.
        Drawn{"wgui.setbrush('ChartReuse') wgui.rect(0, 0, 1, 1)", "rect 0 0 1 1 pen=#000000/1 brush=#80ff00\n"},
        Drawn{"wgui.setbrush('CLEAR') wgui.rect(0, 0, 1, 1)", "rect 0 0 1 1 pen=#000000/1 brush=#000000\n"},
        Drawn{"wgui.setbrush('pink') wgui.rect(0, 0, 1, 1)", "rect 0 0 1 1 pen=#000000/1 brush=#000000\n"},
        // A number is its "%.14g" text: no name, so black.
        Drawn{"wgui.setbrush(255) wgui.rect(0, 0, 1, 1)", "rect 0 0 1 1 pen=#000000/1 brush=#000000\n"},
        Drawn{"wgui.setbrush('null') wgui.rect(0, 0, 1, 1) wgui.setbrush('NuLL') wgui.ellipse(0, 0, 1, 1)",
              "rect 0 0 1 1 pen=#000000/1 brush=hollow\nellipse 0 0 1 1 pen=#000000/1 brush=hollow\n"},
        Drawn{"wgui.setpen('teal') wgui.line(1, 2, 3, 4) wgui.setpen('purple', 4) wgui.line(1, 2, 3, 4) "
              "wgui.setpen('null', 9) wgui.line(1, 2, 3, 4)",
              "line 1 2 3 4 pen=#00ff80/1\nline 1 2 3 4 pen=#8000ff/4\nline 1 2 3 4 pen=null\n"},
        Drawn{"wgui.setcolor('orange') wgui.setbk('gray') wgui.text(5, 6, 'a') wgui.setbk('null') "
              "wgui.text(5, 6, 12.5)",
              "text 5 6 'a' ink=#ff8000 bk=#808080 font=0//\ntext 5 6 '12.5' ink=#ff8000 bk=none font=0//\n"}));

// Height is minus points x 96 / 72: 12 points give -16, and 10 points give 13.33, so -13. A
// negative size turns the sign round, so -9 gives 12. Without arguments the height is 0 and the
// face MS Gothic. The long face name has 34 characters and is cut to 31. Option letters that mean
// nothing, here x and q, are skipped.
INSTANTIATE_TEST_SUITE_P(
    Fonts, GuiCalls,
    ::testing::Values(
        // Points to pixels at the target's 96 pixels per inch, rounded.
        Drawn{"wgui.setfont(12, 'Arial', 'bi') wgui.text(0, 0, 'x')", "text 0 0 'x' ink=#000000 bk=none font=-16/Arial/bi\n"},
        Drawn{"wgui.setfont() wgui.text(0, 0, 'x')", "text 0 0 'x' ink=#000000 bk=none font=0/MS Gothic/\n"},
        Drawn{"wgui.setfont(10, nil, 'usaxq') wgui.text(0, 0, 'x')",
              "text 0 0 'x' ink=#000000 bk=none font=-13/MS Gothic/asu\n"},
        Drawn{"wgui.setfont(-9, 'A234567890123456789012345678901234') wgui.text(0, 0, 'x')",
              "text 0 0 'x' ink=#000000 bk=none font=12/A234567890123456789012345678901/\n"}));

// In the first row 2.5 becomes 2 and 3.5 becomes 4. Numeric strings are accepted, and 1e10 and
// not-a-number both become -2147483648. A polygon point is read from array elements 1 and 2 and
// missing ones count 0, so {x = 5} is the point 0,0. An empty polygon still reaches the surface,
// and 255 points are accepted.
INSTANTIATE_TEST_SUITE_P(
    Shapes, GuiCalls,
    ::testing::Values(
        // Integer arguments are rounded, halves to even.
        Drawn{"wgui.rect(1.4, 1.6, 2.5, 3.5)", "rect 1 2 2 4 pen=#000000/1 brush=#ffffff\n"},
        Drawn{"wgui.ellipse('10', -3, 1e10, 0/0)", "ellipse 10 -3 -2147483648 -2147483648 pen=#000000/1 brush=#ffffff\n"},
        Drawn{"wgui.polygon({{1, 2}, {'3.6', 4}, {}, {x = 5}})", "polygon 4 1,2 4,4 0,0 0,0 pen=#000000/1 brush=#ffffff\n"},
        Drawn{"local p = {} for i = 1, 255 do p[i] = {i, i} end wgui.polygon(p)",
              "polygon 255 pen=#000000/1 brush=#ffffff\n"},
        Drawn{"wgui.polygon({})", "polygon 0 pen=#000000/1 brush=#ffffff\n"}));

// With "w" the right edge is l + w, and the bottom is t + h, so 0, 0, 100, 20 gives the edges 0 0
// 100 20. "r" and "b" win over "w" and "h": in the second row w = 5 has no effect. A field that is
// missing or no number counts 0. Without "r" and "w" the "h" is ignored as well, and a value that
// is no table behaves like an empty one. The last row shows l + w stopping at 2147483647 instead
// of wrapping to a negative edge.
INSTANTIATE_TEST_SUITE_P(
    DrawText, GuiCalls,
    ::testing::Values(
        // W: word breaking, N: no clipping; the letters add their options.
        Drawn{"wgui.drawtext('t', {l = 0, t = 0, w = 100, h = 20}, 'c')",
              "drawtext 't' 0 0 100 20 CW ink=#000000 bk=none font=0//\n"},
        Drawn{"wgui.drawtext('t', {l = 1, t = 2, r = 30, b = 40, w = 5}, 'bcersvxyz')",
              "drawtext 't' 1 2 30 40 BCERSVW ink=#000000 bk=none font=0//\n"},
        Drawn{"wgui.drawtext('t', {r = 30})", "drawtext 't' 0 0 30 0 W ink=#000000 bk=none font=0//\n"},
        // Without "r" and "w" (here only the array elements 1 and 2) the
        // rectangle keeps l and t, and clipping is off.
        Drawn{"wgui.drawtext('t', {5, 7})", "drawtext 't' 0 0 0 0 WN ink=#000000 bk=none font=0//\n"},
        Drawn{"wgui.drawtext('t', {l = 4, t = 'x', h = 9})", "drawtext 't' 4 0 0 0 WN ink=#000000 bk=none font=0//\n"},
        Drawn{"wgui.drawtext(7, 'no table', nil)", "drawtext '7' 0 0 0 0 WN ink=#000000 bk=none font=0//\n"},
        Drawn{"wgui.drawtext('t', {l = 2147483647, t = 0, w = 10, h = 1})",
              "drawtext 't' 2147483647 0 2147483647 1 W ink=#000000 bk=none font=0//\n"}));

struct Failure {
  const char* code;
  const char* error;  // the console's text after the script's name and line
};
std::ostream& operator<<(std::ostream& o, const Failure& f) { return o << f.code; }
class GuiErrors : public GuiLibrary, public ::testing::WithParamInterface<Failure> {};

TEST_P(GuiErrors, StopTheScriptWithTheirText) {
  EXPECT_EQ(drawn_by(GetParam().code), "");
  // The console reads like "name.lua:1: text". The search starts at ".lua:", whose colon is
  // followed by the line number and not by a space, so the first ": " found from there is the one
  // before the text.
  const size_t at = console.find(": ", console.find(".lua:"));
  ASSERT_NE(at, std::string::npos) << console;
  EXPECT_EQ(console.substr(at + 2), std::string(GetParam().error) + "\r\n");
}

// 255 points are the most a polygon takes; from 256 on the message gives 256 first and the
// script's own count second. A point that is no table is an element rather than an argument, so
// its message carries no argument number. Each of these scripts must also fail before it draws
// anything.
INSTANTIATE_TEST_SUITE_P(
    Arguments, GuiErrors,
    ::testing::Values(
        Failure{"local p = {} for i = 1, 256 do p[i] = {i, i} end wgui.polygon(p)",
                "wgui.polygon: too many points (256 < 256)"},
        Failure{"local p = {} for i = 1, 300 do p[i] = {i, i} end wgui.polygon(p)",
                "wgui.polygon: too many points (256 < 300)"},
        Failure{"wgui.polygon({{1, 2}, 3})", "table expected, got number"},
        Failure{"wgui.polygon('points')", "bad argument #1 to 'polygon' (table expected, got string)"},
        Failure{"wgui.setbrush()", "bad argument #1 to 'setbrush' (string expected, got no value)"},
        Failure{"wgui.setpen('red', 'wide')", "bad argument #2 to 'setpen' (number expected, got string)"},
        Failure{"wgui.rect(1, 2, 3)", "bad argument #4 to 'rect' (number expected, got no value)"},
        Failure{"wgui.text(1, 2, {})", "bad argument #3 to 'text' (string expected, got table)"},
        Failure{"wgui.drawtext('t', {}, {})", "bad argument #3 to 'drawtext' (string expected, got table)"}));

// Calls the parser directly, without a script. "grey" is not in the table and gives black, unlike
// "gray". In "# 1 2 3" the six characters after '#' form three pairs, and a blank counts 0, so the
// pairs are 1, 2 and 3.
TEST(GuiColours, TheTableNamesItsThirteenColoursInAnyLetterCase) {
  struct Case {
    const char* text;
    uint32_t r, g, b;
  } cases[] = {
      {"white", 255, 255, 255}, {"BLACK", 0, 0, 0},        {"Clear", 0, 0, 0},         {"gray", 128, 128, 128},
      {"Red", 255, 0, 0},       {"orange", 255, 128, 0},   {"YELLOW", 255, 255, 0},    {"chartreuse", 128, 255, 0},
      {"green", 0, 255, 0},     {"tEAL", 0, 255, 128},     {"cyan", 0, 255, 255},      {"blue", 0, 0, 255},
      {"purple", 128, 0, 255},  {"grey", 0, 0, 0},         {"", 0, 0, 0},              {"#", 0, 0, 0},
      {"#0aF", 0, 170, 255},    {"#00ff7f", 0, 255, 127},  {"# 1 2 3", 1, 2, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_gui_color(c.text), gui_rgb(c.r, c.g, c.b)) << c.text;
}

// Halves round away from zero: 3 points at 12 dpi are 0.5 pixel and give -1, and -3 points give 1.
// A product too large for the result gives 1 for either sign, which is what negating MulDiv's
// failure value -1 yields.
TEST_F(GuiLibrary, HeightsFollowThePointSizeRule) {
  struct Case {
    int points, dpi, height;
  } cases[] = {
      {12, 96, -16}, {10, 96, -13}, {0, 96, 0},  {-12, 96, 16},          {3, 12, -1},
      {-3, 12, 1},   {1, 36, -1},   {8, 120, -13}, {2147483647, 96, 1}, {-2147483647, 96, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gui_font_height(c.points, c.dpi), c.height) << c.points << " points at " << c.dpi;
  // The resolution is changed after the library was installed and still counts: 8 x 120 / 72 =
  // 13.33, so -13.
  surface.dpi = 120;
  EXPECT_EQ(drawn_by("wgui.setfont(8) wgui.text(0, 0, '')"), "text 0 0 '' ink=#000000 bk=none font=-13/MS Gothic/\n");
}

TEST_F(GuiLibrary, EachScriptDrawsWithItsOwnSettingsFromTheStockOnes) {
  Window a = start("gui.register(function() wgui.rect(0, 0, 2, 2) "
                   "wgui.setbrush('red') wgui.setpen('null') wgui.setfont(9, 'Mono', 'u') end)");
  Window b = start("gui.register(function() wgui.rect(1, 1, 3, 3) wgui.text(0, 0, 'b') end)");
  // In this first pass script a draws with the stock settings and only then changes them. The log
  // is cleared afterwards, so the next pass shows that a's changes last from one callback to the
  // next and do not reach b.
  vi();
  surface.calls.clear();
  vi();
  EXPECT_EQ(surface.calls,
            "rect 0 0 2 2 pen=null brush=#ff0000\n"
            "rect 1 1 3 3 pen=#000000/1 brush=#ffffff\n"
            "text 0 0 'b' ink=#000000 bk=none font=0//\n");
  // A restart begins again with the stock settings.
  lua_post_run(a, a->path);
  lua_host_work();
  surface.calls.clear();
  vi();
  // Script a's window came first, so its rectangle is the first line of the log.
  EXPECT_EQ(surface.calls.substr(0, surface.calls.find('\n')), "rect 0 0 2 2 pen=#000000/1 brush=#ffffff");
}

// The first script removes its screen callback from its VI callback and then sets f to nil,
// because removing it again in a later VI would be an error.
TEST_F(GuiLibrary, RegisterAddsAndRemovesScreenCallbacks) {
  Window w = start("local function f() print('S') end gui.register(f) "
                   "emu.atvi(function() if f then gui.register(f, true) f = nil end end)");
  vi();  // "V" runs first and removes it
  lua_vi_callbacks(true);
  EXPECT_EQ(w->console, "");
  Window u = start("gui.register(function() print('S') end)");
  lua_vi_callbacks(false);  // no screen update
  vi();
  EXPECT_EQ(u->console, "S\r\n");
  // Each function expression makes a new function, so this one was never registered and cannot be
  // removed.
  Window x = start("gui.register(function() end, true)");
  EXPECT_NE(x->console.find("unregisterFunction(S): not found function"), std::string::npos) << x->console;
}

// The target is taken with the first script window and released with the
// last; without it nothing is drawn and the screen callbacks wait.
TEST_F(GuiLibrary, TheTargetLivesWithTheScriptWindows) {
  // Installing the surface in SetUp does not take it yet; that waits for the first window.
  EXPECT_EQ(surface.takes, 0);
  Window a = start("gui.register(function() wgui.line(0, 0, 1, 1) end)");
  Window b = start("");
  EXPECT_EQ(surface.takes, 1);
  surface.calls.clear();
  vi();
  EXPECT_EQ(surface.calls, "line 0 0 1 1 pen=#000000/1\n");
  lua_post_destruct(a);
  lua_host_work();
  EXPECT_EQ(surface.releases, 0);
  lua_post_destruct(b);
  lua_host_work();
  EXPECT_EQ(surface.releases, 1);

  Window c = start("gui.register(function() print('S') end)");
  EXPECT_EQ(surface.takes, 2);
  // The test releases the target itself while a window is still open. This is the second release,
  // after the one that followed b.
  surface.release();
  vi();
  EXPECT_EQ(c->console, "");
  // Both drawing calls are dropped without an error, while wgui.info() still answers from the
  // surface.
  EXPECT_EQ(drawn_by("wgui.rect(0, 0, 5, 5) wgui.line(0, 0, 1, 1) print(wgui.info().width)"), "");
  EXPECT_EQ(console, "320\r\n");
  surface.take();
  vi();
  EXPECT_EQ(c->console, "S\r\n");
  lua_host_shutdown();
  // Shutting the host down releases the target taken again by hand above, which makes the third
  // release.
  EXPECT_EQ(surface.releases, 3);
}

TEST_F(GuiLibrary, InfoReportsTheTargetSizeAndResizeChangesIt) {
  // 480.4 is rounded to 480. The second print shows only two values because wgui.resize returns
  // nothing, and its numbers come from the table fetched before the resize to 1 by 1.
  EXPECT_EQ(drawn_by("local i = wgui.info() print(i.width, i.height) wgui.resize(640, 480.4) "
                     "i = wgui.info() print(i.width, i.height, wgui.resize(1, 1))"),
            "resize 640 480\nresize 1 1\n");
  EXPECT_EQ(console, "320\t240\r\n640\t480\r\n");
}

}  // namespace
