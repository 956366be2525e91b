/*
 * Boots a ROM on the suite's core, runs it until a VI count, a test's hook, the instruction cap or
 * the emulation itself ends it, then copies the VI registers into a record from which the picture
 * is derived. The VI callback takes no arguments, so the count, the limit and the hook pass
 * through file-level globals that run_third_party sets before each start; runs therefore cannot
 * overlap. The picture functions read RDRAM as it is when they are called, so use them before
 * another run changes it.
 */
#include "thirdparty_run.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/emu/boot_state.h"
#include "core/emu/run_state.h"
#include "core/events/events.h"
#include "core/r4300/state.h"
#include "memory/cart/save_files.h"
#include "memory/memory.h"
#include "memory/vi/registers.h"
#include "paths.h"
#include "plugins/plugin_host.h"
#include "settings/settings.h"
#include "rom/rom_database.h"
#include "rom/rom_image.h"
#include "rom_runner.h"

namespace thirdparty {
namespace {

// The VI hook's state: it counts, calls the test's hook and asks the core
// to stop when the wanted number is reached.
uint32_t g_vis = 0;
uint32_t g_wanted = 0;
bool g_stopped_by_harness = false;
const std::function<bool(uint32_t)>* g_on_vi = nullptr;

void count_vi() {
  ++g_vis;
  // The hook runs before the limit is tested, so it also sees the last VI. When a stop is already
  // pending the flag stays false, which lets run_third_party tell a stop the emulation asked for
  // from one made here.
  const bool done = g_on_vi && *g_on_vi && (*g_on_vi)(g_vis);
  if ((done || g_vis >= g_wanted) && !stop_requested()) {
    g_stopped_by_harness = true;
    request_stop();
  }
}

// Before every run: no questions about unknown dumps, saves in a directory
// of our own, no ROM database unless the test provides one, and no
// controllers (the plug-in host would reset them when binding).
void prepare_environment() {
  settings.alert_bad_roms = 0;
  settings.alert_hacked_roms = 0;
  save_directory = saves_dir();
  free_rom_database();
  set_rom_database_path(saves_dir() + "/no-database.ini");
  for (ControllerRecord& c : controllers) c = {0, 0, PAK_NONE};
}

// Standard output goes to a temporary file while a ROM runs, so the
// emulation's messages can be read back for the report.
class OutputCapture {
 public:
  OutputCapture() {
    // Flushed first so that text already buffered goes to the real output and not into the capture
    // file.
    std::fflush(stdout);
    file_ = std::tmpfile();
    saved_ = dup(STDOUT_FILENO);
    if (file_ && saved_ >= 0) dup2(fileno(file_), STDOUT_FILENO);
  }
  ~OutputCapture() { finish(); }
  std::string finish() {
    std::string text;
    // A second call returns empty here, because the first set saved_ to -1; the destructor can
    // thus follow an explicit finish().
    if (saved_ < 0) return text;
    // Buffered messages must reach the file before standard output is switched back. The
    // duplicated descriptor shares its file position, which the writes left at the end, hence the
    // rewind before reading.
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
    if (!file_) return text;
    std::rewind(file_);
    char buf[4096];
    const size_t n = std::fread(buf, 1, sizeof buf, file_);
    text.assign(buf, n);
    std::fclose(file_);
    file_ = nullptr;
    return text;
  }

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

std::optional<screen::Image> screen_from(uint32_t status, uint32_t origin, uint32_t width,
                                         uint32_t height) {
  return screen::vi_framebuffer_to_rgb(rdram, kRdramSize, status, origin, width, height);
}

}  // namespace

std::string roms_root() { return testpaths::third_party(); }

bool roms_present() {
  std::error_code ec;
  return std::filesystem::is_directory(roms_root(), ec);
}

std::string roms_missing_message() {
  return "third-party test ROMs not found at " + roms_root() +
         " (set the CMake cache variable TARVANE_TESTROMS_DIR)";
}

std::string screens_dir() {
  const std::string dir = testpaths::bin_dir() + "/thirdparty_screens";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

std::string saves_dir() {
  // The initialiser runs once per process, so the directory is emptied on the first call only and
  // later calls keep the saves. The process id keeps parallel test processes apart, and remove_all
  // clears what an earlier process with the same id left.
  static const std::string dir = [] {
    const std::string d =
        testpaths::bin_dir() + "/thirdparty_saves/" + std::to_string(long(getpid()));
    std::error_code ec;
    std::filesystem::remove_all(d, ec);
    std::filesystem::create_directories(d, ec);
    return d;
  }();
  return dir;
}

bool uniform(const screen::Image& image) {
  // Starts at the second pixel and compares each with the first; an empty image never enters the
  // loop, so rgb[0] is not read.
  for (size_t i = 3; i < image.rgb.size(); i += 3)
    if (image.rgb[i] != image.rgb[0] || image.rgb[i + 1] != image.rgb[1] ||
        image.rgb[i + 2] != image.rgb[2])
      return false;
  return true;
}

ThirdPartyRun vi_now() {
  ThirdPartyRun r;
  r.vi_status = vi_register.vi_status;
  r.vi_origin = vi_register.vi_origin;
  r.vi_width = vi_register.vi_width;
  r.vi_v_start = vi_register.vi_v_start;
  r.vi_y_scale = vi_register.vi_y_scale;
  return r;
}

long framebuffer_offset_in_rom(const ThirdPartyRun& run, uint32_t height) {
  // Both areas hold 32-bit words in host order, so a copy made word by word
  // from the image is found by comparing words.
  const uint32_t type = run.vi_status & 3;
  if (type < 2 || !rom) return -1;
  // Only types 2 (two bytes a pixel) and 3 (four bytes) get this far: 320 by 240 at type 2 makes
  // 153600 bytes to look for.
  const uint32_t bytes = (run.vi_width & 0xFFF) * height * (type == 2 ? 2 : 4);
  const uint32_t origin = run.vi_origin & 0xFFFFFC;
  if (bytes == 0 || origin + uint64_t(bytes) > kRdramSize || bytes > rom_size) return -1;
  const uint8_t* fb = reinterpret_cast<const uint8_t*>(rdram) + origin;
  for (uint32_t at = 0; at + bytes <= rom_size; at += 4)
    if (std::memcmp(rom + at, fb, bytes) == 0) return long(at);
  return -1;
}

std::optional<screen::Image> ThirdPartyRun::screen(uint32_t height) const {
  return screen_from(vi_status, vi_origin, vi_width, height);
}

std::optional<screen::Image> ThirdPartyRun::shown(uint32_t height) const {
  const uint32_t rows = displayed_rows();
  // With vi_v_start 0x002501FF and vi_y_scale 0x400 the VI displays 237 rows, so a 480-line
  // capture passes the limit of 474 and is doubled; at scale 0x800 it displays 474 rows and the
  // 480 lines come straight from screen().
  if (rows == 0 || height < 2 * rows) return screen(height);
  std::optional<screen::Image> half = screen(height / 2);
  if (!half) return half;
  screen::Image full(half->width, height);
  // An odd height makes the last y / 2 equal height / 2, one past the rows asked for, so the index
  // is clamped to the last row.
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(full.pixel(0, y), half->pixel(0, std::min(y / 2, half->height - 1)),
                size_t(half->width) * 3);
  return full;
}

uint32_t ThirdPartyRun::displayed_rows() const {
  // Half-lines between the start and end of the video, scaled by the
  // vertical step (2.10 fixed point).
  const uint32_t start = (vi_v_start >> 16) & 0x3FF, end = vi_v_start & 0x3FF;
  if (end <= start) return 0;
  return ((end - start) / 2 * (vi_y_scale & 0xFFF)) >> 10;
}

std::string ThirdPartyRun::describe() const {
  if (!error.empty()) return error;
  char line[256];
  std::snprintf(line, sizeof line,
                "%u VIs, %llu instructions, pc %08x, stop %d%s; VI status %08x origin %08x "
                "width %u v_start %08x y_scale %08x",
                vis, static_cast<unsigned long long>(instructions), pc, int(stop),
                emulation_stopped ? " (stop requested by the emulation)" : "", vi_status,
                vi_origin, vi_width, vi_v_start, vi_y_scale);
  return line;
}

ThirdPartyRun run_third_party(const std::string& path, const RunLimits& limits,
                              const RunSetup& setup) {
  ThirdPartyRun run;
  // Comes before the hooks so that before_load and before_boot can replace these defaults for this
  // run.
  prepare_environment();
  close_rom_image();
  if (setup.before_load) setup.before_load();
  if (load_rom_image(path) != 0 || !rom_header) {
    run.error = "cannot load " + path;
    return run;
  }
  test_machine_init();
  if (setup.before_boot) setup.before_boot();
  load_boot_state(rom_header[0x3E]);

  g_vis = 0;
  g_wanted = limits.vis;
  g_stopped_by_harness = false;
  g_on_vi = &setup.on_vi;
  event_hook_vi = count_vi;
  const CoreKind core = romtest::suite_core();
  if (!test_start(core, 0xA4000040)) {
    event_hook_vi = nullptr;
    run.error = "core " + std::to_string(int(core)) + " cannot be driven";
    return run;
  }
  OutputCapture capture;
  run.stop = test_run({.max_instructions = limits.max_instructions});
  run.output = capture.finish();
  event_hook_vi = nullptr;
  g_on_vi = nullptr;

  run.vis = g_vis;
  run.instructions = test_executed();
  run.pc = core_driver(core)->current_address();
  run.emulation_stopped = run.stop == TestStop::StopRequest && !g_stopped_by_harness;
  const ThirdPartyRun vi = vi_now();
  run.vi_status = vi.vi_status;
  run.vi_origin = vi.vi_origin;
  run.vi_width = vi.vi_width;
  run.vi_v_start = vi.vi_v_start;
  run.vi_y_scale = vi.vi_y_scale;
  return run;
}

}  // namespace thirdparty
