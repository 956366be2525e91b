// The per-VI state digest: every piece of machine state it covers moves
// it, host-side representation does not, and the test entry's recorder
// gives the same digests VI by VI for the same run.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/emu/state_digest.h"
#include "core/emu/test_entry.h"
#include "core/events/events.h"
#include "core/r4300/state.h"
#include "memory/ai/registers.h"
#include "memory/cart/cart.h"
#include "memory/cart/save_files.h"
#include "memory/dp/registers.h"
#include "memory/memory.h"
#include "memory/mi/registers.h"
#include "memory/pi/registers.h"
#include "memory/pif/pif.h"
#include "memory/ri/registers.h"
#include "memory/si/registers.h"
#include "memory/sp/registers.h"
#include "memory/vi/registers.h"
#include "paths.h"
#include "rom/rom_image.h"
#include "temp_dir.h"

namespace {

class StateDigest : public ::testing::Test {
 protected:
  void SetUp() override {
    save_directory = scratch.path() + "/";
    fresh_machine();
  }
  void TearDown() override {
    pure_interpreter = 1;
    close_rom_image();
  }
  // A cleared machine with a few events queued and the save memories unread.
  static void fresh_machine() {
    rom = nullptr;
    rom_size = 0;
    pure_interpreter = 1;
    test_machine_init();
    r4300.cop0[CP0_COUNT] = 1000;
    r4300.interp_addr = 0x80000400;
    add_event(SI_INT, 2304);
  }
  TempDir scratch;
};

TEST_F(StateDigest, EveryCoveredPieceMovesIt) {
  const struct {
    const char* what;
    std::function<void()> change;
    bool saves_read_first = false;  // measure a change of contents only
  } cases[] = {
      {"RDRAM first byte", [] { store8(rdram, 0, 1); }},
      {"RDRAM last byte", [] { store8(rdram, kRdramSize - 1, 1); }},
      {"SP data memory first byte", [] { store8(SP_DMEM, 0, 1); }},
      {"SP instruction memory last byte", [] { store8(SP_IMEM, 0xFFF, 1); }},
      {"PIF RAM last byte", [] { PIF_RAM[63] = 1; }},
      {"GPR 31", [] { r4300.gpr[31] = 1; }},
      {"HI", [] { r4300.hi = int64_t(1) << 63; }},
      {"LO", [] { r4300.lo = 1; }},
      {"LL bit", [] { r4300.ll_bit = 1; }},
      {"COP0 Count", [] { r4300.cop0[CP0_COUNT] += 2; }},
      {"COP0 31", [] { r4300.cop0[31] = 1; }},
      {"FPU register 31, high half", [] { r4300.fgr[31] = uint64_t(1) << 63; }},
      {"FCR0", [] { r4300.fcr0 = 1; }},
      {"FCR31", [] { r4300.fcr31 = 0x01000000; }},
      {"TLB entry 31, last field", [] { r4300.tlb[31].phys_odd = 0x1000; }},
      {"TLB entry 0 mask", [] { r4300.tlb[0].mask = 3; }},
      {"instruction address", [] { r4300.interp_addr += 4; }},
      {"next-interrupt count", [] { r4300.next_interrupt += 1; }},
      {"next VI count", [] { next_vi += 1; }},
      {"interlace field", [] { vi_field ^= 1; }},
      {"count-wrap flag", [] { wrap_done ^= 1; }},
      {"RDRAM registers", [] { rdram_register.rdram_device_manuf = 1; }},
      {"MI registers", [] { MI_register.DP_intr_mask = 1; }},
      {"PI registers", [] { pi_register.pi_bsd_dom2_rls_reg = 1; }},
      {"SP registers", [] { sp_register.sp_semaphore_reg = 1; }},
      {"RSP registers", [] { rsp_register.rsp_ibist = 1; }},
      {"SI registers", [] { si_register.si_status_reg = 1; }},
      {"VI registers", [] { vi_register.vi_delay += 1; }},
      {"RI registers", [] { ri_register.ri_werror = 1; }},
      {"AI registers", [] { ai_register.current_len = 1; }},
      {"DPC registers", [] { dpc_register.dpc_tmem = 1; }},
      {"DPS registers", [] { dps_register.dps_buftest_data = 1; }},
      {"FlashRAM state", [] { flashram_state.write_pointer = 0x80; }},
      {"ROM write latch", [] { rom_write_latch = 1; }},
      {"an event more", [] { add_event(AI_INT, 100); }},
      {"an event's due count", [] { event_queue->count += 1; }},
      {"an event's kind", [] { event_queue->kind = PI_INT; }},
      {"SRAM read for the first time (zeros)", [] { save_memory(SAVE_MEM_SRAM); }},
      {"EEPROM byte", [] { save_memory(SAVE_MEM_EEPROM)[kEepromSize - 1] = 1; }, true},
      {"controller pak 4 byte", [] { mempak_image(3)[kMempakSize - 1] ^= 1; }, true},
      {"SRAM byte", [] { save_memory(SAVE_MEM_SRAM)[0] = 1; }, true},
      {"FlashRAM byte", [] { save_memory(SAVE_MEM_FLASHRAM)[kFlashramSize - 1] = 0; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_machine();
    if (c.saves_read_first)
      for (int id = 0; id < kSaveMemoryCount; ++id) save_memory(SaveMemoryId(id));
    const uint64_t before = state_digest();
    EXPECT_EQ(state_digest(), before) << "the same machine, the same digest";
    c.change();
    EXPECT_NE(state_digest(), before);
  }
}

TEST_F(StateDigest, HostSideRepresentationLeavesItAlone) {
  const uint64_t before = state_digest();

  // The FPU register views are pointers into the register words.
  for (int i = 0; i < 32; ++i) {
    r4300.fpr_s[i] = reinterpret_cast<unsigned char*>(&r4300.fgr[(i + 1) % 32]);
    r4300.fpr_d[i] = reinterpret_cast<unsigned char*>(&r4300.fgr[(i + 7) % 32]);
  }
  EXPECT_EQ(state_digest(), before) << "FPU views";

  // The same queue built from other records: kinds and due counts count,
  // not where the records lie.
  const EventRecord* const old_head = event_queue;
  std::vector<std::pair<uint32_t, uint32_t>> queued;
  for (const EventRecord* e = event_queue; e; e = e->next) queued.emplace_back(e->kind, e->count);
  clear_events();  // frees the records in queue order: the last comes back first
  for (const auto& [kind, due] : queued) add_event(kind, due - r4300.cop0[CP0_COUNT]);
  ASSERT_NE(event_queue, old_head);
  EXPECT_EQ(state_digest(), before) << "event records";

  // The instruction address, held by the pure interpreter or by a block
  // core's instruction record, is the same number.
  InstrRecord record{};
  record.addr = r4300.interp_addr;
  r4300.PC = &record;
  pure_interpreter = 0;
  r4300.interp_addr = 0;
  EXPECT_EQ(state_digest(), before) << "instruction address of a block core";
  pure_interpreter = 1;
  r4300.PC = nullptr;
}

// The test entry's recorder over a cartridge run: VI 1 first, one digest
// per VI, the run's own VI call-out still called, and the same run giving
// the same digests.
TEST_F(StateDigest, RecorderRepeatsVIByVI) {
  const std::string path = testpaths::built_roms() + "/demo.z64";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "test ROMs not built (no MIPS toolchain)";
  static int own_calls;
  own_calls = 0;
  auto record_run = [&] {
    EXPECT_EQ(load_rom_image(path), 0);
    EXPECT_TRUE(test_boot_rom(CORE_PURE_INTERPRETER));
    event_hook_vi = [] { ++own_calls; };
    StateDigestLog log;
    test_record_digests(&log);
    test_run({.max_instructions = 3'000'000});
    test_record_digests(nullptr);
    EXPECT_NE(event_hook_vi, nullptr) << "the run's call-out is put back";
    event_hook_vi = nullptr;
    return log.entries();
  };
  const auto first = record_run();
  ASSERT_GE(first.size(), 3u);
  EXPECT_EQ(own_calls, int(first.size()));
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].first, i + 1);
  EXPECT_NE(first[0].second, first[1].second);
  EXPECT_EQ(record_run(), first);
}

}  // namespace
