/* An RSP plug-in without DoRspCycles. */
#include "fixture_probe.h"

/* Keeps the record and the cycle count pointer from InitiateRSP, so a test can inspect both after
   binding. */
static RspInfo g_info;
static uint32_t* g_cycle_count;

TARVANE_PLUGIN_EXPORT const RspInfo* FixtureRspInfo(void) { return &g_info; }
/* Reads 0 until a pointer has been supplied. */
TARVANE_PLUGIN_EXPORT uint32_t FixtureCycleCount(void) { return g_cycle_count ? *g_cycle_count : 0; }

void GetDllInfo(PluginInfo* info) {
  info->version = 0x0101;
  info->type = PLUGIN_TYPE_RSP;
  fixture_name(info, "Fixture RSP");
}

void InitiateRSP(RspInfo info, uint32_t* cycle_count) {
  g_info = info;
  g_cycle_count = cycle_count;
  fixture_bump("InitiateRSP");
}
