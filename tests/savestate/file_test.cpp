// The savestate file: every item where the layout puts it and back where it
// came from, what a load rebuilds, and every way a file can be bad leaving
// the machine as it was.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>

#include "capture.h"
#include "core/r4300/cop1.h"
#include "core/r4300/tlb.h"
#include "memory/ai/registers.h"
#include "memory/cart/cart.h"
#include "memory/dp/registers.h"
#include "memory/mi/registers.h"
#include "memory/pi/registers.h"
#include "memory/ri/registers.h"
#include "memory/si/registers.h"
#include "memory/sp/registers.h"
#include "memory/vi/registers.h"
#include "recording_ui.h"
#include "savestate_fixture.h"

namespace {

using namespace sstest;
namespace fs = std::filesystem;

// The items in file order with their sizes (the event queue and the movie
// part vary and come last).
struct ItemSpan {
  // Serves twice: offset_of looks items up by this text, and the short-content test expects it
  // word for word in the loader's message "the file ends inside ...". A name changed here must
  // change in the loader too.
  const char* name;
  size_t size;
};
const ItemSpan kLayout[] = {
    {"the ROM's MD5 text", 32},   {"the RDRAM registers", 40},   {"the MI registers", 36},
    {"the PI registers", 52},     {"the SP registers", 52},      {"the RSP registers", 8},
    {"the SI registers", 16},     {"the VI registers", 60},      {"the RI registers", 32},
    {"the AI registers", 40},     {"the DPC registers", 48},     {"the DPS registers", 16},
    {"RDRAM", 0x800000},          {"the SP memories", 0x2000},   {"PIF RAM", 64},
    {"the FlashRAM state", 24},   {"the read lookup table", 0x100000},
    {"the write lookup table", 0x100000},                        {"the LL bit", 4},
    {"the general registers", 256}, {"the COP0 registers", 256}, {"LO", 8},
    {"HI", 8},                    {"the FPU registers", 256},    {"FCR0", 4},
    {"FCR31", 4},                 {"the TLB entries", 1664},     {"the instruction address", 4},
    {"the next-interrupt count", 4}, {"the next VI count", 4},   {"the interlace field", 4},
};
// Adds up the sizes of the items before the named one. The name must match kLayout exactly, since
// a name that is not in the table gives the sum of all sizes, which is where the event queue
// starts.
size_t offset_of(const std::string& name) {
  size_t at = 0;
  for (const ItemSpan& i : kLayout) {
    if (name == i.name) return at;
    at += i.size;
  }
  return at;  // the event queue
}
// The sum of all sizes in kLayout, written as a number so that a change to an item's size shows up
// as a mismatch. From here the file has 8 bytes per event, the word -1, the movie-active word and,
// with a movie, its record.
constexpr size_t kEvents = 10496948;

// Reads in the host's byte order through memcpy, so `at` needs no alignment. There is no bounds
// check: callers compare the content's size first or use offsets inside the fixed part.
uint32_t u32_at(const std::vector<uint8_t>& c, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, c.data() + at, 4);
  return v;
}
// Overwrites four bytes in place and never grows the vector, so a test that needs more room
// resizes first.
void put_u32(std::vector<uint8_t>& c, size_t at, uint32_t v) { std::memcpy(c.data() + at, &v, 4); }

// A cleared machine of a ROM with a known MD5 text, no image needed.
class SavestateFile : public SavestateMachine {
 protected:
  void SetUp() override {
    SavestateMachine::SetUp();
    cleared_machine("GOOD NAME");
  }
  // Loads `content` from a file and expects the refusal `why` with the
  // machine as it was.
  // Returns what the load printed on standard error.
  std::string expect_refused(const std::vector<uint8_t>& content, const std::string& why) {
    const std::string path = file("bad.st");
    write_gzip(path, content);
    return expect_file_refused(path, why);
  }
  // Takes the machine's state before and after the load in two forms, the fixture's snapshot and
  // the content a save would write, and wants both unchanged. The message is searched for, not
  // compared whole, so other lines may stand around it; the returned text lets the caller look for
  // those.
  std::string expect_file_refused(const std::string& path, const std::string& why) {
    const Snapshot before = Snapshot::take();
    const std::vector<uint8_t> content_before = content_now();
    // Starts as true so that the false expected below can only come from the load itself.
    bool loaded = true;
    const std::string err = stderr_of([&] { loaded = load_savestate_file(path); });
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(savestate_succeeded());
    EXPECT_NE(err.find("Savestate \"" + path + "\" was not loaded: " + why), std::string::npos) << err;
    EXPECT_TRUE(Snapshot::take() == before) << "the machine changed";
    EXPECT_EQ(content_now(), content_before);
    return err;
  }
};

// Each row writes a marker into one machine variable, saves, and looks for the marker at the
// offset worked out from kLayout. The variable is then changed and the content loaded, after which
// a second save must equal the first byte for byte. That also catches a load that restores the
// item but disturbs another.
TEST_F(SavestateFile, EveryItemLiesWhereTheLayoutPutsItAndLoadsBack) {
  struct Row {
    const char* what;
    size_t offset;
    std::function<void(uint32_t)> set;
    bool loaded = true;  // false: rebuilt from other items instead
  };
  // The COP0 part has 32 slots of 8 bytes. The first half of slot n is register n and the second
  // half repeats the word that follows, so Status (register 12) is found at 12 * 8 and again at 11
  // * 8 + 4, and slot 31 ends with the low half of FPU word 0.
  const size_t cop0 = offset_of("the COP0 registers");
  // Offsets inside an item are those of the file: GPR 1's high word is at 1 * 8 + 4 = 12, and
  // phys_odd of TLB entry 5 at 5 * 52 + 48. Both lookup rows stay within the 0x40000 pages the
  // file holds. The last row writes through event_queue, so the cleared machine must have an event
  // queued.
  const Row rows[] = {
      {"RDRAM DEVICE_MANUF", offset_of("the RDRAM registers") + 36,
       [](uint32_t v) { rdram_register.rdram_device_manuf = v; }},
      {"MI_INTR", offset_of("the MI registers") + 16, [](uint32_t v) { MI_register.mi_intr_reg = v; }},
      {"PI BSD_DOM2_RLS", offset_of("the PI registers") + 48,
       [](uint32_t v) { pi_register.pi_bsd_dom2_rls_reg = v; }},
      {"SP SEMAPHORE", offset_of("the SP registers") + 48, [](uint32_t v) { sp_register.sp_semaphore_reg = v; }},
      {"RSP IBIST", offset_of("the RSP registers") + 4, [](uint32_t v) { rsp_register.rsp_ibist = v; }},
      {"SI STATUS", offset_of("the SI registers") + 12, [](uint32_t v) { si_register.si_status_reg = v; }},
      {"VI delay", offset_of("the VI registers") + 56, [](uint32_t v) { vi_register.vi_delay = v; }},
      {"RI WERROR", offset_of("the RI registers") + 28, [](uint32_t v) { ri_register.ri_werror = v; }},
      {"AI current length", offset_of("the AI registers") + 36, [](uint32_t v) { ai_register.current_len = v; }},
      {"DPC TMEM", offset_of("the DPC registers") + 44, [](uint32_t v) { dpc_register.dpc_tmem = v; }},
      {"DPS BUFTEST_DATA", offset_of("the DPS registers") + 12,
       [](uint32_t v) { dps_register.dps_buftest_data = v; }},
      {"RDRAM word 0x123454", offset_of("RDRAM") + 0x123454, [](uint32_t v) { rdram[0x123454 / 4] = v; }},
      {"SP data memory, last word", offset_of("the SP memories") + 0xFFC, [](uint32_t v) { SP_DMEM[0x3FF] = v; }},
      {"SP instruction memory, first word", offset_of("the SP memories") + 0x1000,
       [](uint32_t v) { SP_IMEM[0] = v; }},
      {"PIF RAM bytes 60-63", offset_of("PIF RAM") + 60, [](uint32_t v) { std::memcpy(PIF_RAM + 60, &v, 4); }},
      {"FlashRAM save kind", offset_of("the FlashRAM state"),
       [](uint32_t v) { flashram_state.save_kind = int32_t(v); }},
      {"FlashRAM status, low word first", offset_of("the FlashRAM state") + 8,
       [](uint32_t v) { flashram_state.status = uint64_t(0x11118001) << 32 | v; }},
      {"FlashRAM status, high word", offset_of("the FlashRAM state") + 12,
       [](uint32_t v) { flashram_state.status = uint64_t(v) << 32 | 0x00C20000; }},
      {"FlashRAM write address", offset_of("the FlashRAM state") + 20,
       [](uint32_t v) { flashram_state.write_pointer = v; }},
      {"read lookup, page 0x3FFFF", offset_of("the read lookup table") + 4 * 0x3FFFF,
       [](uint32_t v) { tlb_lut_r[0x3FFFF] = v; }},
      {"write lookup, page 0", offset_of("the write lookup table"), [](uint32_t v) { tlb_lut_w[0] = v; }},
      {"LL bit", offset_of("the LL bit"), [](uint32_t v) { r4300.ll_bit = v; }},
      {"GPR 31, low word", offset_of("the general registers") + 248, [](uint32_t v) { r4300.gpr[31] = v; }},
      {"GPR 1, high word", offset_of("the general registers") + 12,
       [](uint32_t v) { r4300.gpr[1] = int64_t(uint64_t(v) << 32); }},
      {"Status in slot 12", cop0 + 12 * 8, [](uint32_t v) { r4300.cop0[CP0_STATUS] = v & ~0x04000000u; }},
      {"Status again in slot 11's second half", cop0 + 11 * 8 + 4,
       [](uint32_t v) { r4300.cop0[CP0_STATUS] = v & ~0x04000000u; }},
      {"slot 31: register 31, then FPU word 0's low half", cop0 + 31 * 8 + 4,
       [](uint32_t v) { r4300.fgr[0] = v; }},
      {"LO", offset_of("LO"), [](uint32_t v) { r4300.lo = v; }},
      {"HI, high word", offset_of("HI") + 4, [](uint32_t v) { r4300.hi = int64_t(uint64_t(v) << 32); }},
      {"FPU register 31, high word", offset_of("the FPU registers") + 31 * 8 + 4,
       [](uint32_t v) { r4300.fgr[31] = uint64_t(v) << 32; }},
      {"FCR0", offset_of("FCR0"), [](uint32_t v) { r4300.fcr0 = v; }},
      {"FCR31", offset_of("FCR31"), [](uint32_t v) { r4300.fcr31 = v & ~3u; }},
      {"TLB entry 5, phys_odd", offset_of("the TLB entries") + 5 * 52 + 48,
       [](uint32_t v) { r4300.tlb[5].phys_odd = v; }},
      {"instruction address", offset_of("the instruction address"),
       [](uint32_t v) { r4300.interp_addr = v & ~3u; }},
      {"next-interrupt count", offset_of("the next-interrupt count"), [](uint32_t v) { r4300.next_interrupt = v; }},
      {"next VI count", offset_of("the next VI count"), [](uint32_t v) { next_vi = v; }},
      {"interlace field", offset_of("the interlace field"), [](uint32_t v) { vi_field = v; }},
      {"first event's due count", kEvents + 4, [](uint32_t v) { event_queue->count = v; }},
  };
  // The masks in some setters must not alter the marker, or the comparison with the saved word
  // would fail. Every value is a multiple of 4 and keeps the top byte 0x5A, in which bit 0x04 is
  // clear, so neither ~3 nor ~0x04000000 takes anything away.
  uint32_t marker = 0x5A000000;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Gives each row a value of its own, 0x5A010104 for the first and 0x5A020208 for the second,
    // so a marker left by an earlier row cannot pass for the current one.
    marker += 0x10104;
    r.set(marker);
    const std::vector<uint8_t> saved = content_now();
    ASSERT_EQ(saved.size(), kSavestateBaseSize + 8 * queued_event_count());
    EXPECT_EQ(std::memcmp(saved.data(), kMd5, 32), 0);
    EXPECT_EQ(u32_at(saved, r.offset), marker);

    // Flips bits 16 to 23 only, turning 0x5A010104 into 0x5AFE0104. Without this change a load
    // that did nothing would still pass.
    r.set(marker ^ 0x00FF0000);  // the running machine moves on
    ASSERT_EQ(apply_savestate(saved.data(), saved.size()).outcome, SavestateLoad::loaded);
    const std::vector<uint8_t> reloaded = content_now();
    if (r.loaded) {
      EXPECT_EQ(reloaded, saved) << "everything back as saved";
    } else {
      EXPECT_EQ(u32_at(reloaded, r.offset), 0u) << "rebuilt from the (empty) TLB";
    }
  }
}

// Fixes the byte layout of one entry, including the gaps between fields of different width. The
// bad-entry test below pokes single fields by these offsets.
TEST_F(SavestateFile, TlbEntriesAreFiftyTwoBytesWithZeroPadding) {
  TlbEntry& e = r4300.tlb[3];
  // No two fields share a value, so two fields written in each other's place are noticed.
  e = TlbEntry{0xABCD, 0x11223344, 0xF1, 0xF2, 0x55667788, 0xE1, 0xE2, 0xE3, 0x99AABBCC, 0xD1, 0xD2, 0xD3,
               0x01010101, 0x02020202, 0x03030303, 0x04040404, 0x05050505, 0x06060606};
  const std::vector<uint8_t> c = content_now();
  // Multi-byte fields are little-endian, 0xABCD giving CD AB. The zero padding lies at bytes 2-3,
  // 10-11, 19 and 27, where it brings the next 32-bit field to a multiple of 4.
  const uint8_t expected[52] = {
      0xCD, 0xAB, 0, 0, 0x44, 0x33, 0x22, 0x11, 0xF1, 0xF2, 0, 0, 0x88, 0x77, 0x66, 0x55, 0xE1, 0xE2,
      0xE3, 0,    0xCC, 0xBB, 0xAA, 0x99, 0xD1, 0xD2, 0xD3, 0, 1, 1, 1, 1, 2, 2, 2, 2,
      3,    3,    3,    3,    4,    4,    4,    4,    5,    5,    5,    5,    6,    6,    6,    6};
  const size_t at = offset_of("the TLB entries") + 3 * 52;
  EXPECT_EQ(std::vector<uint8_t>(c.begin() + at, c.begin() + at + 52), std::vector<uint8_t>(expected, expected + 52));
}

// Checks the variable part of the file: a kind and a due count for each event, then -1 as the end
// mark. Loading must take the order from the file and not sort it again.
TEST_F(SavestateFile, EventQueueInQueueOrderThenMinusOne) {
  clear_events();
  std::vector<uint8_t> c = content_now();
  ASSERT_EQ(c.size(), kSavestateBaseSize) << "no events: the single word -1";
  EXPECT_EQ(u32_at(c, kEvents), 0xFFFFFFFFu);
  EXPECT_EQ(u32_at(c, kEvents + 4), 0u) << "movie-active word";

  // A queue in an order insertion by due count would not make, and a
  // next-interrupt count other than the head's: both come back as saved.
  append_event(PI_INT, 900);
  append_event(VI_INT, 50);
  append_event(SPECIAL_INT, 0);
  r4300.next_interrupt = 77;
  c = content_now();
  // Three events of 8 bytes each on top of the size of a state with an empty queue.
  ASSERT_EQ(c.size(), kSavestateBaseSize + 24);
  const uint32_t words[] = {PI_INT, 900, VI_INT, 50, SPECIAL_INT, 0, 0xFFFFFFFF};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(u32_at(c, kEvents + 4 * i), words[i]) << i;
  clear_events();
  // Puts a different queue in the running machine, so the load has to replace it; an SI event left
  // over would appear in the list below.
  add_event(SI_INT, 10);
  ASSERT_EQ(apply_savestate(c.data(), c.size()).outcome, SavestateLoad::loaded);
  std::vector<std::pair<uint32_t, uint32_t>> queue;
  for (const EventRecord* e = event_queue; e; e = e->next) queue.emplace_back(e->kind, e->count);
  EXPECT_EQ(queue, (std::vector<std::pair<uint32_t, uint32_t>>{{PI_INT, 900}, {VI_INT, 50}, {SPECIAL_INT, 0}}));
  EXPECT_EQ(r4300.next_interrupt, 77u);
}

// Plays the movie recorder through the three hooks. First a record makes the round trip, then the
// recorder refuses it, then a state without a record is loaded during a movie, and last the
// recorder fails to make a record at all.
TEST_F(SavestateFile, MovieSnapshotRecordTravelsWithTheState) {
  RecordingUi ui;
  const std::vector<uint8_t> record = {1, 2, 3, 4, 5, 6, 7};
  std::vector<uint8_t> handed;
  // What the load hook returns, 0 meaning accepted. The hook captures this variable by reference,
  // so the loop below changes the recorder's answer without installing a new hook.
  int status = 0;
  savestate_movie_hooks.active = [] { return true; };
  savestate_movie_hooks.save_snapshot = [&](std::vector<uint8_t>& r) {
    r = record;
    return true;
  };
  savestate_movie_hooks.load_snapshot = [&](const uint8_t* p, size_t n) {
    handed.assign(p, p + n);
    return status;
  };
  std::vector<uint8_t> c = content_now();
  // The offset of the movie-active word: past the queued events and the 4 bytes of their end mark.
  // Behind it come a 4-byte length and the 7 bytes of the record, 15 bytes in all.
  const size_t movie = kEvents + 8 * queued_event_count() + 4;
  ASSERT_EQ(c.size(), movie + 4 + 4 + record.size());
  EXPECT_EQ(u32_at(c, movie), 1u);
  EXPECT_EQ(u32_at(c, movie + 4), record.size());
  EXPECT_EQ(std::vector<uint8_t>(c.begin() + long(movie) + 8, c.end()), record);

  EXPECT_EQ(apply_savestate(c.data(), c.size()).outcome, SavestateLoad::loaded);
  // The hook gets the record's bytes alone, without the length word before them.
  EXPECT_EQ(handed, record);

  // The recorder refuses the record: the machine is loaded, the load is not
  // a success, and the reason is printed.
  const struct {
    // The load hook's answer. The first four codes have a reason of their own in the message; 7
    // has none, and its text ends in a bare full stop.
    int code;
    const char* text;
  } refusals[] = {{1, "Failed to load movie snapshot\n;\nWrong format.\n"},
                  {4, "Failed to load movie snapshot\n;\nSnapshot not from this movie.\n"},
                  {5, "Failed to load movie snapshot\n;\nNot a movie snapshot.\n"},
                  {6, "Failed to load movie snapshot\n;\nInvalid frame number.\n"},
                  {7, "Failed to load movie snapshot\n.\n"}};
  for (const auto& r : refusals) {
    status = r.code;
    // A value the saved state does not have. Reading 0 afterwards proves that the registers were
    // loaded although the recorder refused, which sets loaded_no_movie apart from the refusals
    // that leave the machine alone.
    r4300.gpr[5] = 99;
    ui.clear();
    SavestateLoad outcome{};
    EXPECT_EQ(stderr_of([&] { outcome = apply_savestate(c.data(), c.size()).outcome; }), r.text);
    EXPECT_EQ(outcome, SavestateLoad::loaded_no_movie);
    EXPECT_EQ(r4300.gpr[5], 0) << "the machine was loaded";
    // The log gets the same message as one line: the last newline is dropped and the others become
    // spaces, as in "Failed to load movie snapshot ; Wrong format."
    std::string logged = r.text;
    logged.pop_back();
    std::replace(logged.begin(), logged.end(), '\n', ' ');
    EXPECT_EQ(ui.log_lines(), std::vector<std::string>{logged});
  }

  // A state without a record while a movie runs.
  savestate_movie_hooks.active = nullptr;
  // Has to be taken while the active hook is empty, so that the state carries no record. The hook
  // goes back in before the load, which then finds a movie running.
  const std::vector<uint8_t> plain = content_now();
  savestate_movie_hooks.active = [] { return true; };
  SavestateLoad outcome{};
  EXPECT_EQ(stderr_of([&] { outcome = apply_savestate(plain.data(), plain.size()).outcome; }),
            "Can't load a non-movie snapshot while a movie is active.\n");
  EXPECT_EQ(outcome, SavestateLoad::loaded_no_movie);

  // No record can be made: nothing is written and the old file stays.
  const std::string path = scratch.write("movie.st", "old");
  // The record has to be asked for before the target is touched, or the old file's text would be
  // lost when the hook fails.
  savestate_movie_hooks.save_snapshot = [](std::vector<uint8_t>&) { return false; };
  const std::string err = stderr_of([&] { EXPECT_FALSE(save_savestate_file(path)); });
  EXPECT_NE(err.find("Failed to save movie snapshot.\n"), std::string::npos) << err;
  EXPECT_EQ(read_text(path), "old");
  EXPECT_FALSE(savestate_succeeded());
}

// Saves one machine, turns everything that depends on the saved items into something else, loads,
// and checks each derived value. These values have to be checked one by one, because most of them
// are not in the file and comparing contents would miss them.
TEST_F(SavestateFile, LoadRebuildsWhatIsDerivedFromTheItems) {
  // The saved machine: FR clear, rounding upward, a TLB entry mapping a page
  // above virtual 0x40000000 and one below, count above 0x80000000.
  r4300.cop0[CP0_STATUS] = 0x24000000 & ~0x04000000u;
  // The low two bits of FCR31 select the rounding mode, and 2 is toward plus infinity. The load
  // has to pass it on to the host's FPU, which is checked with fegetround.
  r4300.fcr31 = 2;
  uint32_t* c = r4300.cop0;
  c[CP0_INDEX] = 1;
  c[CP0_ENTRYHI] = 0x50000000;
  // The frame number sits from bit 6 up, with dirty as bit 2 and valid as bit 1: 0x270 << 6 | 6 =
  // 0x9C06. The page at virtual 0x50000000 therefore leads to physical 0x270000 and may be
  // written.
  c[CP0_ENTRYLO0] = (0x270000 >> 12) << 6 | 0x6;  // dirty, valid
  // The odd page of the pair is invalid. This value and the page mask of 0 (4 KB pages) are still
  // in place when entry 2 is written below.
  c[CP0_ENTRYLO1] = 0;
  c[CP0_PAGEMASK] = 0;
  tlb_write_entry(1, false);
  c[CP0_INDEX] = 2;
  c[CP0_ENTRYHI] = 0x00400000;
  c[CP0_ENTRYLO0] = (0x250000 >> 12) << 6 | 0x2;  // valid, clean
  tlb_write_entry(2, false);
  c[CP0_COUNT] = 0x90000000;
  // The last SP DMA: three 16-byte rows with a 16-byte skip from DMEM 0x100
  // and RDRAM 0x10000.
  sp_register.sp_mem_addr_reg = 0x04000100;
  sp_register.sp_dram_addr_reg = 0x00010000;
  // The register holds the skip from bit 20, the row count less one from bit 12 and the row length
  // less one in the low bits. So 2 stands for three rows and 15 for 16 bytes.
  sp_register.sp_rd_len_reg = sp_register.sp_wr_len_reg = 16u << 20 | 2u << 12 | 15;
  const std::vector<uint8_t> saved = content_now();
  // Page 0x50000 lies outside the file's lookup tables, whose 0x100000 bytes hold 0x40000 words
  // for pages 0 to 0x3FFFF. After a load its entry can only come from the TLB entry.
  const uint32_t high_page = tlb_lut_r[0x50000];
  ASSERT_EQ(high_page, 0x80270000u);

  // The machine that runs when the state is loaded: other mappings, stale
  // lookup entries, FR set, other rounding, inside a delay slot.
  r4300.cop0[CP0_STATUS] = 0x24000000 | 0x04000000;
  // The Status bit and the register views are set separately, and both must say FR set here, so
  // that the load has a real change of layout to make.
  remap_fpu_views(true);
  std::fesetround(FE_TOWARDZERO);
  c[CP0_INDEX] = 1;
  c[CP0_ENTRYHI] = 0x60000000;
  // Moves entry 1 to page 0x60000, with EntryLo0 still as it was for entry 2. The loaded state has
  // no mapping there, so the lookup entry must be gone afterwards.
  tlb_write_entry(1, false);
  // Written straight into the tables, behind the TLB's back. One entry contradicts the saved
  // mapping and the next belongs to no mapping, so the load must clear the upper pages as well as
  // fill them.
  tlb_lut_r[0x50000] = 0x80390000;
  tlb_lut_w[0x50001] = 0x80391000;
  // Marks every page's code as valid. RDRAM is replaced by the load, so code translated from the
  // old contents must not run on, and all 0x100000 flags have to be 1 again.
  std::memset(invalid_code, 0, 0x100000);
  r4300.delay_slot = 1;
  r4300.skip_jump = 0x80000180;
  rom_write_latch = 0x1234;
  // The opposite of what the saved count of 0x90000000 calls for, so the load has to work the flag
  // out.
  wrap_done = 1;
  sp_dma_position = {0x800, 0x300000};

  ASSERT_EQ(apply_savestate(saved.data(), saved.size()).outcome, SavestateLoad::loaded);
  EXPECT_EQ(tlb_lut_r[0x50000], 0x80270000u) << "a page above 0x40000 from the loaded entry";
  EXPECT_EQ(tlb_lut_w[0x50000], 0x80270000u);
  EXPECT_EQ(tlb_lut_w[0x50001], 0u) << "stale entries cleared";
  EXPECT_EQ(tlb_lut_r[0x60000], 0u);
  EXPECT_EQ(tlb_lut_r[0x400], 0x80250000u);
  EXPECT_EQ(tlb_lut_w[0x400], 0u) << "clean page: no write entry";
  // Byte addresses into the 8-byte FPU words. With FR clear, single n lies at 4 * n, so single 1
  // is at 4 and single 2 at 8; even double n also lies at 4 * n, but odd double n at 8 * n, which
  // puts double 3 at 24. With FR set, single 1 and double 1 are both at 8.
  const auto* words = reinterpret_cast<unsigned char*>(r4300.fgr);
  EXPECT_EQ(r4300.fpr_s[1], words + 4) << "FR clear: single 1 is the high half of word 0";
  EXPECT_EQ(r4300.fpr_s[2], words + 8);
  EXPECT_EQ(r4300.fpr_d[2], words + 8);
  EXPECT_EQ(r4300.fpr_d[3], words + 24) << "odd double views stay on their own words";
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  EXPECT_EQ(std::count(invalid_code, invalid_code + 0x100000, 1), 0x100000) << "every page invalid";
  EXPECT_EQ(r4300.delay_slot, 0u);
  EXPECT_EQ(r4300.skip_jump, 0u);
  EXPECT_EQ(r4300.interp_addr, 0x80000400u);
  EXPECT_EQ(r4300.last_addr, 0x80000400u);
  EXPECT_EQ(rom_write_latch, 0u);
  EXPECT_EQ(wrap_done, 0u);
  // Three rows of 16 bytes lie back to back in SP memory: 0x100 + 0x30 = 0x130. In RDRAM the skip
  // comes between rows but not after the last: 0x10000 + 3 * 16 + 2 * 16 = 0x10050.
  EXPECT_EQ(sp_dma_position.mem_addr, 0x130u) << "the SP DMA engine past the last row";
  EXPECT_EQ(sp_dma_position.dram_addr, 0x10050u);
  EXPECT_EQ(content_now(), saved);

  // And back to FR set, in the other direction.
  r4300.cop0[CP0_STATUS] |= 0x04000000;
  // Only the Status bit was changed above; the views still have the FR-clear layout, so the load
  // must rebuild them from the loaded Status.
  const std::vector<uint8_t> fr1 = content_now();
  ASSERT_EQ(apply_savestate(fr1.data(), fr1.size()).outcome, SavestateLoad::loaded);
  EXPECT_EQ(r4300.fpr_s[1], words + 8);
  EXPECT_EQ(r4300.fpr_d[1], words + 8);
}

// The file has no count-wrap flag: a load takes it from the count and the
// queue, as the running machine would have it.
TEST_F(SavestateFile, CountWrapFlagFollowsTheLoadedCountAndQueue) {
  // The flag is 0 until the count has wrapped and the SPECIAL_INT event for it has been served.
  // The second and third case have the same count of 0x1000 and differ only in which event is
  // first, so the count alone cannot decide.
  const struct {
    const char* what;
    uint32_t count;
    std::vector<uint32_t> kinds;
    uint32_t expected;
  } cases[] = {
      {"before the wrap", 0x90000000, {VI_INT, SPECIAL_INT}, 0},
      {"wrapped, its event still waiting ahead of the VI", 0x1000, {SPECIAL_INT, VI_INT}, 0},
      {"wrapped and served: the new event behind the VI", 0x1000, {VI_INT, SPECIAL_INT}, 1},
      {"far from the wrap", 0x50000000, {VI_INT, SI_INT, SPECIAL_INT}, 1},
      {"an empty queue", 0x1000, {}, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    clear_events();
    // append_event keeps the order of the list, which is what the cases are about. SPECIAL_INT is
    // due at 0, the wrap itself; the others are due 5000 after the count, 9096 for a count of
    // 0x1000.
    for (uint32_t kind : k.kinds) append_event(kind, kind == SPECIAL_INT ? 0 : k.count + 5000);
    r4300.cop0[CP0_COUNT] = k.count;
    const std::vector<uint8_t> saved = content_now();
    // Set to the wrong value, so a load that left the flag alone would fail in every case.
    wrap_done = k.expected ^ 1;
    ASSERT_EQ(apply_savestate(saved.data(), saved.size()).outcome, SavestateLoad::loaded);
    EXPECT_EQ(wrap_done, k.expected);
  }
}

// Some bytes in the file are copies or padding. Changing them must neither make the load fail nor
// reach a register, since each value has one place it is read from.
TEST_F(SavestateFile, LoadIgnoresWhatTheFileHoldsBesideTheRegisters) {
  std::vector<uint8_t> c = content_now();
  const size_t cop0 = offset_of("the COP0 registers");
  put_u32(c, cop0 + 12 * 8 + 4, 0xDEADBEEF);  // slot 12's second half: not Cause
  put_u32(c, cop0 + 31 * 8 + 4, 0xDEADBEEF);  // FPU word 0's copy
  c[offset_of("the MI registers") + 34] = 0x77;  // filler
  c[offset_of("the SP registers") + 39] = 0x77;
  c[offset_of("the DPC registers") + 31] = 0x77;
  c[offset_of("the TLB entries") + 2] = 0x77;  // entry padding
  // The running machine gets values of its own here. The zeros expected below can then only come
  // from the proper places in the file, neither from what was there before nor from the 0xDEADBEEF
  // copies.
  r4300.cop0[CP0_CAUSE] = 0x5C;
  r4300.fgr[0] = 0x1111222233334444ull;
  ASSERT_EQ(apply_savestate(c.data(), c.size()).outcome, SavestateLoad::loaded);
  EXPECT_EQ(r4300.cop0[CP0_CAUSE], 0u) << "from slot 13";
  EXPECT_EQ(r4300.fgr[0], 0u) << "from the FPU registers";
  EXPECT_EQ(MI_register.filler[1], 0);
  EXPECT_EQ(sp_register.filler, 0);
  EXPECT_EQ(dpc_register.filler, 0);
}

// Cuts the content at the start of each item and one byte before its end, and wants that item
// named both times. For the RDRAM registers, 40 bytes at offset 32, the cuts are 32 and 71. All
// lengths have to be checked before the first item is copied, or a late cut would leave half a
// state behind.
TEST_F(SavestateFile, ShortContentIsRefusedAtEveryItemBoundary) {
  const std::vector<uint8_t> c = content_now();
  size_t at = 0;
  auto expect_short = [&](size_t cut, const std::string& item) {
    const Snapshot before = Snapshot::take();
    const SavestateLoadResult r = apply_savestate(c.data(), cut);
    EXPECT_EQ(r.outcome, SavestateLoad::damaged) << cut;
    EXPECT_EQ(r.error, cut == 0 ? "the content is empty" : "the file ends inside " + item) << cut;
    EXPECT_TRUE(Snapshot::take() == before) << "nothing changed, cut at " << cut;
  };
  for (const ItemSpan& i : kLayout) {
    SCOPED_TRACE(i.name);
    expect_short(at, at == 0 ? "" : i.name);
    expect_short(at + i.size - 1, i.name);
    at += i.size;
  }
  // `at` is now the end of the fixed part, so nothing of the queue is left. The next cut, 8 bytes
  // on, ends behind a whole event and needs at least one in the queue; without one it would be the
  // complete content.
  expect_short(at, "the event queue");
  expect_short(at + 8, "the event queue");        // after one event
  // Without a movie the content ends with -1 and the movie-active word, 4 bytes each. Cutting 8
  // bytes takes both; cutting one leaves the end mark and damages only the last word.
  expect_short(c.size() - 8, "the event queue");  // no -1
  expect_short(c.size() - 1, "the movie-active word");
}

// Goes through the refusals from the outside in: the file, the gzip stream, the lengths, the TLB
// entries, the ROM and last a file that does not exist. Where a file was found, the helpers also
// check that the machine did not change.
TEST_F(SavestateFile, BadFilesLeaveTheMachineAsItWas) {
  RecordingUi ui;
  std::vector<uint8_t> c = content_now();
  // Written after `c` was taken, so memory differs from the files made of it below. A load that
  // copied RDRAM before finding the fault would change these words.
  for (int i = 0; i < 16; ++i) store32(rdram, 4 * i, 0x01020304u * uint32_t(i));
  std::vector<uint8_t> gz;
  std::string error;
  ASSERT_TRUE(gzip_content(c, gz, error));

  // Files that are no gzip stream, a damaged one or a cut one.
  auto write_raw = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string p = file(name);
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
  };
  expect_file_refused(write_raw("empty.st", {}), "the file is empty.");
  expect_file_refused(write_raw("plain.st", c), "it is not a gzip stream.");
  std::vector<uint8_t> cut(gz.begin(), gz.begin() + long(gz.size() / 2));
  expect_file_refused(write_raw("cut.st", cut), "the gzip stream is cut short.");
  std::vector<uint8_t> flipped = gz;
  // Damages the compressed data and leaves gzip's 10-byte fixed header alone, so the file is still
  // taken for a gzip stream and fails only while unpacking.
  for (size_t i = 20; i < 60; ++i) flipped[i] ^= 0x5A;
  expect_file_refused(write_raw("flipped.st", flipped), "");
  std::vector<uint8_t> bad_crc = gz;
  // A gzip stream ends with the CRC-32 and the length, 4 bytes each, so this is the lowest byte of
  // the CRC. The data unpack in full and only the final check fails.
  bad_crc[bad_crc.size() - 8] ^= 1;
  expect_file_refused(write_raw("crc.st", bad_crc), "incorrect data check.");
  expect_file_refused(scratch.mkdir("dir.st"), "Is a directory.");

  // Lengths that do not fit: more events than a queue holds, a movie
  // record longer than the file.
  std::vector<uint8_t> many(c.begin(), c.begin() + long(kEvents));
  // The `<=` makes one event more than the limit, 1025 for a limit of 1024.
  for (uint32_t i = 0; i <= kSavedEventLimit; ++i) {
    const uint32_t e[2] = {SI_INT, i};
    many.insert(many.end(), reinterpret_cast<const uint8_t*>(e), reinterpret_cast<const uint8_t*>(e + 2));
  }
  // Adds the end mark and one more word for the movie-active word, so that the number of events is
  // what the load objects to and not a missing end.
  many.resize(many.size() + 8, 0xFF);
  expect_refused(many, "the event queue holds more than 1024 events.");
  // After the length word only 4 bytes follow, so 5 is too long by one. The largest length checks
  // that adding it to an offset does not wrap round to something that seems to fit.
  for (uint32_t length : {0xFFFFFFFFu, 5u}) {
    std::vector<uint8_t> movie = c;
    // Has to come before the resize, while the last word is still the movie-active word. The 8
    // bytes added next are the length and 4 bytes of record.
    put_u32(movie, movie.size() - 4, 1);
    movie.resize(movie.size() + 8, 0);
    put_u32(movie, movie.size() - 8, length);
    const std::string err = expect_refused(movie, "the movie snapshot record is cut short.");
    EXPECT_NE(err.find("Corrupt movie snapshot.\n"), std::string::npos) << err;
  }

  // A TLB entry no TLB write makes: valid pages reaching past physical
  // 0x40000000.
  std::vector<uint8_t> tlb = c;
  // Field offsets as in the 52-byte layout test: v_even at 18, start_even at 28, end_even at 32
  // and phys_even at 36. The range reaches physical 0x1FFFF000 + 0x3FFFFFFF = 0x5FFFEFFF, past the
  // limit, and counts only because the even page is marked valid.
  const size_t entry = offset_of("the TLB entries") + 3 * 52;
  tlb[entry + 18] = 1;                  // v_even
  put_u32(tlb, entry + 28, 0x00000000);  // start_even
  put_u32(tlb, entry + 32, 0x3FFFFFFF);  // end_even
  put_u32(tlb, entry + 36, 0x1FFFF000);  // phys_even
  expect_refused(tlb, "TLB entry 3 maps pages beyond the physical address space.");

  // Another ROM's state: the alert when `Alert Saves errors` is on.
  std::vector<uint8_t> other = c;
  // Changes the first character of the MD5 text and nothing else, so the rest of the state is
  // still good.
  other[0] ^= 1;
  ui.clear();
  expect_refused(other, "it is from another ROM or version.");
  EXPECT_EQ(ui.status(), std::vector<std::string>{"0:Savestates Wrong Region"});
  settings.alert_saves_errors = 0;
  ui.clear();
  // The setting silences the status bar alone: the load is still refused, with the same message on
  // standard error.
  expect_refused(other, "it is from another ROM or version.");
  EXPECT_TRUE(ui.status().empty());

  // A missing file: the message on standard output, the wrong-slot alert.
  settings.alert_saves_errors = 1;
  ui.clear();
  const std::string missing = file("missing.st");
  bool loaded = true;
  EXPECT_EQ(stdout_of([&] { loaded = load_savestate_file(missing); }),
            "Savestate \"" + missing + "\" not found.\n");
  EXPECT_FALSE(loaded);
  EXPECT_EQ(ui.status(), std::vector<std::string>{"0:Savestates Wrong Slot"});
}

// A save depends on the machine alone and replaces its target only when it has fully succeeded.
// The failures tried are a directory as target, a read-only file, a read-only directory and a
// write that stops part way.
TEST_F(SavestateFile, SavingTwiceGivesTheSameFileAndAFailedSaveKeepsTheOldOne) {
  // Spreads non-zero words over RDRAM, the last at word 4095 * 37 = 151515, so that equal files
  // mean more than two runs of zeros. The product wraps modulo 2^32, which is well defined for
  // unsigned values.
  for (int i = 0; i < 4096; ++i) rdram[i * 37] = uint32_t(i) * 2654435761u;
  const std::string a = file("a.st"), b = file("b.st");
  ASSERT_TRUE(save_savestate_file(a));
  ASSERT_TRUE(save_savestate_file(b));
  EXPECT_TRUE(savestate_succeeded());
  // The two files have different names, so the gzip header can hold neither the name nor anything
  // else that changes from one save to the next.
  EXPECT_EQ(read_bytes(a), read_bytes(b));
  EXPECT_EQ(gunzip_file(a), content_now());

  // The target is a directory, or a read-only file: refused, left alone,
  // and the status bar says so.
  const std::string dir = scratch.mkdir("taken.st");
  // A file inside the directory shows that a refused save neither empties nor replaces it.
  scratch.write("taken.st/inside", "keep");
  RecordingUi ui;
  std::string err = stderr_of([&] { EXPECT_FALSE(save_savestate_file(dir)); });
  EXPECT_NE(err.find("Savestate \"" + dir + "\" was not written: "), std::string::npos) << err;
  ASSERT_EQ(ui.status().size(), 1u);
  EXPECT_EQ(ui.status()[0].rfind("0:Savestate not written: ", 0), 0u) << ui.status()[0];
  EXPECT_EQ(read_text(dir + "/inside"), "keep");
  EXPECT_FALSE(savestate_succeeded());
  const std::string locked = scratch.write("locked.st", "precious");
  // The owner could still rename another file over this one, and root could even write to it, so
  // the refusal has to come from looking at the file's mode.
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  err = stderr_of([&] { EXPECT_FALSE(save_savestate_file(locked)); });
  EXPECT_NE(err.find("read-only"), std::string::npos) << err;
  EXPECT_EQ(read_text(locked), "precious");

  // In a child process: a read-only directory (as a user whom permissions
  // stop, so also when the tests run as root) and a full disk.
  const std::string ro = scratch.mkdir("ro");
  const std::string old = scratch.write("ro/slot.st", "precious");
  // The child may run as another user, who needs to get through the scratch directory to reach the
  // target. The directory `ro` loses its write permission only after slot.st has been put in it.
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
  const std::string full = scratch.write("full.st", "precious");
  // Runs `prepare` and a save in a forked process, since giving up root or lowering a limit there
  // cannot harm the tests that follow. The result is 0 for a save that succeeded, 1 for a refused
  // one, 2 when `prepare` gave up and -1 when a signal ended the child.
  auto in_child = [](const std::function<void()>& prepare, const std::string& path) {
    // Output still buffered at the fork would exist in both processes and could be written twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      prepare();
      // Ends the child without destructors or exit handlers, so it cannot clean up the fixture's
      // files or report test results while the parent still uses them.
      std::_Exit(save_savestate_file(path) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  err = stderr_of([&] {
    EXPECT_EQ(in_child([] {
                // Root ignores directory permissions, so the child becomes an ordinary user. The
                // group goes first, because after setuid the process no longer has the right to
                // change it.
                if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(2);
              },
              old),
              1);
  });
  EXPECT_NE(err.find("Savestate \"" + old + "\" was not written: "), std::string::npos) << err;
  EXPECT_EQ(read_text(old), "precious");
  // No temporary file may stay behind beside the target, here or after the failed write below.
  EXPECT_FALSE(fs::exists(old + ".tmp"));
  err = stderr_of([&] {
    EXPECT_EQ(in_child([] {
                // By default this signal kills a process that writes past its file size limit.
                // Ignored, it lets the write fail with an error, as on a full disk, and the save
                // can report it.
                std::signal(SIGXFSZ, SIG_IGN);
                // The save must need more than these 4096 bytes. Deflate shrinks data by about
                // 1032 to 1 at best, so the ten million bytes of a state take some 10,000 bytes at
                // least.
                const rlimit small{4096, 4096};
                setrlimit(RLIMIT_FSIZE, &small);
              },
              full),
              1);
  });
  EXPECT_NE(err.find("was not written: "), std::string::npos) << err;
  EXPECT_EQ(read_text(full), "precious");
  EXPECT_FALSE(fs::exists(full + ".tmp"));
  // Gives the write permission back, without which an ordinary user could not delete slot.st when
  // the scratch directory is removed.
  chmod(ro.c_str(), 0755);
}

}  // namespace
