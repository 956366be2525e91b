// A TLB entry as the savestate file and the state digest hold it: 52
// little-endian bytes, field by field in the entry's order, padding zero.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/r4300/state.h"

constexpr unsigned kTlbRecordSize = 52;

inline void tlb_pack_record(const TlbEntry& e, uint8_t out[kTlbRecordSize]) {
  std::memset(out, 0, kTlbRecordSize);
  auto put = [out](unsigned at, const auto& v) { std::memcpy(out + at, &v, sizeof v); };
  put(0, e.mask);
  put(4, e.vpn2);
  put(8, e.g);
  put(9, e.asid);
  put(12, e.pfn_even);
  put(16, e.c_even);
  put(17, e.d_even);
  put(18, e.v_even);
  put(20, e.pfn_odd);
  put(24, e.c_odd);
  put(25, e.d_odd);
  put(26, e.v_odd);
  put(28, e.start_even);
  put(32, e.end_even);
  put(36, e.phys_even);
  put(40, e.start_odd);
  put(44, e.end_odd);
  put(48, e.phys_odd);
}

// The padding bytes are not looked at.
inline TlbEntry tlb_unpack_record(const uint8_t in[kTlbRecordSize]) {
  TlbEntry e{};
  auto get = [in](unsigned at, auto& v) { std::memcpy(&v, in + at, sizeof v); };
  get(0, e.mask);
  get(4, e.vpn2);
  get(8, e.g);
  get(9, e.asid);
  get(12, e.pfn_even);
  get(16, e.c_even);
  get(17, e.d_even);
  get(18, e.v_even);
  get(20, e.pfn_odd);
  get(24, e.c_odd);
  get(25, e.d_odd);
  get(26, e.v_odd);
  get(28, e.start_even);
  get(32, e.end_even);
  get(36, e.phys_even);
  get(40, e.start_odd);
  get(44, e.end_odd);
  get(48, e.phys_odd);
  return e;
}
