/* An input plug-in that records its initiation. FIXTURE_TWO_ARGUMENT: the
 * version 0x0100 form InitiateControllers(window, controllers).
 * FIXTURE_HANGING: RomClosed does not return until FixtureRelease() is called. */
#ifdef FIXTURE_TWO_ARGUMENT
#define TARVANE_PLUGIN_TWO_ARGUMENT_CONTROLLERS
#endif
#include "fixture_probe.h"

/* Records how the host initiates an input plug-in: which call form it used, what the record held
   and what the controllers looked like beforehand. Both forms of InitiateControllers end in
   plug_in, which saves the incoming records and then writes its own settings through the host's
   pointer. */
static ControlInfo g_info;
static ControllerRecord g_seen[4]; /* the records as the host handed them over */
static int g_form;                 /* 1 record form, 2 two-argument form */

TARVANE_PLUGIN_EXPORT const ControlInfo* FixtureControlInfo(void) { return &g_info; }
TARVANE_PLUGIN_EXPORT const ControllerRecord* FixtureSeenControllers(void) { return g_seen; }
TARVANE_PLUGIN_EXPORT int FixtureForm(void) { return g_form; }

void GetDllInfo(PluginInfo* info) {
  info->type = PLUGIN_TYPE_INPUT;
#ifdef FIXTURE_TWO_ARGUMENT
  info->version = 0x0100;
  fixture_name(info, "Fixture Input Old");
#elif defined(FIXTURE_HANGING)
  info->version = PLUGIN_INPUT_VERSION_RECORD;
  fixture_name(info, "Hanging Input");
#else
  info->version = PLUGIN_INPUT_VERSION_RECORD;
  fixture_name(info, "Fixture Input");
#endif
}

static void plug_in(ControllerRecord* c) {
  /* The copy must come before the writes below, or the test could not see the state the host
     handed over. It reads four records, so the pointer must lead to at least that many. */
  memcpy(g_seen, c, sizeof g_seen);
  c[0].present = 1;
  c[0].pak = PAK_MEMPAK;
  c[2].present = 1;
  c[2].raw_data = 1;
}

#ifdef FIXTURE_TWO_ARGUMENT
void InitiateControllers(void* main_window, ControllerRecord* controllers) {
  /* This form passes just two values, so the other fields are zeroed rather than left from an
     earlier call. */
  memset(&g_info, 0, sizeof g_info);
  g_info.main_window = main_window;
  g_info.controllers = controllers;
  g_form = 2;
  plug_in(controllers);
}
#else
void InitiateControllers(ControlInfo info) {
  g_info = info;
  g_form = 1;
  plug_in(info.controllers);
}
#endif

/* The controller number shows in the low bits: controller 3 reads as 0x1003. */
void GetKeys(int32_t controller, uint32_t* buttons) { *buttons = 0x1000u + (uint32_t)controller; }
void RomOpen(void) { fixture_bump("RomOpen"); }
void CloseDLL(void) { fixture_bump("CloseDLL"); }

#ifdef FIXTURE_HANGING
#include <time.h>
static int g_released;
TARVANE_PLUGIN_EXPORT void FixtureRelease(void) { __atomic_store_n(&g_released, 1, __ATOMIC_RELEASE); }
void RomClosed(void) {
  const struct timespec ms = {0, 1000000};
  while (!__atomic_load_n(&g_released, __ATOMIC_ACQUIRE)) nanosleep(&ms, NULL);
}
#endif
