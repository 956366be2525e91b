// The drawing target of the scripts' gui libraries (wgui, gui): one surface
// over the game picture that every script draws into, with each script's
// own pen, brush, font and text colours passed along with every call.
//
// The core only knows this interface; the program installs the real
// surface (an overlay composed over each presented frame, drawn with Qt)
// before scripts start. Drawing uses the geometry of the Windows graphics
// device interface, which scripts are written for: shapes leave out their
// right and bottom edges, lines their last point.
#pragma once
#include <cstddef>
#include <cstdint>

// A colour reference: red in the low byte, green in the middle byte, blue
// in the third byte.
using GuiColor = uint32_t;
constexpr GuiColor gui_rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }
constexpr uint32_t gui_red(GuiColor c) { return c & 0xFF; }
constexpr uint32_t gui_green(GuiColor c) { return c >> 8 & 0xFF; }
constexpr uint32_t gui_blue(GuiColor c) { return c >> 16 & 0xFF; }

// The settings below start as the stock objects: white brush, black pen,
// the system font.
struct GuiPen {
  bool null = false;  // draws nothing
  GuiColor color = 0;
  int width = 1;      // 0 and 1 both draw one pixel wide
};

struct GuiBrush {
  bool hollow = false;  // fills nothing
  GuiColor color = gui_rgb(255, 255, 255);
};

struct GuiFont {
  // < 0: character height in pixels; > 0: cell height (with the internal
  // leading); 0: the default height.
  int height = 0;
  char face[32] = {};  // empty: the system font
  bool bold = false;
  bool italic = false;
  bool strike_out = false;
  bool underline = false;
  bool antialiased = false;
};

struct GuiTextStyle {
  GuiFont font;
  GuiColor color = 0;
  GuiColor background = 0;
  bool opaque = false;  // the text's cells are filled with the background colour
};

struct GuiRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct GuiPoint {
  int x = 0, y = 0;
};

// Options of draw_text.
enum GuiTextFormat : uint32_t {
  kTextBottom = 1u << 0,        // with kTextSingleLine only
  kTextCenter = 1u << 1,
  kTextWordEllipsis = 1u << 2,  // a line that does not fit ends in "..."
  kTextRight = 1u << 3,
  kTextSingleLine = 1u << 4,    // line breaks do not break the line
  kTextVCenter = 1u << 5,       // with kTextSingleLine only
  kTextWordBreak = 1u << 6,     // lines wider than the rectangle break between words
  kTextNoClip = 1u << 7,
};

// Pixel layouts of the pictures the drawing is composed onto.
enum class GuiPixels {
  rgba32,  // red, green, blue, alpha (alpha kept)
  bgr24,   // blue, green, red
};

// Called on the emulation thread (drawing, info, resize, take, release);
// an implementation guards what other threads read.
class GuiSurface {
 public:
  virtual ~GuiSurface() = default;

  // The drawing target is taken while a script window exists; drawing
  // without it does nothing. Taking records the target's size; what was
  // drawn stays on the picture until the next frame either way.
  virtual void take() = 0;
  virtual void release() = 0;
  virtual bool taken() const = 0;
  // The size recorded when the target was last taken.
  virtual void size(int& width, int& height) = 0;
  // Makes the target width x height (the window's client area, where
  // there is a window) and takes it again.
  virtual void resize(int width, int height) = 0;
  // Vertical pixels per inch of the target, for font sizes in points.
  virtual int dpi_y() const = 0;

  // Text with its cell's top-left corner at (x, y); text runs to its
  // first zero byte.
  virtual void text(const GuiTextStyle& style, int x, int y, const char* text) = 0;
  virtual void draw_text(const GuiTextStyle& style, const char* text, const GuiRect& r,
                         uint32_t format) = 0;
  virtual void rectangle(const GuiPen& pen, const GuiBrush& brush, const GuiRect& r) = 0;
  virtual void ellipse(const GuiPen& pen, const GuiBrush& brush, const GuiRect& r) = 0;
  // Closed, filled with the alternate (even-odd) rule.
  virtual void polygon(const GuiPen& pen, const GuiBrush& brush, const GuiPoint* points,
                       size_t count) = 0;
  virtual void line(const GuiPen& pen, int x1, int y1, int x2, int y2) = 0;

  // Composes what scripts drew over a frame onto a copy of that frame's
  // picture: `frame_serial` is the serial of the presented frame the
  // picture shows (VideoFrame::serial), 0 for the frame shown now. Rows are
  // `stride` bytes apart, the bottom row first when `bottom_up`. A picture
  // of another size than the drawing gets the drawing scaled to it. Any
  // thread. False when nothing was drawn over that frame (the picture is
  // untouched).
  virtual bool compose(uint8_t* pixels, GuiPixels layout, int width, int height, size_t stride,
                       bool bottom_up, uint64_t frame_serial) = 0;
};

// The installed surface (null: none). The program installs it before any
// script runs and removes it after the last has stopped.
void install_gui_surface(GuiSurface* surface);
GuiSurface* gui_surface();

// Composes the drawing onto a picture (see GuiSurface::compose); false
// when no surface is installed or nothing was drawn over that frame. For
// AVI capture and screenshots.
bool compose_script_drawing(uint8_t* pixels, GuiPixels layout, int width, int height, size_t stride,
                            bool bottom_up, uint64_t frame_serial = 0);
