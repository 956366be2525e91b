/*
 * Fills SP data memory with the image's boot code, sums it to tell the boot chip, and loads the
 * registers to match the chip and the region. The copy comes first, because both the RDRAM choice
 * and the chip kind are read back from SP data memory. The processor is reset next, and only then
 * do the fixed values, the region row and the chip row go in, each writing registers of its own.
 * Without an image the boot code window stays zero.
 */
#include "core/emu/boot_state.h"

#include <cstring>

#include "core/emu/run_state.h"
#include "core/events/events.h"
#include "core/r4300/cop1.h"
#include "core/r4300/state.h"
#include "memory/memory.h"
#include "memory/ri/rdram_chips.h"
#include "rom/rom_header.h"

namespace {

struct ChipSum {
  uint64_t sum;
  int kind;
};
// Two sums share kind 1. A kind added here needs a row in kPalRows, kNtscRows and kChipRows too,
// or the loops in load_boot_state find no match and leave those registers as reset.
constexpr ChipSum kChipSums[] = {
    {0x000000D0027FDF31ull, 1}, {0x000000CFFB631223ull, 1}, {0x000000D057C85244ull, 2},
    {0x000000D6497E414Bull, 3}, {0x0000011A49F60E96ull, 5}, {0x000000D6D5BE5580ull, 6},
};

// Per region and chip: GPR 5, GPR 14, GPR 24 and SP IMEM word 1; a field
// of `kKeep` leaves the register as cleared.
constexpr uint64_t kKeep = ~0ull;
struct RegionRow {
  int kind;
  uint64_t r5, r14, r24, imem1;
};
// set_gpr stores register values as given, so those with bit 31 set are written out sign-extended
// to 64 bits; imem1 is a plain 32-bit memory word.
constexpr RegionRow kPalRows[] = {
    {1, kKeep, kKeep, kKeep, kKeep},
    {2, 0xFFFFFFFFC0F1D859ull, 0x000000002DE108EAull, kKeep, kKeep},
    {3, 0xFFFFFFFFD4646273ull, 0x000000001AF99984ull, kKeep, kKeep},
    {5, 0xFFFFFFFFDECAAAD1ull, 0x000000000CF85C13ull, 2, 0xBDA807FC},
    {6, 0xFFFFFFFFB04DC903ull, 0x000000001AF99984ull, 2, kKeep},
};
constexpr RegionRow kNtscRows[] = {
    {1, kKeep, kKeep, 3, kKeep},
    {2, 0xFFFFFFFFC95973D5ull, 0x000000002449A366ull, 3, kKeep},
    {3, 0xFFFFFFFF95315A28ull, 0x000000005BACA1DFull, 3, kKeep},
    {5, 0x000000005493FB9Aull, 0xFFFFFFFFC2C20384ull, 3, 0x8DA807FC},
    {6, 0xFFFFFFFFE067221Full, 0x000000005CD2B70Full, 3, kKeep},
};

// Per chip: GPR 1, GPR 2 and 3, GPR 4, GPR 12, GPR 13, GPR 15, GPR 22, GPR 25.
struct ChipRow {
  int kind;
  uint64_t r1, r2_3, r4, r12, r13, r15, r22, r25;
};
constexpr ChipRow kChipRows[] = {
    {1, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, 0x3F, kKeep},
    {2, 1, 0x000000000EBDA536ull, 0xA536, 0xFFFFFFFFED10D0B3ull, 0x000000001402A4CCull,
     0x000000003103E121ull, 0x3F, 0xFFFFFFFF9DEBB54Full},
    {3, 1, 0x0000000049A5EE96ull, 0xEE96, 0xFFFFFFFFCE9DFBF7ull, 0xFFFFFFFFCE9DFBF7ull,
     0x0000000018B63D28ull, 0x78, 0xFFFFFFFF825B21C9ull},
    {5, kKeep, 0xFFFFFFFFF58B0FBFull, 0x0FBF, 0xFFFFFFFF9651F81Eull, 0x000000002D42AAC5ull,
     0x0000000056584D60ull, 0x91, 0xFFFFFFFFCDCE565Full},
    {6, kKeep, 0xFFFFFFFFA95930A4ull, 0x30A4, 0xFFFFFFFFBCB59510ull, 0xFFFFFFFFBCB59510ull,
     0x000000007A3C07F4ull, 0x85, 0x00000000465E3F72ull},
};

void set_gpr(int n, uint64_t v) {
  if (v != kKeep) r4300.gpr[n] = int64_t(v);
}

// The table row of the boot code in SP data memory; null for unknown code.
const ChipSum* known_boot_code() {
  uint64_t sum = 0;
  // Starting at word 16 skips the first 0x40 bytes, which load_boot_state does not write. The sum
  // needs 64 bits, since the table's totals do not fit in 32.
  for (int i = 16; i < 1024; ++i) sum += SP_DMEM[i];
  for (const ChipSum& c : kChipSums)
    if (c.sum == sum) return &c;
  return nullptr;
}

}  // namespace

int boot_chip_kind() {
  const ChipSum* c = known_boot_code();
  // Kind 2 also stands for unknown code, so load_boot_state asks known_boot_code itself when it
  // has to tell the two apart.
  return c ? c->kind : 2;
}

bool country_is_pal(uint8_t country) { return video_standard(country) == VideoStandard::Pal; }

void load_boot_state(uint8_t country) {
  // Boot code: the image as far as it reaches, the rest of the window 0.
  std::memset(reinterpret_cast<uint8_t*>(SP_DMEM) + 0x40, 0, 0xFBC);
  if (rom && rom_size > 0x40) {
    // A short image is copied in whole words only: a size of 0x105 leaves 0xC5 bytes, of which
    // 0xC4 are copied.
    const uint32_t n = rom_size - 0x40 < 0xFBC ? ((rom_size - 0x40) & ~3u) : 0xFBC;
    std::memcpy(reinterpret_cast<uint8_t*>(SP_DMEM) + 0x40, rom + 0x40, n);
  }

  // Known boot code ran against the plain RDRAM register page; any other
  // boot code finds the RDRAM chips.
  rdram_select(known_boot_code() == nullptr);

  // Has to come before the register values below, which it would otherwise clear.
  r4300_reset_state();
  run_state.stop.store(0, std::memory_order_relaxed);
  r4300.fcr0 = 0x511;
  r4300.fcr31 = 0;

  int64_t* g = r4300.gpr;
  g[6] = int64_t(0xFFFFFFFFA4001F0Cull);
  g[7] = int64_t(0xFFFFFFFFA4001F08ull);
  g[8] = 0xC0;
  g[10] = 0x40;
  g[11] = int64_t(0xFFFFFFFFA4000040ull);
  g[29] = int64_t(0xFFFFFFFFA4001FF0ull);
  uint32_t* c = r4300.cop0;
  c[CP0_RANDOM] = 31;
  c[CP0_STATUS] = 0x34000000;
  c[CP0_CONFIG] = 0x0006E463;
  c[CP0_PREVID] = 0x00000B00;
  c[CP0_COUNT] = 0x5000;
  c[CP0_CAUSE] = 0x5C;
  c[CP0_CONTEXT] = 0x007FFFF0;
  c[CP0_EPC] = 0xFFFFFFFF;
  c[CP0_BADVADDR] = 0xFFFFFFFF;
  c[CP0_ERROREPC] = 0xFFFFFFFF;

  const int kind = boot_chip_kind();
  const bool pal = country_is_pal(country);
  // Any country that is not PAL takes the NTSC rows.
  for (const RegionRow& row : pal ? kPalRows : kNtscRows) {
    if (row.kind != kind) continue;
    set_gpr(5, row.r5);
    set_gpr(14, row.r14);
    set_gpr(24, row.r24);
    if (row.imem1 != kKeep) SP_IMEM[1] = uint32_t(row.imem1);
  }
  if (pal) {
    g[23] = 6;
    g[31] = int64_t(0xFFFFFFFFA4001554ull);
  } else {
    g[20] = 1;
    g[31] = int64_t(0xFFFFFFFFA4001550ull);
  }
  for (const ChipRow& row : kChipRows) {
    if (row.kind != kind) continue;
    set_gpr(1, row.r1);
    set_gpr(2, row.r2_3);
    set_gpr(3, row.r2_3);
    set_gpr(4, row.r4);
    set_gpr(12, row.r12);
    set_gpr(13, row.r13);
    set_gpr(15, row.r15);
    set_gpr(22, row.r22);
    set_gpr(25, row.r25);
  }
  if (kind == 5) {
    // Word 1 is the one the region row stored, 0xBDA807FC for PAL and 0x8DA807FC otherwise, so
    // this has to follow that loop.
    const uint32_t words[8] = {0x3C0DBFC0, SP_IMEM[1], 0x25AD07C0, 0x31080080,
                               0x5500FFFC, 0x3C0DBFC0, 0x8DA80024, 0x3C0BB000};
    for (int i = 0; i < 8; ++i) SP_IMEM[i] = words[i];
  }

  // Works from fcr31, so it has to follow the clearing of that register above.
  set_fpu_rounding_from_fcr31();
  r4300.last_addr = 0xA4000040;
  init_events();
}
