// Tarvane's video plug-in: it draws RDP command lists into RDRAM and at
// every vertical interrupt scans out the framebuffer the VI registers
// describe and presents it to the host. Display lists (high-level tasks)
// complete without drawing.
//
// Settings, in the [Video] section of tarvane-video.ini beside the plug-in
// (or the file named by TARVANE_VIDEO_CONFIG): "VI Filters" 1 (the default)
// applies the VI's anti-alias, divot, dither and gamma filters where the VI
// registers ask for them, 0 shows the framebuffer as it is; "Rasteriser
// Threads" 0 (the default) uses every core, N uses N threads. Neither
// changes what lands in RDRAM.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "plugin_info.h"
#include "plugin_settings_file.h"
#include "platform/png_write.h"
#include "plugins/plugin_api.h"
#include "rdp.h"
#include "scan_out.h"

namespace {

GfxInfo g_info;
bool g_have_info = false;
std::mutex g_mutex;  // the last picture: read by the window thread too
Picture g_picture;

constexpr int kDefaultWidth = 320, kDefaultHeight = 240;

bool g_filters = true;
uint32_t g_frame = 0;  // pictures scanned out, for the gamma dither

void read_settings() {
  const IniFile ini = plugin_files::load_settings("TARVANE_VIDEO_CONFIG", "tarvane-video.ini");
  g_filters = ini.get_int("Video", "VI Filters", 1) != 0;
  const int threads = ini.get_int("Video", "Rasteriser Threads", 0);
  rdp::rdp_set_threads(threads >= 0 && threads <= 256 ? threads : 0);
}

const HostVideo* host() {
  const auto* h = static_cast<const HostVideo*>(g_info.main_window);
  if (!h || h->size < sizeof(HostVideo) || h->version < 1 || !h->present) return nullptr;
  return h;
}

ViRegisters read_vi() {
  ViRegisters vi{};
  auto get = [](const uint32_t* p) { return p ? *p : 0u; };
  vi.status = get(g_info.vi_status);
  vi.origin = get(g_info.vi_origin);
  vi.width = get(g_info.vi_width);
  vi.v_sync = get(g_info.vi_v_sync);
  vi.h_start = get(g_info.vi_h_start);
  vi.v_start = get(g_info.vi_v_start);
  vi.x_scale = get(g_info.vi_x_scale);
  vi.y_scale = get(g_info.vi_y_scale);
  return vi;
}

// A file name part from the ROM's internal name: letters, digits, '-' and
// '_' kept, other characters as '_', so the name cannot leave the directory.
std::string screenshot_stem() {
  std::string stem;
  if (g_info.rom) {
    for (uint32_t a = 0x20; a < 0x34; ++a) {
      const unsigned char c = g_info.rom[a ^ 3];
      if (c == 0) break;
      const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
      stem.push_back(keep ? char(c) : '_');
    }
  }
  while (!stem.empty() && stem.back() == '_') stem.pop_back();
  while (!stem.empty() && stem.front() == '_') stem.erase(stem.begin());
  return stem.empty() ? std::string("screenshot") : stem;
}

}  // namespace

extern "C" {

void GetDllInfo(PluginInfo* info) { describe_plugin(info, PLUGIN_TYPE_GFX, "Tarvane Video"); }

int32_t InitiateGFX(GfxInfo info) {
  g_info = info;
  g_have_info = true;
  read_settings();
  rdp::rdp_attach(info);
  return 1;
}

void RomOpen(void) {
  rdp::rdp_reset();
  std::lock_guard<std::mutex> lock(g_mutex);
  g_picture = Picture{};
}

void RomClosed(void) {}
void CloseDLL(void) {}

void UpdateScreen(void) {
  if (!g_have_info) return;
  Picture next;
  ScanOutOptions options;
  options.filters = g_filters;
  options.coverage_bits = rdp::rdp_shown_hidden_bits;
  options.frame = g_frame++;
  if (!scan_out(g_info.rdram, read_vi(), next, options)) {
    // The VI shows black: keep the size of the last picture.
    std::lock_guard<std::mutex> lock(g_mutex);
    black_picture(g_picture.width ? g_picture.width : kDefaultWidth,
                  g_picture.height ? g_picture.height : kDefaultHeight, next);
  }
  if (const HostVideo* h = host())
    h->present(h->context, next.rgba.data(), next.width, next.height, next.width * 4);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_picture = std::move(next);
}

void ProcessDList(void) {}

void ProcessRDPList(void) {
  if (g_have_info) rdp::rdp_process_list();
}

void ReadScreen(void** image, int32_t* width, int32_t* height) {
  *image = nullptr;
  *width = 0;
  *height = 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_picture.width <= 0 || g_picture.height <= 0) return;
  const size_t w = size_t(g_picture.width), h = size_t(g_picture.height);
  auto* out = static_cast<uint8_t*>(std::malloc(w * h * 3));
  if (!out) return;
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* src = g_picture.rgba.data() + (h - 1 - y) * w * 4;
    uint8_t* dst = out + y * w * 3;
    for (size_t x = 0; x < w; ++x) {
      dst[x * 3] = src[x * 4 + 2];
      dst[x * 3 + 1] = src[x * 4 + 1];
      dst[x * 3 + 2] = src[x * 4];
    }
  }
  *image = out;
  *width = int32_t(w);
  *height = int32_t(h);
}

// Writes the last picture as "<internal name>-NNNN.png" in the directory,
// taking the first number not in use; an existing file is never replaced.
void CaptureScreen(const char* directory) {
  Picture picture;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    picture = g_picture;
  }
  if (picture.width <= 0) {
    std::fprintf(stderr, "Tarvane Video: no picture to capture yet\n");
    return;
  }
  std::string dir(directory && *directory ? directory : ".");
  if (dir.back() != '/') dir += '/';
  const std::string stem = screenshot_stem();
  for (int n = 0; n < 10000; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", n);
    const std::string path = dir + stem + "-" + number + ".png";
    std::FILE* f = std::fopen(path.c_str(), "wbx");
    if (!f) {
      if (errno == EEXIST) continue;
      std::fprintf(stderr, "Tarvane Video: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
      return;
    }
    std::string error;
    const bool ok = encode_png_rgb(f, picture.rgba.data(), uint32_t(picture.width),
                                   uint32_t(picture.height), 4, error);
    if (std::fclose(f) != 0 && ok) error = "write error";
    if (!ok || !error.empty()) {
      std::remove(path.c_str());
      std::fprintf(stderr, "Tarvane Video: cannot write %s: %s\n", path.c_str(), error.c_str());
      return;
    }
    std::printf("Screenshot saved: %s\n", path.c_str());
    std::fflush(stdout);
    return;
  }
  std::fprintf(stderr, "Tarvane Video: no free screenshot name in %s\n", dir.c_str());
}

}  // extern "C"
