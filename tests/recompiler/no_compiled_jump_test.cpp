// "No Compiled Jump": every branch stays with its operation; the program
// runs the same.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/r4300/cached_interp.h"
#include "recompiler/x86/dynarec.h"
#include "recompiler/decoder.h"
#include "rom_runner.h"
#include "settings/settings.h"

TEST(NoCompiledJump, BranchesAreDelegatedAndTheProgramRunsTheSame) {
  const std::string path = romtest::built_rom("cpu_branch");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "test ROMs not built";
  for (int setting : {0, 1}) {
    SCOPED_TRACE(setting);
    settings.no_compiled_jump = setting;
    const romtest::RomRun r = romtest::run_rom(path, CORE_RECOMPILER);
    EXPECT_TRUE(r.passed()) << r.describe();
    // Inline branches link to their targets; delegated ones never do, so
    // the only links left are the fall-throughs of passes that ended after
    // a jump's delay slot or an ERET.
    const PageBlock* b = current_block;
    int branch_links = 0;
    for (int32_t k = 0; k < b->link_count; ++k) {
      const uint32_t index = (b->link_table[k].target_addr - b->start) / 4;
      const bool after_jump = index >= 2 && (b->records[index - 2].id == ID_J || b->records[index - 2].id == ID_J_OUT ||
                                             b->records[index - 2].id == ID_JR);
      const bool after_eret = index >= 1 && b->records[index - 1].id == ID_ERET;
      if (!after_jump && !after_eret) ++branch_links;
    }
    if (setting) EXPECT_EQ(branch_links, 0);
    else EXPECT_GT(branch_links, 0) << "the ROM's branches are compiled inline";
  }
  settings.no_compiled_jump = 0;
}
