/* A graphics plug-in that records what the host gives it.
 * FIXTURE_FAILING: InitiateGFX returns 0 and no frame buffer entries. */
#include "fixture_probe.h"

static GfxInfo g_info;
static void* g_parent;

TARVANE_PLUGIN_EXPORT const GfxInfo* FixtureGfxInfo(void) { return &g_info; }
TARVANE_PLUGIN_EXPORT void* FixtureDialogParent(void) { return g_parent; }

void GetDllInfo(PluginInfo* info) {
  info->version = 0x0103;
  info->type = PLUGIN_TYPE_GFX;
#ifdef FIXTURE_FAILING
  fixture_name(info, "Failing Graphics");
#else
  fixture_name(info, "Fixture Graphics   ");
#endif
}

int32_t InitiateGFX(GfxInfo info) {
  g_info = info;
  fixture_bump("InitiateGFX");
#ifdef FIXTURE_FAILING
  return 0;
#else
  return 1;
#endif
}

void RomOpen(void) { fixture_bump("RomOpen"); }
void RomClosed(void) { fixture_bump("RomClosed"); }
void CloseDLL(void) { fixture_bump("CloseDLL"); }
void UpdateScreen(void) { fixture_bump("UpdateScreen"); }
void ProcessDList(void) { fixture_bump("ProcessDList"); }
void ProcessRDPList(void) { fixture_bump("ProcessRDPList"); }
void DllConfig(void* parent) { g_parent = parent; fixture_bump("DllConfig"); }
void DllTest(void* parent) { g_parent = parent; fixture_bump("DllTest"); }

#ifndef FIXTURE_FAILING
void FBRead(uint32_t address) { (void)address; fixture_bump("FBRead"); }
void FBWrite(uint32_t address, uint32_t size) { (void)address; (void)size; fixture_bump("FBWrite"); }
void FBGetFrameBufferInfo(void* descriptors) { (void)descriptors; fixture_bump("FBGetFrameBufferInfo"); }
#endif
