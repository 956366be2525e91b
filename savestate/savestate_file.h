// The savestate file: a gzip stream whose content is the machine's items in
// a fixed order and layout (little-endian, no version or length field):
//
//   1 ROM MD5 text (32)          13 RDRAM (8 MB)            25 FPU registers (256)
//   2 RDRAM registers (40)       14 SP data memory (4096)   26 FCR0 (4)
//   3 MI registers (36)          15 SP instr. memory (4096) 27 FCR31 (4)
//   4 PI registers (52)          16 PIF RAM (64)            28 TLB entries (32 x 52)
//   5 SP registers (52)          17 FlashRAM state (24)     29 instruction address (4)
//   6 RSP registers (8)          18 read lookup (1 MB)      30 next-interrupt count (4)
//   7 SI registers (16)          19 write lookup (1 MB)     31 next VI count (4)
//   8 VI registers (60)          20 LL bit (4)              32 interlace field (4)
//   9 RI registers (32)          21 GPRs (256)              33 events (8 each), then -1
//  10 AI registers (40)          22 COP0 slots (256)        34 movie-active word (4)
//  11 DPC registers (48)         23 LO (8)                  35 record length L (4)  } only when
//  12 DPS registers (16)         24 HI (8)                  36 movie record (L)     } the word is 1
//
// Loading stages the whole content first and checks every item before it
// changes anything, so a short, damaged or foreign file leaves the machine
// as it was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Content size without events and without a movie record.
constexpr size_t kSavestateBaseSize = 10496956;
// Uncompressed content read from a file at most: the machine and a movie
// snapshot record of several hundred hours of input.
constexpr size_t kSavestateContentLimit = 512u << 20;

// The movie recorder's part, filled by the movie code; empty members mean
// no movie recorder.
struct SavestateMovieHooks {
  // A movie records (recorder state 3) or plays (state 6).
  std::function<bool()> active;
  // The movie snapshot record of the active movie; false when none can be
  // made.
  std::function<bool(std::vector<uint8_t>& record)> save_snapshot;
  // Hands a loaded record to the recorder; returns a movie status code (0
  // "Success", 1 "Wrong Format", 4 "Not From This Movie", 5 "Not From A
  // Movie", 6 "Invalid Frame", ...).
  std::function<int(const uint8_t* record, size_t size)> load_snapshot;
};
extern SavestateMovieHooks savestate_movie_hooks;

// The uncompressed content of the machine now, the movie snapshot record
// included while a movie is active. False, with the reason, when no file
// should be written: the movie snapshot record cannot be had, or the queue
// holds more events than a load accepts.
bool build_savestate(std::vector<uint8_t>& content, std::string& error);

enum class SavestateLoad {
  loaded,          // the machine is the saved one
  loaded_no_movie, // the machine is loaded, the movie part was refused (message printed)
  wrong_rom,       // the MD5 text is another ROM's: nothing changed
  damaged,         // short or inconsistent: nothing changed
};
struct SavestateLoadResult {
  SavestateLoad outcome = SavestateLoad::damaged;
  std::string error;  // damaged: what is wrong
};

// Checks the whole content against the running ROM and, when it is
// complete and consistent, applies it and rebuilds what is derived from
// it. Emulation thread (the host rounding mode is set for that thread).
SavestateLoadResult apply_savestate(const uint8_t* content, size_t size);

// gzip streams as zlib's gzip writer makes them (default compression, no
// name, no time stamp). False with the reason when zlib fails.
bool gzip_content(const std::vector<uint8_t>& content, std::vector<uint8_t>& out, std::string& error);

enum class SavestateRead { read, not_found, failed };
// Reads and decompresses a savestate file into `content` (at most
// kSavestateContentLimit bytes). A file that is not a gzip stream, a
// damaged or cut stream and a larger content are failures, with the reason
// in `error`.
SavestateRead read_savestate_file(const std::string& path, std::vector<uint8_t>& content,
                                  std::string& error);
