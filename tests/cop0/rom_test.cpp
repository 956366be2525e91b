// The COP0 test ROMs on the pure interpreter.
#include "core/r4300/state.h"
#include "rom_run.h"

namespace {

TEST(Cop0Roms, Exceptions) { EXPECT_ROM_PASSES("cop0_exceptions", 20000000); }
TEST(Cop0Roms, Tlb) { EXPECT_ROM_PASSES("cop0_tlb", 20000000); }
TEST(Cop0Roms, CountCompare) { EXPECT_ROM_PASSES("cop0_count", 50000000); }

}  // namespace
