/*
 * Drives one processor core at a time on the calling thread, through a table of functions per
 * core. test_start picks the driver and remembers its instruction counter, and test_run and
 * test_executed then work on that choice, so they need a successful test_start first. Digest
 * recording is separate: it chains itself into the VI call-out and can be switched while a driver
 * stays chosen.
 */
#include "core/emu/test_entry.h"

#include "core/emu/boot_state.h"
#include "core/events/events.h"
#include "core/r4300/cached_interp.h"
#include "core/r4300/pure_interp.h"
#include "core/r4300/state.h"
#include "recompiler/x86/dynarec.h"
#include "memory/memory.h"

namespace {

void pure_start(uint32_t pc) {
  core_selector = CORE_PURE_INTERPRETER;
  recompiler_mode = 0;
  pure_interpreter = 1;
  pure_prepare(pc);
}
uint32_t pure_address() { return r4300.interp_addr; }
TestStop pure_run(const TestLimits& l) {
  // A null pointer means no watch. The mask drops the low two bits and wraps the offset into 8 MB,
  // so 0x00300000 becomes word index 0xC0000.
  const uint32_t* watched = l.watch ? &rdram[(l.watch_offset & 0x7FFFFC) >> 2] : nullptr;
  switch (pure_run_until(l.max_instructions, l.stop_address, watched, l.watch_value)) {
    case PURE_STOP_REQUEST: return TestStop::StopRequest;
    case PURE_COUNT: return TestStop::Instructions;
    case PURE_ADDRESS: return TestStop::Address;
    case PURE_WATCH: return TestStop::Watch;
  }
  return TestStop::StopRequest;
}

const CoreDriver kPureDriver = {pure_start, pure_run, pure_address, &pure_instructions};

void cached_start(uint32_t pc) {
  core_selector = CORE_INTERPRETER;
  recompiler_mode = 0;
  pure_interpreter = 0;
  cached_prepare(pc);
}
uint32_t cached_address() { return r4300.PC->addr; }
TestStop cached_run(const TestLimits& l) {
  const uint32_t* watched = l.watch ? &rdram[(l.watch_offset & 0x7FFFFC) >> 2] : nullptr;
  switch (cached_run_until(l.max_instructions, l.stop_address, watched, l.watch_value)) {
    case CACHED_STOP_REQUEST: return TestStop::StopRequest;
    case CACHED_COUNT: return TestStop::Instructions;
    case CACHED_ADDRESS: return TestStop::Address;
    case CACHED_WATCH: return TestStop::Watch;
  }
  return TestStop::StopRequest;
}

const CoreDriver kCachedDriver = {cached_start, cached_run, cached_address, &cached_instructions};

// Code generated for tests carries the limit checks.
void recompiler_start(uint32_t pc) {
  core_selector = CORE_RECOMPILER;
  pure_interpreter = 0;
  // Set before recompiler_prepare, so code generated from there on has the checks.
  recompiler_enable_limits(true);
  recompiler_prepare(pc);
}

// The recompiler shares the cached interpreter's counter and keeps its position in r4300.PC too,
// hence the borrowed entries. Its run function already returns a TestStop and needs no
// translation.
const CoreDriver kRecompilerDriver = {recompiler_start, recompiler_run_until, cached_address,
                                      &cached_instructions};

const CoreDriver* g_driver = nullptr;
uint64_t g_executed_base = 0;

StateDigestLog* g_digest_log = nullptr;
uint32_t g_digest_vis = 0;
void (*g_vi_before_digest)() = nullptr;

void record_digest() {
  // The earlier call-out runs first, so whatever it changes in the machine is part of this VI's
  // digest.
  if (g_vi_before_digest) g_vi_before_digest();
  g_digest_log->record(++g_digest_vis);
}

}  // namespace

void test_machine_init() {
  recompiler_mode = 0;
  build_memory_map();
  r4300_reset_state();
  run_state.stop.store(0, std::memory_order_relaxed);
  init_events();
}

void test_write_rdram(uint32_t offset, const uint32_t* words, size_t count) {
  // Only the starting offset is wrapped: 0x400 gives index 0x100, and all count words from there
  // must fit in RDRAM.
  for (size_t i = 0; i < count; ++i) rdram[((offset & 0x7FFFFC) >> 2) + i] = words[i];
}

uint32_t test_read_rdram(uint32_t offset) { return rdram[(offset & 0x7FFFFC) >> 2]; }

const CoreDriver* core_driver(CoreKind core) {
  switch (core) {
    case CORE_PURE_INTERPRETER: return &kPureDriver;
    case CORE_INTERPRETER: return &kCachedDriver;
    case CORE_RECOMPILER: return &kRecompilerDriver;
  }
  return nullptr;
}

bool test_start(CoreKind core, uint32_t pc) {
  // On failure the driver stays null, so test_run answers NoCore and test_executed 0.
  g_driver = core_driver(core);
  if (!g_driver) return false;
  run_state.stop.store(0, std::memory_order_relaxed);
  g_driver->start(pc);
  // Read after start, so the difference covers only what test_run executes: a base of 5000 and a
  // counter of 6200 give 1200.
  g_executed_base = *g_driver->executed;
  return true;
}

bool test_boot_rom(CoreKind core) {
  // Read before test_machine_init, because building the memory map turns the image into host words
  // and byte 0x3E would no longer be in its place.
  const uint8_t country = rom && rom_size > 0x3E ? rom[0x3E] : 0;
  test_machine_init();
  // Must follow the machine reset, which would clear the boot registers again.
  load_boot_state(country);
  return test_start(core, 0xA4000040);
}

TestStop test_run(const TestLimits& limits) { return g_driver ? g_driver->run(limits) : TestStop::NoCore; }

uint64_t test_executed() { return g_driver ? *g_driver->executed - g_executed_base : 0; }

void test_record_digests(StateDigestLog* log) {
  // Giving a second log while recording only swaps the log. Saving the hook again would make
  // record_digest its own predecessor and recurse without end.
  if (log && event_hook_vi != record_digest) {
    g_vi_before_digest = event_hook_vi;
    event_hook_vi = record_digest;
  } else if (!log && event_hook_vi == record_digest) {
    event_hook_vi = g_vi_before_digest;
    g_vi_before_digest = nullptr;
  }
  g_digest_log = log;
  g_digest_vis = 0;
}
