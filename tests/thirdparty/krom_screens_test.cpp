// The third-party PASS/FAIL and picture ROMs: every ROM of the listed
// folders runs on the pure interpreter, and the screen the VI shows is
// compared with the reference PNG beside it.
//
// Each ROM has one expectation. Most must match their reference exactly.
// Where the emulation deliberately differs from the console (an exception
// it does not raise, values its boot state or timing model gives), the ROM
// is a known difference: the test asserts that the screen still differs,
// only inside the stated region, and prints the reason, so a change in
// either direction is noticed. A genuine fault awaiting its fix is marked
// the same way as pending.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "thirdparty_run.h"

namespace {

namespace fs = std::filesystem;
using thirdparty::ThirdPartyRun;

// ---- Expectations ------------------------------------------------------------

enum class Want {
  Match,       // the screen equals the reference
  Known,       // deliberate difference: still differs, only inside `region`
  Pending,     // emulation fault to be fixed: handled like Known
  NeedsPlugin, // drawn by a plug-in the in-process run does not load: like Known
  Displaced,   // reference captured from another build: rows from `from_row` one lower
  RomImage,    // reference is the 24-bit source art: the screen is the image the ROM carries
  Picture,     // runs without error and shows a non-uniform picture
  NoPicture,   // runs without error; the ROM never programs the VI
};

// Bounds are inclusive pixel coordinates, and 0xFFFF stands for no limit. The InterruptVI box
// {192, 40, 263, 47} therefore covers x 192 to 263 and y 40 to 47, which is 72 by 8 pixels.
struct Region {
  uint32_t x0 = 0, y0 = 0, x1 = 0xFFFF, y1 = 0xFFFF;  // inclusive
  bool contains(uint32_t x, uint32_t y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  // True only for the untouched default bounds. The Picture branch uses this to tell an entry with
  // a moving part to mask from one that has nothing to compare.
  bool whole() const { return x0 == 0 && y0 == 0 && x1 == 0xFFFF && y1 == 0xFFFF; }
};

// The table fills this aggregate by position, so the order of the fields matters: want, reason,
// region, from_row, vis. An entry that needs only a longer run still has to spell out the fields
// before it, as COP0Cause does with its region, a 0 for from_row and then 60.
struct Expectation {
  Want want = Want::Match;
  const char* reason = "";
  // The meaning flips with `want`. For the difference kinds it is the only place where pixels may
  // differ, while for Picture it is the only place that is not looked at.
  Region region;          // Known/Pending/NeedsPlugin: where differences may be;
                          // Picture: a moving part left out of the comparison
  uint32_t from_row = 0;  // Displaced
  // Zero is a marker, not a run length: discover() replaces it with the folder's count before a
  // test sees it.
  uint32_t vis = 0;       // VIs to run at most; 0 = the folder's default
};

constexpr Region kWhole{};
// A full-width band, both rows included: rows(96, 103) gives {0, 96, 0xFFFF, 103}, which is 8
// lines high.
constexpr Region rows(uint32_t y0, uint32_t y1) { return {0, y0, 0xFFFF, y1}; }

// Reasons shared by several ROMs.
constexpr const char* kBootStatus =
    "the boot state sets COP0 Status = 0x34000000, which the ROM checks against the "
    "0x241000E0 the console's boot leaves (FAIL in the Status row); the other rows that "
    "differ show boot values of Cause, BadVAddr, Context, EntryHi and EntryLo, which the "
    "console leaves as they happen to be";
constexpr const char* kDivByZero =
    "a division by zero prints a line and leaves HI and LO unchanged; the console gives "
    "LO = -1 (1 for a negative signed dividend) and HI = the dividend (FAIL in the two "
    "divide-by-zero rows)";
constexpr const char* kUnaligned =
    "no address error exception is raised: the unaligned load runs and no handler is "
    "entered (every row FAILs); the console raises the exception";
constexpr const char* kPiDma =
    "PI DMA copies exactly WR_LEN + 1 bytes at any alignment and its registers read back "
    "as written; on the console a transfer to a misaligned RDRAM address leaves the last "
    "bytes before the first 128-byte boundary unwritten (offsets 126-127 for DRAM_ADDR "
    "0x80020402 in _large_2: the row 112->127 ends in 0000 on the reference), an odd "
    "cartridge address is taken down to even, DRAM_ADDR and CART_ADDR advance by the "
    "length and RD_LEN and WR_LEN read back as 0x7F (the FAILs in the register rows)";
constexpr const char* kRdp =
    "the text is drawn by the RDP (DPC START/END); this in-process run loads no plug-in, "
    "so nothing draws it (the RDP suite runs these ROMs with the bundled video plug-in)";
// With the usual widening of 5 bits to 8, level 14 becomes 115 and level 15 becomes 123, so 116
// falls between two steps. That is why these ROMs are checked against the image inside the ROM and
// the PNG comparison is only printed.
constexpr const char* kSourceArt =
    "the reference is the 24-bit source picture (Image.png): colours such as 116 have no "
    "5-bit form, so no 16-bit framebuffer can equal it; the ROM carries its own 5-5-5-1 "
    "conversion, which must be on screen byte for byte";
constexpr const char* kOtherBuild =
    "the reference was captured from another build of the ROM: this image's code draws "
    "these rows one line higher (for instance the store address 0xA0119140 = row 40 in "
    "CPUSB at 0x80001b50, 0xA0105100 = row 32 in HelloWorldCPU16BPP at 0x8000109c); "
    "with those rows moved back the screens match exactly";

// By ROM file stem.
const std::map<std::string, Expectation>& expectations() {
  // Built on first use, so discover() can consult it while GoogleTest is still registering tests,
  // whatever the order of static initialization. The key is the bare file stem: ROMs with the same
  // stem in different folders would share one entry, and a ROM without an entry takes its folder's
  // default.
  static const std::map<std::string, Expectation> table = {
      // CPU instructions.
      {"CPUDIV", {Want::Known, kDivByZero, {380, 190, 570, 233}}},
      {"CPUDIVU", {Want::Known, kDivByZero, {380, 190, 570, 233}}},
      {"CPUDDIV", {Want::Known, kDivByZero, {380, 190, 570, 233}}},
      {"CPUDDIVU", {Want::Known, kDivByZero, {380, 190, 570, 233}}},
      {"CPUSB", {Want::Displaced, kOtherBuild, kWhole, 40}},
      {"CPUSH", {Want::Displaced, kOtherBuild, kWhole, 40}},
      {"LL_LLD_SC_SCD",
       {Want::Known,
        "LL and LLD remember no address: LLAddr keeps its value where the console loads it "
        "with the physical address >> 4 (0x000003C0 in the LLAddr columns, FAIL from the "
        "LL+SC row on), and LLAddr reads 0 after the boot where the console's reads "
        "0xFFFFFFFF (first row); LLD, SCD and the LLAddr moves give the console's results",
        {401, 32, 591, 335}}},
      {"CPUTIMINGNTSC",
       {Want::Known,
        "no reference PNG; the ROM counts loop turns while VI CURRENT goes from 0 to 0x200 "
        "and gets 0x12C00 for every instruction (count +2 per instruction, 1500 counts a "
        "line), which it FAILs against the console's cycle timing",
        kWhole}},
      // COP0.
      {"COP0Cause",
       {Want::Known,
        "every row checks the coprocessor field (bits 28-29) for the 3 the console's reset "
        "leaves there and its boot code's MTC0 Cause of 0 keeps; here the boot state sets "
        "Cause = 0x5C and MTC0 Cause of 0 clears the whole register, so each row FAILs; the "
        "software interrupt bits read back as written (0x300) and the compare sets IP7",
        {181, 16, 283, 87}, 0, 60}},
      {"COP0Register",
       {Want::Known,
        "the boot state's Status 0x34000000, PRId 0x00000B00 and Config 0x0006E463 differ "
        "from the 0x241000E0, 0x00000B22 and 0x7006E463 the console's boot leaves (the "
        "FAIL rows); the other rows that differ show boot values of Index, Random, EntryLo, "
        "Count, EntryHi and the rest, which the console leaves as they happen to be",
        {17, 16, 291, 143}}},
      // Exceptions.
      {"ExceptionCompareDisabled",
       {Want::Known,
        "count values differ (second column): count advances 2 per instruction and is "
        "charged at branches, the console's count follows its cycles; every case PASSes",
        {240, 16, 303, 87}, 0, 114}},
      {"ExceptionCompareRegisters",
       {Want::Known,
        "the compare interrupt is taken at a branch (EPC 0x800012AC, the console 0x800012BC) "
        "because interrupts are checked where the count is charged; and the boot Status "
        "(see the Syscall ROMs) FAILs",
        rows(64, 103), 0, 50}},
      {"ExceptionSyscall", {Want::Known, kBootStatus, rows(96, 103)}},
      {"ExceptionSyscallDelay", {Want::Known, kBootStatus, rows(96, 103)}},
      {"ExceptionSyscallDelay2", {Want::Known, kBootStatus, rows(96, 133)}},
      {"ExceptionSyscallWhileInException",
       {Want::Known,
        "a SYSCALL taken with EXL already set writes EPC again (EPC 0x8000019C during the "
        "handler, the console keeps 0x80001218), as exceptions are entered; plus the boot "
        "Status",
        rows(64, 103)}},
      {"ExceptionTLBReadMiss", {Want::Known, kBootStatus, rows(80, 181)}},
      {"ExceptionTLBReadMissDelay", {Want::Known, kBootStatus, rows(80, 181)}},
      {"ExceptionTLBReadMissNested", {Want::Known, kBootStatus, rows(80, 181)}},
      {"ExceptionTLBReadMissNestedDelay",
       {Want::Known,
        "a TLB miss with EXL set (the load at 0x80000088 in the refill handler) sets BD "
        "from the current delay-slot state, so Cause reads 0x00000008 where the console "
        "keeps the BD bit of the first miss (0x80000008); plus the boot Status",
        rows(80, 181)}},
      {"ExceptionTLBWriteMiss", {Want::Known, kBootStatus, rows(80, 181)}},
      {"ExceptionTLBWriteMissDelay", {Want::Known, kBootStatus, rows(80, 181)}},
      {"ExceptionTEQ", {Want::Known, kBootStatus, rows(96, 103)}},
      {"ExceptionTEQDelay", {Want::Known, kBootStatus, rows(96, 103)}},
      {"ExceptionUnaligned", {Want::Known, kUnaligned, rows(32, 135)}},
      {"ExceptionUnalignedDelay", {Want::Known, kUnaligned, rows(32, 135)}},
      {"ExceptionVIIntrDisabled", {Want::Match, "", kWhole, 0, 80}},
      // PI DMA alignment.
      {"DMAAlignment-PI-ROM-FROM", {Want::Known, kPiDma, kWhole}},
      {"DMAAlignment-PI-ROM-FROM_large_2", {Want::Known, kPiDma, rows(176, 199)}},
      {"DMAAlignment-PI-ROM-FROM_large_4", {Want::Known, kPiDma, rows(176, 199)}},
      {"DMAAlignment-PI-ROM-FROM_large_6", {Want::Known, kPiDma, rows(176, 199)}},
      // RDRAM.
      {"RDRAMTest",
       {Want::Known,
        "unmapped addresses read 0, so the ROM's search for the end of RDRAM (store 0, read "
        "it back) runs on to 0xA3F00000 instead of stopping at 8 MB, and the RDRAM "
        "registers read 0 rather than the device's values",
        kWhole, 0, 40}},
      // Pictures.
      {"HelloWorldCPU16BPP320X240", {Want::Displaced, kOtherBuild, kWhole, 0}},
      {"HelloWorldCPU32BPP320X240", {Want::Displaced, kOtherBuild, kWhole, 0}},
      {"HelloWorldRDP16BPP320X240",
       {Want::NeedsPlugin, kRdp, kWhole}},
      {"HelloWorldRDP32BPP320X240",
       {Want::NeedsPlugin, kRdp, kWhole}},
      {"FrameBufferCPU16BPP320X240",
       {Want::RomImage, kSourceArt, kWhole}},
      {"FrameBufferDMA16BPP320X240",
       {Want::RomImage, kSourceArt, kWhole}},
      {"InterruptVI",
       {Want::Picture, "the counter of 60-VI periods moves; the rest matches the reference",
        {192, 40, 263, 47}}},
      {"Initialize",
       {Want::NoPicture,
        "the ROM only acknowledges the PIF and loops (j 0x8000100c); it never programs the "
        "VI, so there is no picture to show",
        kWhole}},
  };
  return table;
}

// ---- ROM discovery -------------------------------------------------------------

struct Folder {
  const char* path;  // below the third-party ROM directory
  Want default_want;
  uint32_t vis;      // VIs to run at most
};

// Each path is searched recursively, so listing a folder together with one of its own subfolders
// would run the same ROMs twice. `default_want` applies only to ROMs without a table entry;
// Initialize, for one, is listed here as Picture but its entry makes it NoPicture.
const Folder kFolders[] = {
    {"krom/CPUTest/CPU", Want::Match, 34},
    {"krom/CPUTest/CP0", Want::Match, 34},
    {"krom/CPUTest/Exceptions", Want::Match, 34},
    {"krom/CPUTest/DMAAlignment-PI-cart", Want::Match, 34},
    {"krom/RDRAMTest", Want::Match, 34},
    {"krom/HelloWorld", Want::Match, 30},
    {"krom/FrameBuffer", Want::Match, 34},
    {"krom/SetScreen", Want::Picture, 30},
    {"krom/Initialize", Want::Picture, 30},
    {"krom/Interrupt", Want::Picture, 30},
};

struct RomCase {
  std::string name;   // ROM file stem
  std::string path;
  // May be empty. Only Known, Picture and NoPicture can run that way; the other kinds fail at the
  // start of the test when no PNG is found.
  std::vector<std::string> references;  // PNGs named after the ROM
  Expectation expect;
};

bool is_rom(const fs::path& p) {
  std::string ext = p.extension().string();
  // The cast to unsigned char matters because std::tolower is undefined for negative values, which
  // a plain char can hold for non-ASCII bytes.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".n64" || ext == ".z64" || ext == ".v64" || ext == ".rom";
}

// The PNGs beside a ROM that carry its name: "<stem>.png" or "<stem> - <state>.png".
std::vector<std::string> references_of(const fs::path& rom) {
  std::vector<std::string> refs;
  const std::string stem = rom.stem().string();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(rom.parent_path(), ec)) {
    const fs::path& p = e.path();
    if (p.extension() != ".png") continue;
    const std::string s = p.stem().string();
    // rfind with position 0 is a starts-with test. The " - " separator keeps neighbours apart:
    // CPUDIV accepts "CPUDIV.png" and "CPUDIV - x.png", but not "CPUDIVU.png", which merely begins
    // with the same letters.
    if (s == stem || s.rfind(stem + " - ", 0) == 0) refs.push_back(p.string());
  }
  // Directory order is unspecified. Sorting fixes which file becomes refs[0], and that one sets
  // the compared height and serves as the reference for the Picture and plain Displaced
  // comparisons.
  std::sort(refs.begin(), refs.end());
  return refs;
}

// Turns the folder list into one flat list of cases with their expectations resolved, so the test
// body needs neither kFolders nor the lookup rules. Without the ROM collection the list is empty,
// which the tests take as the signal to skip.
std::vector<RomCase> discover() {
  std::vector<RomCase> cases;
  if (!thirdparty::roms_present()) return cases;
  for (const Folder& f : kFolders) {
    std::error_code ec;
    std::vector<fs::path> roms;
    // A folder that is absent or unreadable sets `ec` and ends the loop without throwing, so it
    // simply contributes no cases. EveryEntryNamesAFoundRom notices such a gap only for ROMs that
    // have a table entry.
    for (auto it = fs::recursive_directory_iterator(fs::path(thirdparty::roms_root()) / f.path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file() && is_rom(it->path())) roms.push_back(it->path());
    // Keeps the case indices the same from run to run, since a test's parameter is a position in
    // the resulting list.
    std::sort(roms.begin(), roms.end());
    for (const fs::path& p : roms) {
      RomCase c{p.stem().string(), p.string(), references_of(p), {}};
      const auto found = expectations().find(c.name);
      if (found != expectations().end()) {
        c.expect = found->second;
      } else {
        // Only `want` comes from the folder. The rest keeps its defaults: an empty reason, the
        // whole screen as region and vis 0, which the next step fills in.
        c.expect.want = f.default_want;
      }
      // ExceptionVIIntrDisabled keeps its own 80 VIs, while CPUDIV has 0 in the table and gets the
      // 34 of its folder.
      if (c.expect.vis == 0) c.expect.vis = f.vis;
      cases.push_back(std::move(c));
    }
  }
  return cases;
}

// The disk is scanned once, on the first call. Test parameters are indices into this vector, so it
// must not change between registration and the run.
const std::vector<RomCase>& all_cases() {
  static const std::vector<RomCase> cases = discover();
  return cases;
}

// GoogleTest names allow letters, digits and underscores.
std::string test_name(const std::string& stem) {
  // "DMAAlignment-PI-ROM-FROM_large_2" becomes "DMAAlignment_PI_ROM_FROM_large_2". GoogleTest also
  // needs names to be unique within a suite, so two stems that differ only in punctuation would
  // collide.
  std::string s = stem;
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

// ---- Screen helpers --------------------------------------------------------------

struct Difference {
  uint64_t pixels = 0;
  uint64_t outside = 0;  // differing pixels outside the allowed region
  // The box of differing pixels starts inside out (minimum at the top of the range, maximum at 0)
  // so that the first difference sets all four sides. It has no meaning while `pixels` is 0, which
  // is why describe() returns before reading it.
  uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;

  std::string describe() const {
    if (pixels == 0) return "0 pixels differ";
    char s[160];
    std::snprintf(s, sizeof s, "%llu pixels differ, within x %u..%u, y %u..%u",
                  static_cast<unsigned long long>(pixels), x0, x1, y0, y1);
    return s;
  }
};

// Compares `a` with `ref`; rows of `a` from `from_row` on are compared with
// the reference row `shift` lines lower. Pixels inside `ignore` do not count.
Difference compare(const screen::Image& a, const screen::Image& ref, const Region& allowed,
                   uint32_t from_row = 0, uint32_t shift = 0, const Region* ignore = nullptr) {
  Difference d;
  // Images of different size cannot be paired pixel by pixel. The whole count also goes into
  // `outside`, so no allowed region, not even kWhole, can excuse a wrong size, and the box is set
  // to cover the larger of the two in each direction.
  if (a.width != ref.width || a.height != ref.height) {
    d.pixels = d.outside = screen::count_differing_pixels(a, ref);
    d.x0 = d.y0 = 0;
    d.x1 = std::max(a.width, ref.width) - 1;
    d.y1 = std::max(a.height, ref.height) - 1;
    return d;
  }
  for (uint32_t y = 0; y < a.height; ++y) {
    // For CPUSB, with from_row 40 and shift 1, screen row 39 is compared with reference row 39 and
    // screen row 40 with reference row 41. With from_row 0 every row is moved.
    const uint32_t ry = y >= from_row ? y + shift : y;
    for (uint32_t x = 0; x < a.width; ++x) {
      // The position tested is that of the emulated screen, before any shift, and the same holds
      // for `allowed` below.
      if (ignore && ignore->contains(x, y)) continue;
      const uint8_t* p = a.pixel(x, y);
      static const uint8_t kBlack[3] = {0, 0, 0};
      // With a shift, the last screen row points past the end of the reference: in a 240-line
      // image row 239 would need row 240. Black stands in for it, so that row has to be black to
      // count as equal.
      const uint8_t* q = ry < ref.height ? ref.pixel(x, ry) : kBlack;
      if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) continue;
      ++d.pixels;
      // Pixels in the allowed region still count in `pixels`. The caller needs both numbers: one
      // shows that a known difference is still there, the other that it has not spread.
      if (!allowed.contains(x, y)) ++d.outside;
      d.x0 = std::min(d.x0, x);
      d.y0 = std::min(d.y0, y);
      d.x1 = std::max(d.x1, x);
      d.y1 = std::max(d.y1, y);
    }
  }
  return d;
}

// Reports problems as text instead of failing, so the call can be streamed straight into an
// assertion message. GoogleTest evaluates that message only when the assertion fails, so the PNG
// is then written only for failures.
std::string save_screen(const std::string& name, const std::optional<screen::Image>& img) {
  if (!img) return "(no screen to write)";
  const std::string path = thirdparty::screens_dir() + "/" + name + ".png";
  std::string error;
  if (!screen::write_png(path, *img, &error)) return "(could not write " + path + ": " + error + ")";
  return "emulated screen written to " + path;
}

const char* label(Want w) {
  switch (w) {
    case Want::Known: return "KNOWN DIFFERENCE";
    case Want::Pending: return "PENDING_FIX";
    case Want::NeedsPlugin: return "NEEDS PLUG-IN";
    default: return "NOTE";
  }
}

// ---- The suite -------------------------------------------------------------------

class KromScreen : public ::testing::TestWithParam<size_t> {};

// Runs one ROM in stages: load the references, run the emulator, then judge the final screen by
// the kind of expectation. Picture and NoPicture return early, as does a known difference without
// a reference, so the switch at the end can rely on having both a screen and at least one
// reference.
TEST_P(KromScreen, Screen) {
  if (all_cases().empty())
    GTEST_SKIP() << thirdparty::roms_missing_message();
  // Reading the list is valid only after the empty check above, because case_indices() hands out
  // index 0 even when there are no cases.
  const RomCase& c = all_cases()[GetParam()];
  const Expectation& e = c.expect;

  std::vector<screen::Image> refs;
  for (const std::string& r : c.references) {
    std::string error;
    auto img = screen::read_png(r, &error);
    ASSERT_TRUE(img) << "reference " << r << ": " << error;
    refs.push_back(std::move(*img));
  }
  const bool compares = e.want != Want::Picture && e.want != Want::NoPicture;
  // Known is exempt because CPUTIMINGNTSC has no PNG; such a case is judged further down by its
  // red marks.
  if (compares && e.want != Want::Known) {
    ASSERT_FALSE(refs.empty()) << "no reference PNG beside " << c.path;
  }
  // The first reference decides how many rows are taken from the screen for all comparisons. Zero
  // means there is no reference, and the number of rows the VI displays is used instead.
  const uint32_t height = refs.empty() ? 0 : refs[0].height;

  // A ROM that must match stops at the first VI whose screen equals the
  // reference: the ROMs draw their cases once and then wait.
  thirdparty::RunSetup setup;
  // Only Match may stop early. A difference that is meant to stay has to be judged after the full
  // run, and the picture checks below require the full number of VIs. If no VI matches, the run
  // goes on to its limit and the final screen is compared in detail. The lambda holds `refs` and
  // `height` by reference, so both must outlive the run.
  if (e.want == Want::Match)
    setup.on_vi = [&](uint32_t) {
      const auto now = thirdparty::vi_now().shown(height);
      if (!now) return false;
      for (const screen::Image& r : refs)
        if (screen::count_differing_pixels(*now, r) == 0) return true;
      return false;
    };
  const ThirdPartyRun run = thirdparty::run_third_party(c.path, {.vis = e.vis}, setup);
  ASSERT_TRUE(run.error.empty()) << run.error;
  const std::string where = run.describe() + (run.output.empty() ? "" : "; output: " + run.output);

  if (e.want == Want::Picture || e.want == Want::NoPicture) {
    EXPECT_FALSE(run.emulation_stopped) << "the run stopped itself: " << where;
    // Nothing ends these runs early by request, so fewer VIs than asked for means that the ROM or
    // the emulation stalled.
    EXPECT_GE(run.vis, e.vis) << "VIs stopped coming: " << where;
    // At least one row is requested even when the VI displays none, so that the call to shown()
    // decides whether there is a picture.
    const uint32_t rows = height ? height : std::max(run.displayed_rows(), 1u);
    const auto shown = run.shown(rows);
    if (e.want == Want::NoPicture) {
      EXPECT_FALSE(shown) << "the VI shows a picture: " << where;
      std::printf("[ NOTE     ] %s: %s\n", c.name.c_str(), e.reason);
      return;
    }
    ASSERT_TRUE(shown) << "the VI shows nothing: " << where;
    // Without a reference, this is the only check on what a Picture ROM draws: more than one
    // colour has to be visible.
    EXPECT_FALSE(thirdparty::uniform(*shown))
        << "the picture is one colour; " << save_screen(c.name, shown) << "; " << where;
    // The comparison needs a region that is narrower than the screen, because for Picture the
    // region is masked out and a whole one would leave nothing to compare. SetScreen ROMs without
    // an entry therefore skip it.
    if (!refs.empty() && !e.region.whole()) {
      // The region is passed as `ignore`, not as `allowed`: the counter may or may not match, but
      // one differing pixel elsewhere fails the test.
      const Difference d = compare(*shown, refs[0], kWhole, 0, 0, &e.region);
      EXPECT_EQ(d.pixels, 0u) << "outside the moving part: " << d.describe() << "; "
                              << save_screen(c.name, shown) << "; " << where;
      std::printf("[ NOTE     ] %s: %s\n", c.name.c_str(), e.reason);
    }
    return;
  }

  const auto shown = run.shown(height ? height : std::max(run.displayed_rows(), 1u));
  if (refs.empty()) {
    // A known difference without a reference: the screen must still show
    // FAIL marks (red boxes) where the ROM draws its verdicts.
    ASSERT_TRUE(shown) << "the VI shows nothing: " << where;
    // Counts pure red (255, 0, 0) pixels in the right half from row 20 down; on a 640-pixel-wide
    // screen that is x 320 to 639. If the count falls to zero, the table entry is out of date and
    // the test fails.
    uint64_t fail_marks = 0;
    for (uint32_t y = 20; y < shown->height; ++y)
      for (uint32_t x = shown->width / 2; x < shown->width; ++x) {
        const uint8_t* p = shown->pixel(x, y);
        fail_marks += p[0] == 255 && p[1] == 0 && p[2] == 0;
      }
    EXPECT_GT(fail_marks, 0u) << "no FAIL is drawn any more: the known difference is gone; "
                              << save_screen(c.name, shown);
    std::printf("[ %-8s ] %s: %s\n", label(e.want), c.name.c_str(), e.reason);
    return;
  }
  ASSERT_TRUE(shown) << "the VI shows nothing: " << where;

  // The closest reference (a ROM may have one per state of its screen).
  Difference best;
  // Starts at the maximum so that any real comparison replaces it. `refs` is not empty here, so
  // the value never reaches the checks.
  best.pixels = UINT64_MAX;
  for (const screen::Image& r : refs) {
    const Difference d = e.want == Want::Displaced ? compare(*shown, r, kWhole, e.from_row, 1)
                                                   : compare(*shown, r, e.region);
    // Fewest differing pixels wins. On a tie, the reference with fewer differences outside the
    // region is preferred, so a screen is not failed because of the order of its reference files.
    if (d.pixels < best.pixels || (d.pixels == best.pixels && d.outside < best.outside)) best = d;
  }

  switch (e.want) {
    case Want::Match:
      EXPECT_EQ(best.pixels, 0u) << best.describe() << "; " << save_screen(c.name, shown) << "; "
                                 << where;
      break;
    case Want::Displaced: {
      // Only for the printed note: it shows how far the screen is from the PNG without the row
      // shift, and does not affect the result.
      const Difference plain = compare(*shown, refs[0], kWhole);
      EXPECT_EQ(best.pixels, 0u) << "with rows from " << e.from_row << " moved one line: "
                                 << best.describe() << "; " << save_screen(c.name, shown)
                                 << "; " << where;
      std::printf("[ NOTE     ] %s: compared as captured: %s; %s\n", c.name.c_str(),
                  plain.describe().c_str(), e.reason);
      break;
    }
    case Want::RomImage: {
      // A negative result means that the framebuffer was not found in the ROM. Here `best` is only
      // printed, so differences from the PNG cannot fail the test.
      const long at = thirdparty::framebuffer_offset_in_rom(run, height);
      EXPECT_GE(at, 0) << "the framebuffer is not the image the ROM carries; "
                       << save_screen(c.name, shown) << "; " << where;
      std::printf("[ NOTE     ] %s: compared with the PNG: %s; the framebuffer equals the "
                  "image at ROM offset 0x%lx; %s\n",
                  c.name.c_str(), best.describe().c_str(), at, e.reason);
      break;
    }
    case Want::Known:
    case Want::Pending:
    case Want::NeedsPlugin:
      // Fails when the screen becomes equal to a reference, so a change that removes a difference
      // has to update the table entry in the same step.
      EXPECT_GT(best.pixels, 0u) << c.name << " now matches its reference: the difference ("
                                 << e.reason << ") is gone; make it an ordinary match";
      EXPECT_EQ(best.outside, 0u) << "differences outside the expected region: "
                                  << best.describe() << "; " << save_screen(c.name, shown)
                                  << "; " << where;
      // A known difference passes both checks, so no failure message would write its screen. This
      // call stores it anyway, for comparison by eye with the reference.
      if (best.pixels) save_screen(c.name, shown);
      std::printf("[ %-8s ] %s: %s; %s\n", label(e.want), c.name.c_str(),
                  best.describe().c_str(), e.reason);
      break;
    default:
      break;
  }
}

std::vector<size_t> case_indices() {
  // At least one index is produced, so that without ROMs one test still exists, runs and reports
  // the skip with its message.
  std::vector<size_t> v(std::max<size_t>(all_cases().size(), 1));
  for (size_t i = 0; i < v.size(); ++i) v[i] = i;
  return v;
}

INSTANTIATE_TEST_SUITE_P(ThirdParty, KromScreen, ::testing::ValuesIn(case_indices()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           // Without ROMs, index 0 has no case behind it, so the name must not be
                           // looked up in the list.
                           return all_cases().empty() ? std::string("TestRomsAbsent")
                                                      : test_name(all_cases()[info.param].name);
                         });

// Every expectation names a ROM that exists, so a renamed or mistyped entry
// cannot silently fall back to the default.
TEST(KromScreenTable, EveryEntryNamesAFoundRom) {
  // Without the ROM collection every entry would look mistyped, so the check is skipped rather
  // than failed.
  if (all_cases().empty()) GTEST_SKIP() << thirdparty::roms_missing_message();
  for (const auto& [name, expectation] : expectations()) {
    const bool found = std::any_of(all_cases().begin(), all_cases().end(),
                                   [&](const RomCase& c) { return c.name == name; });
    EXPECT_TRUE(found) << name << " is listed but no such ROM was found";
  }
}

}  // namespace
