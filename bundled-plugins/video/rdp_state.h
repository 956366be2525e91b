// The RDP's programmable state as the command stream sets it: other modes,
// combiner inputs, tile descriptors, images, scissor and the constant
// colours. One record is current while commands decode; every primitive
// keeps the record it was issued under.
#pragma once
#include <cstdint>

namespace rdp {

enum CycleType : uint8_t { CYCLE_1 = 0, CYCLE_2 = 1, CYCLE_COPY = 2, CYCLE_FILL = 3 };

enum ImageSize : uint8_t { SIZE_4 = 0, SIZE_8 = 1, SIZE_16 = 2, SIZE_32 = 3 };
enum ImageFormat : uint8_t { FMT_RGBA = 0, FMT_YUV = 1, FMT_CI = 2, FMT_IA = 3, FMT_I = 4 };

enum ZMode : uint8_t { ZMODE_OPAQUE = 0, ZMODE_INTERPENETRATING = 1, ZMODE_TRANSPARENT = 2, ZMODE_DECAL = 3 };
enum CvgDest : uint8_t { CVG_CLAMP = 0, CVG_WRAP = 1, CVG_ZAP = 2, CVG_SAVE = 3 };

// SET_OTHER_MODES, field by field.
struct OtherModes {
  uint8_t cycle_type;
  bool atomic_prim;
  bool persp_tex_en;
  bool detail_tex_en;
  bool sharpen_tex_en;
  bool tex_lod_en;
  bool en_tlut;
  bool tlut_type_ia;  // TLUT entries are IA 8.8 rather than RGBA 5551
  bool sample_type;   // bilinear (3-point) rather than point sampling
  bool mid_texel;
  bool bi_lerp[2];    // per cycle: filter the texel rather than convert it
  bool convert_one;   // cycle 1 converts the texel of cycle 0
  bool key_en;
  uint8_t rgb_dither_sel;    // 0 magic square, 1 Bayer, 2 noise, 3 none
  uint8_t alpha_dither_sel;  // 0 pattern, 1 inverted pattern, 2 noise, 3 none
  uint8_t blend_m1a[2], blend_m1b[2], blend_m2a[2], blend_m2b[2];
  bool force_blend;
  bool alpha_cvg_select;
  bool cvg_times_alpha;
  uint8_t z_mode;
  uint8_t cvg_dest;
  bool color_on_cvg;
  bool image_read_en;
  bool z_update_en;
  bool z_compare_en;
  bool antialias_en;
  bool z_source_prim;
  bool dither_alpha_en;
  bool alpha_compare_en;
};

// SET_COMBINE: the input selectors of both cycles.
struct Combine {
  uint8_t rgb_sub_a[2], rgb_sub_b[2], rgb_mul[2], rgb_add[2];
  uint8_t alpha_sub_a[2], alpha_sub_b[2], alpha_mul[2], alpha_add[2];
};

// SET_TILE and SET_TILE_SIZE (LOAD_TILE and LOAD_BLOCK set the sizes too).
struct Tile {
  uint8_t format, size;
  uint16_t line;  // TMEM words (8 bytes) per row
  uint16_t tmem;  // TMEM word address
  uint8_t palette;
  bool ct, mt, cs, ms;
  uint8_t mask_t, shift_t, mask_s, shift_s;
  uint16_t sl, tl, sh, th;  // 10.2
};

struct ImageDesc {
  uint32_t address;  // RDRAM byte address (24 bits)
  uint16_t width;    // pixels per row
  uint8_t format, size;
};

struct Scissor {
  uint16_t xh, yh, xl, yl;  // 10.2
  bool field, odd;          // interlaced: draw only the odd or even lines
};

struct Rgba {
  int32_t r, g, b, a;
};

struct State {
  OtherModes modes;
  Combine combine;
  Tile tiles[8];
  ImageDesc color_image;
  ImageDesc texture_image;
  uint32_t z_address;
  Scissor scissor;
  uint32_t fill_color;
  Rgba fog_color, blend_color, prim_color, env_color;
  uint8_t prim_min_level, prim_lod_frac;
  uint16_t prim_z, prim_dz;
  int32_t k[6];  // SET_CONVERT K0..K5, signed 9-bit
  uint16_t key_width[3];
  uint8_t key_center[3], key_scale[3];
};

}  // namespace rdp
