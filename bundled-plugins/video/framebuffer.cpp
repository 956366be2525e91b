#include "framebuffer.h"

namespace rdp {

DepthTest depth_compare(const OtherModes& m, uint32_t sz, uint32_t dzpix, const MemoryDepth& mem,
                        int& cvg, uint32_t memcvg) {
  DepthTest r;
  r.overflow = ((memcvg + uint32_t(cvg)) & 8) != 0;
  if (!m.z_compare_en) {
    r.pass = true;
    r.blend = m.force_blend || (!r.overflow && m.antialias_en);
    return r;
  }
  // The stored delta-Z, widened where the stored depth is coarse (its
  // exponent below 3 leaves fewer significant bits).
  uint32_t dzmem = mem.dz;
  bool force_coplanar = false;
  if (mem.exponent < 3) {
    if (dzmem != 0x8000) {
      const uint32_t least = 16u >> mem.exponent;
      dzmem <<= 1;
      dzmem = std::max(dzmem, least);
    } else {
      force_coplanar = true;
      dzmem <<= 1;
    }
  }
  if (dzmem > 0x8000) dzmem = 0xFFFF;
  const uint32_t dz_unshifted = std::max(dzmem, dzpix);
  const uint32_t dznew = dz_unshifted << 3;
  const uint32_t oz = mem.z;
  const bool farther = force_coplanar || sz + dznew >= oz;
  const bool nearer = force_coplanar || int32_t(sz) - int32_t(dznew) <= int32_t(oz);
  const bool infront = sz < oz;
  const bool max = oz == kZMax;
  r.blend = m.force_blend || (!r.overflow && m.antialias_en && farther);
  switch (m.z_mode) {
    case ZMODE_OPAQUE: r.pass = max || (r.overflow ? infront : nearer); break;
    case ZMODE_INTERPENETRATING:
      if (!infront || !farther || !r.overflow) {
        r.pass = max || (r.overflow ? infront : nearer);
      } else {
        // The surfaces cross inside this pixel: keep the share of the new
        // coverage that lies in front, in eighths of the delta-Z range.
        const uint32_t eighths = std::min<uint32_t>(8, (oz - sz) * 8 / std::max<uint32_t>(dznew, 1));
        cvg = int(eighths * uint32_t(cvg) >> 3);
        r.pass = true;
      }
      break;
    case ZMODE_TRANSPARENT: r.pass = infront || max; break;
    default: r.pass = farther && nearer && !max; break;
  }
  return r;
}

}  // namespace rdp
