// Tarvane's input plug-in. Two modes, chosen at every initiation:
//  - scripted, when the environment variable TARVANE_INPUT_SCRIPT names a
//    file (see input_script.h): controllers 1 to N (N = most words on a
//    line) are plugged in and read the script's words. The VI of a read is
//    the host's VI counter (HostVideo.vi_count) minus its value at RomOpen;
//    a host without the counter gets the number of controller 1 reads since
//    RomOpen instead. Either way the words depend only on the emulation,
//    never on host timing. A script that cannot be read or parsed is
//    reported on standard error and every controller then reads 0;
//  - keyboard: controller 1 from the key messages the host passes on, with
//    the default map below (virtual key codes).
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "input_script.h"
#include "plugin_info.h"
#include "plugins/plugin_api.h"

namespace {

struct KeyBinding {
  uint8_t key;     // virtual key code
  uint32_t bits;   // button bits, or 0 for a stick direction
  int8_t stick_x;
  int8_t stick_y;
};

constexpr int8_t kStick = 80;  // full deflection of the console's stick

// Default map: stick on the arrow keys, A = X, B = C, Z = Z, Start = Enter,
// L = A, R = S, C buttons on I J K L, D-pad on T F G H.
constexpr KeyBinding kKeyMap[] = {
    {0x25, 0, -kStick, 0},   // left arrow
    {0x27, 0, kStick, 0},    // right arrow
    {0x26, 0, 0, kStick},    // up arrow
    {0x28, 0, 0, -kStick},   // down arrow
    {'X', BUTTON_A, 0, 0},
    {'C', BUTTON_B, 0, 0},
    {'Z', BUTTON_Z, 0, 0},
    {0x0D, BUTTON_START, 0, 0},
    {'A', BUTTON_L, 0, 0},
    {'S', BUTTON_R, 0, 0},
    {'I', BUTTON_C_UP, 0, 0},
    {'K', BUTTON_C_DOWN, 0, 0},
    {'J', BUTTON_C_LEFT, 0, 0},
    {'L', BUTTON_C_RIGHT, 0, 0},
    {'T', BUTTON_D_UP, 0, 0},
    {'G', BUTTON_D_DOWN, 0, 0},
    {'F', BUTTON_D_LEFT, 0, 0},
    {'H', BUTTON_D_RIGHT, 0, 0},
};

// Key state: written by the window thread, read by the emulation thread.
std::array<std::atomic<bool>, 256> g_keys{};

ControlInfo g_info{};
bool g_scripted = false;
InputScript g_script;
uint32_t g_vi_base = 0;
uint32_t g_polls = 0;

const uint32_t* host_vi_counter() {
  const auto* h = static_cast<const HostVideo*>(g_info.main_window);
  if (!h || h->size < sizeof(HostVideo) || h->version < 1) return nullptr;
  return h->vi_count;
}

uint32_t keyboard_word() {
  uint32_t bits = 0;
  int x = 0, y = 0;
  for (const KeyBinding& b : kKeyMap) {
    if (!g_keys[b.key].load(std::memory_order_relaxed)) continue;
    bits |= b.bits;
    x += b.stick_x;
    y += b.stick_y;
  }
  // Opposite directions cancel.
  return bits | uint32_t(uint8_t(int8_t(x))) << BUTTON_STICK_X_SHIFT |
         uint32_t(uint8_t(int8_t(y))) << BUTTON_STICK_Y_SHIFT;
}

void set_key(uintptr_t wparam, bool down) {
  if (wparam < g_keys.size()) g_keys[wparam].store(down, std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void GetDllInfo(PluginInfo* info) { describe_plugin(info, PLUGIN_TYPE_INPUT, "Tarvane Input"); }

void InitiateControllers(ControlInfo info) {
  g_info = info;
  g_script = InputScript{};
  const char* path = std::getenv("TARVANE_INPUT_SCRIPT");
  g_scripted = path && *path;
  int present = 1;
  if (g_scripted) {
    std::string error;
    if (!load_input_script(path, g_script, error)) {
      std::fprintf(stderr, "Tarvane Input: input script %s; all controllers read 0\n", error.c_str());
      g_script = InputScript{};
    }
    present = g_script.controllers > 1 ? g_script.controllers : 1;
  }
  if (!info.controllers) return;
  for (int i = 0; i < 4; ++i) {
    info.controllers[i].present = i < present;
    info.controllers[i].raw_data = 0;
    // A controller pak in every plugged-in controller, as most players have
    // (the host keeps its contents in the ROM's .mpk file).
    info.controllers[i].pak = i < present ? PAK_MEMPAK : PAK_NONE;
  }
}

void RomOpen(void) {
  const uint32_t* vi = host_vi_counter();
  g_vi_base = vi ? *vi : 0;
  g_polls = 0;
}

void RomClosed(void) {}
void CloseDLL(void) {}

void GetKeys(int32_t controller, uint32_t* buttons) {
  if (!buttons) return;
  *buttons = 0;
  if (controller < 0 || controller > 3) return;
  if (g_scripted) {
    const uint32_t* vi = host_vi_counter();
    const uint32_t now = vi ? *vi - g_vi_base : g_polls;
    if (!vi && controller == 0) ++g_polls;
    *buttons = g_script.at(now)[size_t(controller)];
    return;
  }
  if (controller == 0) *buttons = keyboard_word();
}

void WM_KeyDown(uintptr_t wparam, intptr_t) { set_key(wparam, true); }
void WM_KeyUp(uintptr_t wparam, intptr_t) { set_key(wparam, false); }

}  // extern "C"
