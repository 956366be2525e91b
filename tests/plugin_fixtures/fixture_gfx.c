/* A graphics plug-in that records what the host gives it.
 * FIXTURE_FAILING: InitiateGFX returns 0 and no frame buffer entries.
 * FIXTURE_HANGING: RomOpen does not return until FixtureRelease() is called. */
#include "fixture_probe.h"

/* Keeps a copy of the record given to InitiateGFX and counts calls by name through fixture_bump,
   so a test can read both back through the exported Fixture functions. One source builds three
   variants, which differ in display name, initiation result, frame buffer entries and whether
   RomOpen returns at once. */
static GfxInfo g_info;
static void* g_parent;

TARVANE_PLUGIN_EXPORT const GfxInfo* FixtureGfxInfo(void) { return &g_info; }
TARVANE_PLUGIN_EXPORT void* FixtureDialogParent(void) { return g_parent; }

void GetDllInfo(PluginInfo* info) {
  info->version = 0x0103;
  info->type = PLUGIN_TYPE_GFX;
#ifdef FIXTURE_FAILING
  fixture_name(info, "Failing Graphics");
#elif defined(FIXTURE_HANGING)
  fixture_name(info, "Hanging Graphics");
#else
  /* The scan test expects this listed as "Fixture Graphics", so the trailing blanks must stay for
     the trimming to be exercised. */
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

#ifdef FIXTURE_HANGING
#include <time.h>
static int g_released;
/* Nothing clears the flag again, so once released, later RomOpen calls return at once. */
TARVANE_PLUGIN_EXPORT void FixtureRelease(void) { __atomic_store_n(&g_released, 1, __ATOMIC_RELEASE); }
void RomOpen(void) {
  fixture_bump("RomOpen");
  /* The flag is polled every millisecond (1000000 ns); the acquire load pairs with the release
     store in FixtureRelease. */
  const struct timespec ms = {0, 1000000};
  while (!__atomic_load_n(&g_released, __ATOMIC_ACQUIRE)) nanosleep(&ms, NULL);
}
#else
void RomOpen(void) { fixture_bump("RomOpen"); }
#endif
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
