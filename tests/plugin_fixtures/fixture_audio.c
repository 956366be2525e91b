/* An audio plug-in without AiReadLength and AiUpdate.
 * FIXTURE_FAILING: InitiateAudio returns 0. */
#include "fixture_probe.h"

/* Holds the host's last AudioInfo; all zero until InitiateAudio runs. FixtureAudioInfo exposes its
   address, so later calls show through the same pointer. */
static AudioInfo g_info;

TARVANE_PLUGIN_EXPORT const AudioInfo* FixtureAudioInfo(void) { return &g_info; }

void GetDllInfo(PluginInfo* info) {
  info->version = 0x0101;
  info->type = PLUGIN_TYPE_AUDIO;
#ifdef FIXTURE_FAILING
  fixture_name(info, "Failing Audio");
#else
  fixture_name(info, "Fixture Audio");
#endif
}

int32_t InitiateAudio(AudioInfo info) {
  /* Stored and counted before the result is chosen, so the failing build records the call too. */
  g_info = info;
  fixture_bump("InitiateAudio");
#ifdef FIXTURE_FAILING
  return 0;
#else
  return 1;
#endif
}

void AiLenChanged(void) { fixture_bump("AiLenChanged"); }
void ProcessAList(void) { fixture_bump("ProcessAList"); }
void CloseDLL(void) { fixture_bump("CloseDLL"); }
