// The COP0 test ROMs on the pure interpreter.
#include "core/r4300/state.h"
#include "rom_run.h"

namespace {

TEST(Cop0Roms, Exceptions) { EXPECT_ROM_PASSES("cop0_exceptions", 20000000); }

}  // namespace
