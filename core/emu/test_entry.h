// A way into the processor without threads or plug-ins, for tests,
// benchmarks and the headless harness: build memory over the current ROM
// image, reset the processor, place words in RDRAM, run one of the cores
// until a condition and read registers and memory back.
//
//   test_machine_init();                 // memory map + cleared processor
//   test_write_rdram(0x400, code, n);
//   test_start(CORE_PURE_INTERPRETER, 0x80000400);
//   TestStop why = test_run({.max_instructions = 1000, .stop_address = 0x80000420});
//   r4300.gpr[2], test_read_rdram(0x1000) ...
//
// or, for a cartridge image loaded by load_rom_image (rom/rom_image.h):
//   test_boot_rom(CORE_PURE_INTERPRETER);
//   test_run({.max_instructions = cap, .watch = true, .watch_offset = kTestResultArea,
//             .watch_value = kTestDoneWord});
//
// Comparing two runs VI by VI (two cores, or a run and its replay):
//   StateDigestLog log;
//   test_record_digests(&log);  ... test_run(...) ...  test_record_digests(nullptr);
//   log.entries()  // (VI 1, digest), (VI 2, digest) ...
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/emu/run_state.h"
#include "core/emu/state_digest.h"

// The test-ROM protocol (tests/roms/include): the result area in RDRAM
// (physical), whose word 0 receives the DONE word last and word 1 the
// verdict (-1 every case passed, N case N failed).
constexpr uint32_t kTestResultArea = 0x00300000;
constexpr uint32_t kTestDoneWord = 0x444F4E45;  // "DONE"

// Builds the memory map over rom/rom_size (rom may be null), clears the
// processor state and the stop request and initialises the event queue.
// build_memory_map turns the image into host words, so call it once per
// loaded image.
void test_machine_init();

// RDRAM by physical byte offset (word aligned), words as the console sees them.
void test_write_rdram(uint32_t offset, const uint32_t* words, size_t count);
uint32_t test_read_rdram(uint32_t offset);

struct TestLimits {
  uint64_t max_instructions = 0;  // at most this many in this call; 0 = no cap
  uint32_t stop_address = 0;      // stop when the next turn would start here; 0 = none
  bool watch = false;             // stop once the RDRAM word at watch_offset
  uint32_t watch_offset = 0;      //   (physical, word aligned) equals watch_value
  uint32_t watch_value = 0;
};
enum class TestStop { Address, Instructions, StopRequest, Watch, NoCore };

// How one core is driven. A core that is not built yet has no driver.
struct CoreDriver {
  void (*start)(uint32_t pc);                // make `pc` the next instruction (sets the core flags)
  TestStop (*run)(const TestLimits& limits);  // the core's loop until a limit
  uint32_t (*current_address)();             // address of the next instruction
  const uint64_t* executed;                  // instructions executed so far
};
const CoreDriver* core_driver(CoreKind core);

// Prepares `core` to run from `pc`; false when that core has no driver.
bool test_start(CoreKind core, uint32_t pc);

// Boots the loaded image (rom / rom_size in console byte order): memory
// map, the boot state for its boot code and country, `core` started at
// 0xA4000040. False when the core has no driver.
bool test_boot_rom(CoreKind core);

// Runs the core chosen by test_start until a limit is reached or the stop
// request is set. May be called again to continue.
TestStop test_run(const TestLimits& limits);

// Instructions executed since test_start.
uint64_t test_executed();

// While a log is given, every VI the core serves records state_digest()
// into it, numbered from 1 (the count starts again with each log given),
// after the VI call-out installed before (a test's own, or none). Null
// stops recording and puts that call-out back.
void test_record_digests(StateDigestLog* log);
