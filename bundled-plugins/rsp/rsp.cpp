// Tarvane's RSP plug-in: runs each task at once by handing it to the
// graphics or audio plug-in (high-level emulation). The device code that
// started the task completes it on schedule (status bits, interrupts).
#include <cstdio>
#include <cstring>

#include "plugin_info.h"
#include "plugins/plugin_api.h"

namespace {

constexpr uint32_t kTaskType = 0xFC0;  // task header word in SP data memory
constexpr uint32_t kGraphicsTask = 1;
constexpr uint32_t kAudioTask = 2;

RspInfo g_info{};

}  // namespace

extern "C" {

void GetDllInfo(PluginInfo* info) { describe_plugin(info, PLUGIN_TYPE_RSP, "Tarvane RSP"); }

void InitiateRSP(RspInfo info, uint32_t*) { g_info = info; }

void RomClosed(void) {}
void CloseDLL(void) {}

uint32_t DoRspCycles(uint32_t cycles) {
  if (!g_info.dmem) return cycles;
  uint32_t type;
  std::memcpy(&type, g_info.dmem + kTaskType, 4);
  if (type == kGraphicsTask) {
    if (g_info.process_dlist) g_info.process_dlist();
  } else if (type == kAudioTask) {
    if (g_info.process_alist) g_info.process_alist();
  }
  return cycles;
}

}  // extern "C"
