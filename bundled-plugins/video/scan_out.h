// The video interface's scan-out: the picture the VI registers describe,
// read from RDRAM into RGBA.
#pragma once
#include <cstdint>
#include <vector>

struct ViRegisters {
  uint32_t status;
  uint32_t origin;
  uint32_t width;
  uint32_t v_sync;
  uint32_t h_start;
  uint32_t v_start;
  uint32_t x_scale;
  uint32_t y_scale;
};

struct Picture {
  std::vector<uint8_t> rgba;  // width * height * 4, rows top first
  int width = 0;
  int height = 0;
};

// What the VI does to the pixels on their way out, where VI_STATUS asks for
// it: the anti-alias filter (AA modes 0 and 1) blends a partly covered
// pixel with the background its fully covered neighbours show, the divot
// filter (bit 4) takes the median of three along a line at partly covered
// pixels, the dither filter (bit 16) restores 8-bit colour from a
// dithered picture at fully covered ones, and gamma (bit 3, with its
// dither at bit 2) takes the square root. `filters` false shows the
// framebuffer as it is (a sharp picture). `coverage_bits` gives the hidden
// bits of a 16-bit pixel's half-word; `frame` seeds the gamma dither.
struct ScanOutOptions {
  bool filters = true;
  uint8_t (*coverage_bits)(uint32_t address) = nullptr;
  uint32_t frame = 0;
};

// Fills out with the displayed part of the framebuffer at framebuffer
// resolution. The displayed span is (H end - H start) output pixels times
// X_SCALE and (V end - V start) / 2 lines (V end no later than V_SYNC) times
// Y_SCALE; the X and Y scale offsets move the first pixel and line. An
// interlaced picture is shown woven, both fields at once. Returns false,
// leaving out alone, when the VI shows nothing: pixel type blank or
// reserved, no framebuffer width, or an empty span.
bool scan_out(const uint8_t* rdram, const ViRegisters& vi, Picture& out,
              const ScanOutOptions& options = {});

// A black picture of the given size.
void black_picture(int width, int height, Picture& out);
