// A 64-bit digest (XXH3) of the emulated machine, taken once per VI to tell
// where two runs that should agree part: two runs, two cores, a run and its
// replay.
//
// Covered, in this order:
//   - the fixed-layout blocks of machine_state_blocks(): GPR 0-31, HI, LO,
//     the LL bit, COP0 0-31, FPU register words FGR 0-31, FCR0, FCR31, the
//     next-interrupt count, the next VI count, the interlace field, the
//     count-wrap flag, RDRAM (8 MB), SP data and instruction memory, PIF
//     RAM, the RCP register blocks (RDRAM, MI, PI, SP, RSP, SI, VI, RI, AI,
//     DPC, DPS), the FlashRAM state and the cartridge ROM write latch;
//   - the address of the instruction about to run (the same number for
//     every core: the pure interpreter's fetch address, else PC's address);
//   - the 32 TLB entries, field by field;
//   - the event queue in queue order: the number of events, then each
//     event's kind and due count (the absolute count as queued);
//   - the save memories EEPROM, controller paks, SRAM and FlashRAM: for each
//     a byte telling whether the run has read it yet, then its image when it
//     has.
// Not covered: host-side state (pointers such as PC's record or the FPU
// register views, decoded code, plug-in state), the core's own bookkeeping
// (delay-slot flag, deferred jump, count charged so far, count total), the
// lookup tables the TLB entries give, and host time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// One piece of the machine state with a fixed layout in memory.
struct StateBlock {
  const char* name;
  void* data;
  size_t size;
};

// Every unit's fixed-layout share of the machine state, in digest order.
std::vector<StateBlock> machine_state_blocks();

// The address of the instruction about to run, whichever core runs.
uint32_t current_instruction_address();

uint64_t state_digest();

// Digests gathered VI by VI on the emulation thread and read by another
// thread once the run has ended.
class StateDigestLog {
 public:
  // Takes the digest of the machine now as VI `vi`'s.
  void record(uint32_t vi);
  std::vector<std::pair<uint32_t, uint64_t>> entries() const;
  // The digest file: one line per recorded VI, the VI number in decimal, a
  // blank and the digest as 16 lower-case hexadecimal digits
  // ("%u %016llx\n").
  std::string text() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::pair<uint32_t, uint64_t>> entries_;
};
