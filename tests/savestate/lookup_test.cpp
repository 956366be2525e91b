// The TLB lookup tables depend on the order of TLB writes, not only on the
// 32 entries: a write unmaps the replaced entry's pages even where another
// entry maps them too. A loaded state translates as the saved one did.
#include "savestate_fixture.h"

#include <cstring>
#include <vector>

#include "core/emu/test_entry.h"
#include "core/r4300/tlb.h"
#include "savestate/savestate.h"

namespace {

using namespace sstest;

class LookupTables : public SavestateMachine {};

TEST_F(LookupTables, LoadTranslatesAsTheSavedRunDid) {
  if (!boot("savestate_soak", CORE_PURE_INTERPRETER)) GTEST_SKIP() << "test ROMs not built";
  constexpr size_t kBytes = 0x100000 * sizeof(uint32_t);
  std::vector<uint32_t> r(0x100000), w(0x100000);
  // Run until the live tables hold what a rebuild from the entries would not.
  bool history_shows = false;
  for (int step = 0; step < 400 && !history_shows; ++step) {
    test_run({.max_instructions = 20000});
    std::memcpy(r.data(), tlb_lut_r, kBytes);
    std::memcpy(w.data(), tlb_lut_w, kBytes);
    tlb_rebuild_lookup();
    history_shows = std::memcmp(r.data(), tlb_lut_r, kBytes) != 0 || std::memcmp(w.data(), tlb_lut_w, kBytes) != 0;
    std::memcpy(tlb_lut_r, r.data(), kBytes);
    std::memcpy(tlb_lut_w, w.data(), kBytes);
  }
  ASSERT_TRUE(history_shows) << "the soak ROM's TLB writes no longer overlap";
  const std::string f = file("overlap.st");
  ASSERT_TRUE(save_savestate_file(f));
  ASSERT_TRUE(load_savestate_file(f));
  EXPECT_EQ(std::memcmp(r.data(), tlb_lut_r, kBytes), 0) << "read lookup";
  EXPECT_EQ(std::memcmp(w.data(), tlb_lut_w, kBytes), 0) << "write lookup";
}

}  // namespace
