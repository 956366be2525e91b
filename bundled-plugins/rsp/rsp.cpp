// Tarvane's RSP plug-in: an interpreter of the RSP's scalar and vector
// units. DoRspCycles runs the program in instruction memory from SP_PC
// until the RSP halts (BREAK, or a halt written through COP0); the device
// code that started the task completes it on schedule.
//
// One setting, "Task Hand-off" in the [RSP] section of tarvane-rsp.ini
// beside the plug-in (or the file named by TARVANE_RSP_CONFIG): 0, the
// default, interprets every task; 1 hands graphics tasks (kind 1 at data
// memory 0xFC0) to the graphics plug-in's ProcessDList and audio tasks
// (kind 2) to the audio plug-in's ProcessAList, for plug-ins that
// emulate the microcode themselves, and interprets the rest.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plugin_info.h"
#include "plugin_settings_file.h"
#include "plugins/plugin_api.h"
#include "rsp_debug.h"
#include "state.h"
#include "su.h"
#include "vu.h"

namespace {

constexpr uint32_t kTaskType = 0xFC0;  // task header word in data memory
constexpr uint32_t kGraphicsTask = 1;
constexpr uint32_t kAudioTask = 2;
// A program that never halts (waiting for the main processor, which does
// not run meanwhile) is left running after this many instructions; the
// next start continues from SP_PC.
constexpr uint64_t kRunBudget = 16u << 20;

bool g_hand_off = false;
bool g_reported_budget = false;

void read_settings() {
  const IniFile ini = plugin_files::load_settings("TARVANE_RSP_CONFIG", "tarvane-rsp.ini");
  g_hand_off = ini.get_int("RSP", "Task Hand-off", 0) == 1;
}

bool have_machine() {
  return rsp_info.dmem && rsp_info.imem && rsp_info.rdram && rsp_info.sp_status && rsp_info.sp_pc &&
         rsp_info.mi_intr && rsp_info.sp_mem_addr && rsp_info.sp_dram_addr && rsp_info.sp_rd_len &&
         rsp_info.sp_wr_len && rsp_info.sp_dma_full && rsp_info.sp_dma_busy &&
         rsp_info.sp_semaphore && rsp_info.dpc_start && rsp_info.dpc_end && rsp_info.dpc_current &&
         rsp_info.dpc_status && rsp_info.dpc_clock && rsp_info.dpc_bufbusy &&
         rsp_info.dpc_pipebusy && rsp_info.dpc_tmem;
}

bool hand_off_task() {
  if (!g_hand_off) return false;
  uint32_t type;
  std::memcpy(&type, rsp_info.dmem + kTaskType, 4);
  if (type == kGraphicsTask && rsp_info.process_dlist) {
    rsp_info.process_dlist();
    return true;
  }
  if (type == kAudioTask && rsp_info.process_alist) {
    rsp_info.process_alist();
    return true;
  }
  return false;
}

}  // namespace

extern "C" {

void GetDllInfo(PluginInfo* info) { describe_plugin(info, PLUGIN_TYPE_RSP, "Tarvane RSP"); }

void InitiateRSP(RspInfo info, uint32_t*) {
  rsp_info = info;
  rsp_reset();
  vu_select(vu_best());
  read_settings();
  g_reported_budget = false;
}

void RomClosed(void) { rsp_reset(); }
void CloseDLL(void) {}

uint32_t DoRspCycles(uint32_t cycles) {
  if (!have_machine()) return cycles;
  if (hand_off_task()) return cycles;
  // The device cleared halt to start the task; it runs from SP_PC until
  // it halts.
  su_run(kRunBudget);
  if (!rsp.halted && !g_reported_budget) {
    std::printf("RSP: the program at %03X did not halt within %llu instructions\n",
                *rsp_info.sp_pc & 0xFFC, static_cast<unsigned long long>(kRunBudget));
    g_reported_budget = true;
  }
  return cycles;
}

// ---- For the tests and the benchmark ----

TARVANE_PLUGIN_EXPORT int RspSelectVectorUnit(int impl) { return vu_select(impl); }

TARVANE_PLUGIN_EXPORT uint64_t RspInstructions(void) { return rsp_instructions; }

TARVANE_PLUGIN_EXPORT int RspRunVectorOp(int impl, uint32_t instruction, RspVectorState* state) {
  if (impl < VU_SCALAR || impl > vu_best()) return 0;
  static_assert(sizeof(state->vr) == sizeof(rsp.vr));
  std::memcpy(rsp.vr, state->vr, sizeof rsp.vr);
  std::memcpy(rsp.acc_h.e, state->acc[0], 16);
  std::memcpy(rsp.acc_m.e, state->acc[1], 16);
  std::memcpy(rsp.acc_l.e, state->acc[2], 16);
  VReg* flags[5] = {&rsp.vco_lo, &rsp.vco_hi, &rsp.vcc_lo, &rsp.vcc_hi, &rsp.vce};
  for (int f = 0; f < 5; ++f) std::memcpy(flags[f]->e, state->flags[f], 16);
  rsp.div_in = state->div_in;
  rsp.div_out = state->div_out;
  rsp.div_dp = state->div_dp;
  rsp.inst = instruction;
  rsp.loaded_reg = -1;  // no load just ahead
  vu_table(impl)[instruction & 63]();
  std::memcpy(state->vr, rsp.vr, sizeof rsp.vr);
  std::memcpy(state->acc[0], rsp.acc_h.e, 16);
  std::memcpy(state->acc[1], rsp.acc_m.e, 16);
  std::memcpy(state->acc[2], rsp.acc_l.e, 16);
  for (int f = 0; f < 5; ++f) std::memcpy(state->flags[f], flags[f]->e, 16);
  state->div_in = rsp.div_in;
  state->div_out = rsp.div_out;
  state->div_dp = rsp.div_dp;
  return 1;
}

}  // extern "C"
