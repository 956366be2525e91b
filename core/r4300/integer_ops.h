// Semantics of the R4300 integer instructions on one decoded record, shared
// by the interpreters: each routine reads its operands through the record
// and changes registers and memory, nothing else. Moving on to the next
// instruction is the caller's (the pure interpreter advances its fetch
// address, the cached interpreter its record pointer); loads and stores
// expect the caller to have moved on already, so that a TLB miss sees the
// following instruction as current.
//
// Arithmetic is done in unsigned types (wrap-around), 32-bit results are
// sign-extended into the 64-bit register.
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/r4300/state.h"
#include "memory/memory.h"
#include "recompiler/blocks.h"
#include "recompiler/records.h"

namespace intops {

inline int64_t sext32(uint32_t v) { return int64_t(int32_t(v)); }
inline uint32_t lo32(const int64_t* p) { return uint32_t(*p); }
inline uint64_t u64(const int64_t* p) { return uint64_t(*p); }
inline uint32_t simm32(const InstrRecord& r) { return uint32_t(int32_t(r.f.i.immediate)); }
inline uint64_t simm64(const InstrRecord& r) { return uint64_t(int64_t(r.f.i.immediate)); }
inline uint64_t zimm(const InstrRecord& r) { return uint16_t(r.f.i.immediate); }

// ---- Immediate arithmetic and logic (I form) ------------------------------
inline void ADDIU(const InstrRecord& r) { *r.f.i.rt = sext32(lo32(r.f.i.rs) + simm32(r)); }
inline void DADDIU(const InstrRecord& r) { *r.f.i.rt = int64_t(u64(r.f.i.rs) + simm64(r)); }
inline void SLTI(const InstrRecord& r) { *r.f.i.rt = *r.f.i.rs < int64_t(r.f.i.immediate); }
inline void SLTIU(const InstrRecord& r) { *r.f.i.rt = u64(r.f.i.rs) < simm64(r); }
inline void ANDI(const InstrRecord& r) { *r.f.i.rt = int64_t(u64(r.f.i.rs) & zimm(r)); }
inline void ORI(const InstrRecord& r) { *r.f.i.rt = int64_t(u64(r.f.i.rs) | zimm(r)); }
inline void XORI(const InstrRecord& r) { *r.f.i.rt = int64_t(u64(r.f.i.rs) ^ zimm(r)); }
inline void LUI(const InstrRecord& r) { *r.f.i.rt = sext32(uint32_t(zimm(r)) << 16); }

// ---- Register arithmetic and logic (R form) -------------------------------
inline void ADDU(const InstrRecord& r) { *r.f.r.rd = sext32(lo32(r.f.r.rs) + lo32(r.f.r.rt)); }
inline void SUBU(const InstrRecord& r) { *r.f.r.rd = sext32(lo32(r.f.r.rs) - lo32(r.f.r.rt)); }
inline void DADDU(const InstrRecord& r) { *r.f.r.rd = int64_t(u64(r.f.r.rs) + u64(r.f.r.rt)); }
inline void DSUBU(const InstrRecord& r) { *r.f.r.rd = int64_t(u64(r.f.r.rs) - u64(r.f.r.rt)); }
inline void AND(const InstrRecord& r) { *r.f.r.rd = *r.f.r.rs & *r.f.r.rt; }
inline void OR(const InstrRecord& r) { *r.f.r.rd = *r.f.r.rs | *r.f.r.rt; }
inline void XOR(const InstrRecord& r) { *r.f.r.rd = *r.f.r.rs ^ *r.f.r.rt; }
inline void NOR(const InstrRecord& r) { *r.f.r.rd = ~(*r.f.r.rs | *r.f.r.rt); }
inline void SLT(const InstrRecord& r) { *r.f.r.rd = *r.f.r.rs < *r.f.r.rt; }
inline void SLTU(const InstrRecord& r) { *r.f.r.rd = u64(r.f.r.rs) < u64(r.f.r.rt); }

// ---- Shifts ----------------------------------------------------------------
inline void SLL(const InstrRecord& r) { *r.f.r.rd = sext32(lo32(r.f.r.rt) << r.f.r.sa); }
inline void SRL(const InstrRecord& r) { *r.f.r.rd = sext32(lo32(r.f.r.rt) >> r.f.r.sa); }
inline void SRA(const InstrRecord& r) { *r.f.r.rd = int32_t(lo32(r.f.r.rt)) >> r.f.r.sa; }
inline void SLLV(const InstrRecord& r) { *r.f.r.rd = sext32(lo32(r.f.r.rt) << (*r.f.r.rs & 31)); }
inline void SRLV(const InstrRecord& r) { *r.f.r.rd = sext32(lo32(r.f.r.rt) >> (*r.f.r.rs & 31)); }
inline void SRAV(const InstrRecord& r) { *r.f.r.rd = int32_t(lo32(r.f.r.rt)) >> (*r.f.r.rs & 31); }
inline void DSLL(const InstrRecord& r) { *r.f.r.rd = int64_t(u64(r.f.r.rt) << r.f.r.sa); }
inline void DSRL(const InstrRecord& r) { *r.f.r.rd = int64_t(u64(r.f.r.rt) >> r.f.r.sa); }
inline void DSRA(const InstrRecord& r) { *r.f.r.rd = *r.f.r.rt >> r.f.r.sa; }
inline void DSLL32(const InstrRecord& r) { *r.f.r.rd = int64_t(u64(r.f.r.rt) << (r.f.r.sa + 32)); }
inline void DSRL32(const InstrRecord& r) { *r.f.r.rd = int64_t(u64(r.f.r.rt) >> (r.f.r.sa + 32)); }
inline void DSRA32(const InstrRecord& r) { *r.f.r.rd = *r.f.r.rt >> (r.f.r.sa + 32); }
inline void DSLLV(const InstrRecord& r) { *r.f.r.rd = int64_t(u64(r.f.r.rt) << (*r.f.r.rs & 63)); }
inline void DSRLV(const InstrRecord& r) { *r.f.r.rd = int64_t(u64(r.f.r.rt) >> (*r.f.r.rs & 63)); }
inline void DSRAV(const InstrRecord& r) { *r.f.r.rd = *r.f.r.rt >> (*r.f.r.rs & 63); }

// ---- HI / LO ----------------------------------------------------------------
inline void MFHI(const InstrRecord& r) { *r.f.r.rd = r4300.hi; }
inline void MTHI(const InstrRecord& r) { r4300.hi = *r.f.r.rs; }
inline void MFLO(const InstrRecord& r) { *r.f.r.rd = r4300.lo; }
inline void MTLO(const InstrRecord& r) { r4300.lo = *r.f.r.rs; }

// MULT keeps the low 64 bits of the product of the full register values:
// for sign-extended 32-bit operands that is the signed 32 x 32 product.
inline void MULT(const InstrRecord& r) {
  const uint64_t p = u64(r.f.r.rs) * u64(r.f.r.rt);
  r4300.lo = sext32(uint32_t(p));
  r4300.hi = sext32(uint32_t(p >> 32));
}
inline void MULTU(const InstrRecord& r) {
  const uint64_t p = uint64_t(lo32(r.f.r.rs)) * lo32(r.f.r.rt);
  r4300.lo = sext32(uint32_t(p));
  r4300.hi = sext32(uint32_t(p >> 32));
}
inline void DMULT(const InstrRecord& r) {
  const __int128 p = __int128(*r.f.r.rs) * __int128(*r.f.r.rt);
  r4300.lo = int64_t(uint64_t(p));
  r4300.hi = int64_t(uint64_t(static_cast<unsigned __int128>(p) >> 64));
}
inline void DMULTU(const InstrRecord& r) {
  const unsigned __int128 p = static_cast<unsigned __int128>(u64(r.f.r.rs)) * u64(r.f.r.rt);
  r4300.lo = int64_t(uint64_t(p));
  r4300.hi = int64_t(uint64_t(p >> 64));
}

// Divisions: a zero divisor prints a line and leaves HI and LO alone; the
// one overflowing quotient (most negative / -1) gives LO = dividend, HI = 0.
inline void DIV(const InstrRecord& r) {
  const int32_t a = int32_t(lo32(r.f.r.rs)), b = int32_t(lo32(r.f.r.rt));
  if (b == 0) {
    std::printf("div\n");
  } else if (a == INT32_MIN && b == -1) {
    r4300.lo = a;
    r4300.hi = 0;
  } else {
    r4300.lo = a / b;
    r4300.hi = a % b;
  }
}
inline void DIVU(const InstrRecord& r) {
  const uint32_t a = lo32(r.f.r.rs), b = lo32(r.f.r.rt);
  if (b == 0) {
    std::printf("divu\n");
  } else {
    r4300.lo = sext32(a / b);
    r4300.hi = sext32(a % b);
  }
}
inline void DDIV(const InstrRecord& r) {
  const int64_t a = *r.f.r.rs, b = *r.f.r.rt;
  if (b == 0) {
    std::printf("ddiv\n");
  } else if (a == INT64_MIN && b == -1) {
    r4300.lo = a;
    r4300.hi = 0;
  } else {
    r4300.lo = a / b;
    r4300.hi = a % b;
  }
}
inline void DDIVU(const InstrRecord& r) {
  const uint64_t a = u64(r.f.r.rs), b = u64(r.f.r.rt);
  if (b == 0) {
    std::printf("ddivu\n");
  } else {
    r4300.lo = int64_t(a / b);
    r4300.hi = int64_t(a % b);
  }
}

// ---- Loads -------------------------------------------------------------------
inline uint32_t effective_address(const InstrRecord& r) { return lo32(r.f.i.rs) + simm32(r); }

// One read through the dispatch tables into `dst`; false when a TLB miss
// dropped the access (the handler left the access address at 0).
inline bool read_mem(MemHandler* table, uint32_t a, uint64_t* dst) {
  address = a;
  rdword = dst;
  table[a >> 16]();
  return address != 0;
}
inline uint64_t* as_u64(int64_t* p) { return reinterpret_cast<uint64_t*>(p); }

inline void LB(const InstrRecord& r) {
  int64_t* rt = r.f.i.rt;
  if (read_mem(readmemb, effective_address(r), as_u64(rt))) *rt = int8_t(uint8_t(*rt));
}
inline void LBU(const InstrRecord& r) {
  int64_t* rt = r.f.i.rt;
  if (read_mem(readmemb, effective_address(r), as_u64(rt))) *rt = uint8_t(*rt);
}
inline void LH(const InstrRecord& r) {
  int64_t* rt = r.f.i.rt;
  if (read_mem(readmemh, effective_address(r), as_u64(rt))) *rt = int16_t(uint16_t(*rt));
}
inline void LHU(const InstrRecord& r) {
  int64_t* rt = r.f.i.rt;
  if (read_mem(readmemh, effective_address(r), as_u64(rt))) *rt = uint16_t(*rt);
}
inline void LW(const InstrRecord& r) {
  int64_t* rt = r.f.i.rt;
  if (read_mem(readmem, effective_address(r), as_u64(rt))) *rt = sext32(uint32_t(*rt));
}
inline void LWU(const InstrRecord& r) {
  int64_t* rt = r.f.i.rt;
  if (read_mem(readmem, effective_address(r), as_u64(rt))) *rt = uint32_t(*rt);
}
inline void LD(const InstrRecord& r) { read_mem(readmemd, effective_address(r), as_u64(r.f.i.rt)); }
inline void LL(const InstrRecord& r) {
  int64_t* rt = r.f.i.rt;
  if (read_mem(readmem, effective_address(r), as_u64(rt))) {
    *rt = sext32(uint32_t(*rt));
    r4300.ll_bit = 1;
  }
}

// Unaligned loads merge big-endian byte lanes of the aligned word (W) or
// doubleword (D) into rt. The offsets where the instruction is a plain
// aligned load are handled apart, so no shift reaches the operand width.
inline void LWL(const InstrRecord& r) {
  int64_t* rt = r.f.i.rt;
  const uint32_t a = effective_address(r);
  const uint32_t k = a & 3;
  uint64_t w = 0;
  if (!read_mem(readmem, a & ~3u, &w)) return;
  if (k == 0) {
    *rt = sext32(uint32_t(w));
  } else {
    const uint32_t keep = (1u << (8 * k)) - 1;
    *rt = sext32((lo32(rt) & keep) | (uint32_t(w) << (8 * k)));
  }
}
inline void LWR(const InstrRecord& r) {
  int64_t* rt = r.f.i.rt;
  const uint32_t a = effective_address(r);
  const uint32_t k = a & 3;
  uint64_t w = 0;
  if (!read_mem(readmem, a & ~3u, &w)) return;
  if (k == 3) {
    *rt = sext32(uint32_t(w));
  } else {
    const uint32_t repl = (1u << (8 * (k + 1))) - 1;
    const uint32_t low = (lo32(rt) & ~repl) | (uint32_t(w) >> (8 * (3 - k)));
    *rt = int64_t((u64(rt) & 0xFFFFFFFF00000000ull) | low);
  }
}
inline void LDL(const InstrRecord& r) {
  int64_t* rt = r.f.i.rt;
  const uint32_t a = effective_address(r);
  const uint32_t k = a & 7;
  uint64_t d = 0;
  if (!read_mem(readmemd, a & ~7u, &d)) return;
  if (k == 0) {
    *rt = int64_t(d);
  } else {
    const uint64_t keep = (1ull << (8 * k)) - 1;
    *rt = int64_t((u64(rt) & keep) | (d << (8 * k)));
  }
}
inline void LDR(const InstrRecord& r) {
  int64_t* rt = r.f.i.rt;
  const uint32_t a = effective_address(r);
  const uint32_t k = a & 7;
  uint64_t d = 0;
  if (!read_mem(readmemd, a & ~7u, &d)) return;
  if (k == 7) {
    *rt = int64_t(d);
  } else {
    const uint64_t repl = (1ull << (8 * (k + 1))) - 1;
    *rt = int64_t((u64(rt) & ~repl) | (d >> (8 * (7 - k))));
  }
}

// ---- Stores ------------------------------------------------------------------
inline void write8(uint32_t a, uint8_t v) {
  address = a;
  wbyte = v;
  writememb[a >> 16]();
  note_code_store(a);
}
inline void write16(uint32_t a, uint16_t v) {
  address = a;
  whword = v;
  writememh[a >> 16]();
  note_code_store(a);
}
inline void write32(uint32_t a, uint32_t v) {
  address = a;
  wword = v;
  writemem[a >> 16]();
  note_code_store(a);
}
inline void write64(uint32_t a, uint64_t v) {
  address = a;
  wdword = v;
  writememd[a >> 16]();
  note_code_store(a);
}

inline void SB(const InstrRecord& r) { write8(effective_address(r), uint8_t(*r.f.i.rt)); }
inline void SH(const InstrRecord& r) { write16(effective_address(r), uint16_t(*r.f.i.rt)); }
inline void SW(const InstrRecord& r) { write32(effective_address(r), lo32(r.f.i.rt)); }
inline void SD(const InstrRecord& r) { write64(effective_address(r), u64(r.f.i.rt)); }

// SC stores only while the LL bit is set; rt tells whether it did.
inline void SC(const InstrRecord& r) {
  int64_t* rt = r.f.i.rt;
  if (!r4300.ll_bit) {
    *rt = 0;
    return;
  }
  write32(effective_address(r), lo32(rt));
  if (address != 0) {
    r4300.ll_bit = 0;
    *rt = 1;
  }
}

// Unaligned stores read the aligned word or doubleword, merge rt's lanes
// into it and write it back.
inline void SWL(const InstrRecord& r) {
  const uint32_t a = effective_address(r);
  const uint32_t k = a & 3;
  const uint32_t v = lo32(r.f.i.rt);
  if (k == 0) {
    write32(a, v);
  } else if (k == 3) {
    write8(a, uint8_t(v >> 24));
  } else {
    uint64_t w = 0;
    if (!read_mem(readmem, a & ~3u, &w)) return;
    const uint32_t keep = ~(0xFFFFFFFFu >> (8 * k));
    write32(a & ~3u, (uint32_t(w) & keep) | (v >> (8 * k)));
  }
}
inline void SWR(const InstrRecord& r) {
  const uint32_t a = effective_address(r);
  const uint32_t k = a & 3;
  const uint32_t v = lo32(r.f.i.rt);
  if (k == 3) {
    write32(a & ~3u, v);
  } else {
    uint64_t w = 0;
    if (!read_mem(readmem, a & ~3u, &w)) return;
    const uint32_t shift = 8 * (3 - k);
    write32(a & ~3u, (uint32_t(w) & ((1u << shift) - 1)) | (v << shift));
  }
}
inline void SDL(const InstrRecord& r) {
  const uint32_t a = effective_address(r);
  const uint32_t k = a & 7;
  const uint64_t v = u64(r.f.i.rt);
  if (k == 0) {
    write64(a, v);
  } else {
    uint64_t d = 0;
    if (!read_mem(readmemd, a & ~7u, &d)) return;
    const uint64_t keep = ~(~0ull >> (8 * k));
    write64(a & ~7u, (d & keep) | (v >> (8 * k)));
  }
}
inline void SDR(const InstrRecord& r) {
  const uint32_t a = effective_address(r);
  const uint32_t k = a & 7;
  const uint64_t v = u64(r.f.i.rt);
  if (k == 7) {
    write64(a & ~7u, v);
  } else {
    uint64_t d = 0;
    if (!read_mem(readmemd, a & ~7u, &d)) return;
    const uint32_t shift = 8 * (7 - k);
    write64(a & ~7u, (d & ((1ull << shift) - 1)) | (v << shift));
  }
}

}  // namespace intops
