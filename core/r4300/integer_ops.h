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
#include <limits>
#include <type_traits>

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
// 32-bit quotients and remainders are sign-extended.
template <typename T>
inline int64_t widen(T v) {
  if constexpr (sizeof(T) == 4) return sext32(uint32_t(v));
  return int64_t(v);
}
template <typename T>
inline void divide(T a, T b, const char* zero_message) {
  if (b == 0) {
    std::fputs(zero_message, stdout);
    return;
  }
  if constexpr (std::is_signed_v<T>) {
    if (a == std::numeric_limits<T>::min() && b == T(-1)) {
      r4300.lo = widen(a);
      r4300.hi = 0;
      return;
    }
  }
  r4300.lo = widen(T(a / b));
  r4300.hi = widen(T(a % b));
}
inline void DIV(const InstrRecord& r) { divide(int32_t(lo32(r.f.r.rs)), int32_t(lo32(r.f.r.rt)), "div\n"); }
inline void DIVU(const InstrRecord& r) { divide(lo32(r.f.r.rs), lo32(r.f.r.rt), "divu\n"); }
inline void DDIV(const InstrRecord& r) { divide(*r.f.r.rs, *r.f.r.rt, "ddiv\n"); }
inline void DDIVU(const InstrRecord& r) { divide(u64(r.f.r.rs), u64(r.f.r.rt), "ddivu\n"); }

// ---- Trap conditions -----------------------------------------------------------
// True when the trap is taken. The register forms compare rs with rt, the
// immediate forms with the sign-extended immediate (unsigned for TGEIU and
// TLTIU), all on 64 bits.
inline bool TGE(const InstrRecord& r) { return *r.f.r.rs >= *r.f.r.rt; }
inline bool TGEU(const InstrRecord& r) { return u64(r.f.r.rs) >= u64(r.f.r.rt); }
inline bool TLT(const InstrRecord& r) { return *r.f.r.rs < *r.f.r.rt; }
inline bool TLTU(const InstrRecord& r) { return u64(r.f.r.rs) < u64(r.f.r.rt); }
inline bool TEQ(const InstrRecord& r) { return *r.f.r.rs == *r.f.r.rt; }
inline bool TNE(const InstrRecord& r) { return *r.f.r.rs != *r.f.r.rt; }
inline bool TGEI(const InstrRecord& r) { return *r.f.i.rs >= int64_t(r.f.i.immediate); }
inline bool TGEIU(const InstrRecord& r) { return u64(r.f.i.rs) >= simm64(r); }
inline bool TLTI(const InstrRecord& r) { return *r.f.i.rs < int64_t(r.f.i.immediate); }
inline bool TLTIU(const InstrRecord& r) { return u64(r.f.i.rs) < simm64(r); }
inline bool TEQI(const InstrRecord& r) { return *r.f.i.rs == int64_t(r.f.i.immediate); }
inline bool TNEI(const InstrRecord& r) { return *r.f.i.rs != int64_t(r.f.i.immediate); }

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

// The handler writes the zero-extended value into rt itself; the extension
// the instruction asks for (T's) follows when no TLB miss dropped the access.
template <typename T>
inline bool load(const InstrRecord& r, MemHandler* table) {
  int64_t* rt = r.f.i.rt;
  if (!read_mem(table, effective_address(r), as_u64(rt))) return false;
  *rt = int64_t(T(*rt));
  return true;
}
inline void LB(const InstrRecord& r) { load<int8_t>(r, readmemb); }
inline void LBU(const InstrRecord& r) { load<uint8_t>(r, readmemb); }
inline void LH(const InstrRecord& r) { load<int16_t>(r, readmemh); }
inline void LHU(const InstrRecord& r) { load<uint16_t>(r, readmemh); }
inline void LW(const InstrRecord& r) { load<int32_t>(r, readmem); }
inline void LWU(const InstrRecord& r) { load<uint32_t>(r, readmem); }
inline void LD(const InstrRecord& r) { load<int64_t>(r, readmemd); }
inline void LL(const InstrRecord& r) {
  if (load<int32_t>(r, readmem)) r4300.ll_bit = 1;
}
inline void LLD(const InstrRecord& r) {
  if (load<int64_t>(r, readmemd)) r4300.ll_bit = 1;
}

// Unaligned loads merge big-endian byte lanes of the aligned word (W) or
// doubleword (D) into rt. The offsets where the instruction is a plain
// aligned load are handled apart, so no shift reaches the operand width.
// `merge(k, aligned value, rt)` gives the new rt, k = address AND mask.
template <typename Merge>
inline void merge_load(const InstrRecord& r, MemHandler* table, uint32_t mask, Merge merge) {
  const uint32_t a = effective_address(r);
  uint64_t v = 0;
  if (read_mem(table, a & ~mask, &v)) *r.f.i.rt = merge(a & mask, v, u64(r.f.i.rt));
}
inline void LWL(const InstrRecord& r) {
  merge_load(r, readmem, 3, [](uint32_t k, uint64_t w, uint64_t rt) {
    if (k == 0) return sext32(uint32_t(w));
    const uint32_t keep = (1u << (8 * k)) - 1;
    return sext32((uint32_t(rt) & keep) | (uint32_t(w) << (8 * k)));
  });
}
inline void LWR(const InstrRecord& r) {
  merge_load(r, readmem, 3, [](uint32_t k, uint64_t w, uint64_t rt) {
    if (k == 3) return sext32(uint32_t(w));
    // The low k + 1 bytes take W's top k + 1 bytes; the upper word stays.
    const uint32_t repl = (1u << (8 * (k + 1))) - 1;
    const uint32_t low = (uint32_t(rt) & ~repl) | (uint32_t(w) >> (8 * (3 - k)));
    return int64_t((rt & 0xFFFFFFFF00000000ull) | low);
  });
}
inline void LDL(const InstrRecord& r) {
  merge_load(r, readmemd, 7, [](uint32_t k, uint64_t d, uint64_t rt) {
    if (k == 0) return int64_t(d);
    const uint64_t keep = (1ull << (8 * k)) - 1;
    return int64_t((rt & keep) | (d << (8 * k)));
  });
}
inline void LDR(const InstrRecord& r) {
  merge_load(r, readmemd, 7, [](uint32_t k, uint64_t d, uint64_t rt) {
    if (k == 7) return int64_t(d);
    const uint64_t repl = (1ull << (8 * (k + 1))) - 1;
    return int64_t((rt & ~repl) | (d >> (8 * (7 - k))));
  });
}

// ---- Stores ------------------------------------------------------------------
// One write through the dispatch tables (value in the write register of
// its width), then the self-modifying-code check of the written page and,
// for a TLB-mapped store, of the physical page it reached (the handler
// leaves the translated address behind, 0 after a miss).
template <typename T, T& Value, MemHandler*& Table>
inline void write_mem(uint32_t a, T v) {
  address = a;
  Value = v;
  Table[a >> 16]();
  note_code_store(a);
  if (address != a && address != 0) note_code_store(address);
}
inline void write8(uint32_t a, uint8_t v) { write_mem<uint8_t, wbyte, writememb>(a, v); }
inline void write16(uint32_t a, uint16_t v) { write_mem<uint16_t, whword, writememh>(a, v); }
inline void write32(uint32_t a, uint32_t v) { write_mem<uint32_t, wword, writemem>(a, v); }
inline void write64(uint32_t a, uint64_t v) { write_mem<uint64_t, wdword, writememd>(a, v); }

inline void SB(const InstrRecord& r) { write8(effective_address(r), uint8_t(*r.f.i.rt)); }
inline void SH(const InstrRecord& r) { write16(effective_address(r), uint16_t(*r.f.i.rt)); }
inline void SW(const InstrRecord& r) { write32(effective_address(r), lo32(r.f.i.rt)); }
inline void SD(const InstrRecord& r) { write64(effective_address(r), u64(r.f.i.rt)); }

// SC and SCD store only while the LL bit is set; rt tells whether they did.
template <typename T>
inline void store_conditional(const InstrRecord& r) {
  int64_t* rt = r.f.i.rt;
  if (!r4300.ll_bit) {
    *rt = 0;
    return;
  }
  if constexpr (sizeof(T) == 4)
    write32(effective_address(r), lo32(rt));
  else
    write64(effective_address(r), u64(rt));
  if (address != 0) {
    r4300.ll_bit = 0;
    *rt = 1;
  }
}
inline void SC(const InstrRecord& r) { store_conditional<uint32_t>(r); }
inline void SCD(const InstrRecord& r) { store_conditional<uint64_t>(r); }

// Unaligned stores read the aligned word (mask 3) or doubleword (mask 7)
// holding the address, merge rt's lanes into it and write it back; nothing
// is written when the read missed in the TLB.
template <typename T, typename Merge>
inline void merge_store(uint32_t a, uint32_t mask, Merge merge) {
  uint64_t v = 0;
  if (!read_mem(sizeof(T) == 4 ? readmem : readmemd, a & ~mask, &v)) return;
  if constexpr (sizeof(T) == 4)
    write32(a & ~mask, merge(uint32_t(v)));
  else
    write64(a & ~mask, merge(v));
}
inline void SWL(const InstrRecord& r) {
  const uint32_t a = effective_address(r);
  const uint32_t k = a & 3;
  const uint32_t v = lo32(r.f.i.rt);
  if (k == 0) {
    write32(a, v);
  } else if (k == 3) {
    write8(a, uint8_t(v >> 24));
  } else {
    merge_store<uint32_t>(a, 3, [=](uint32_t w) { return (w & ~(0xFFFFFFFFu >> (8 * k))) | (v >> (8 * k)); });
  }
}
inline void SWR(const InstrRecord& r) {
  const uint32_t a = effective_address(r);
  const uint32_t shift = 8 * (3 - (a & 3));
  const uint32_t v = lo32(r.f.i.rt);
  if (shift == 0) {
    write32(a & ~3u, v);
  } else {
    merge_store<uint32_t>(a, 3, [=](uint32_t w) { return (w & ((1u << shift) - 1)) | (v << shift); });
  }
}
inline void SDL(const InstrRecord& r) {
  const uint32_t a = effective_address(r);
  const uint32_t k = a & 7;
  const uint64_t v = u64(r.f.i.rt);
  if (k == 0) {
    write64(a, v);
  } else {
    merge_store<uint64_t>(a, 7, [=](uint64_t d) { return (d & ~(~0ull >> (8 * k))) | (v >> (8 * k)); });
  }
}
inline void SDR(const InstrRecord& r) {
  const uint32_t a = effective_address(r);
  const uint32_t shift = 8 * (7 - (a & 7));
  const uint64_t v = u64(r.f.i.rt);
  if (shift == 0) {
    write64(a & ~7u, v);
  } else {
    merge_store<uint64_t>(a, 7, [=](uint64_t d) { return (d & ((1ull << shift) - 1)) | (v << shift); });
  }
}

}  // namespace intops
