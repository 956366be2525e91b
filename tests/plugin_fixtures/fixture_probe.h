/* Small counters the host tests read back from a fixture plug-in through
 * its exported FixtureCount(name) and reset with FixtureReset(). */
#ifndef FIXTURE_PROBE_H
#define FIXTURE_PROBE_H
#include <string.h>

#include "plugins/plugin_api.h"

/* Gives each fixture that includes this header its own static table of call counts, filled by name
   on first use and read through the exported functions. */
#define FIXTURE_MAX_COUNTERS 16
static struct {
  /* The pointer is stored without copying the text, so pass a string that stays alive, such as a
     literal. */
  const char* name;
  int value;
} fixture_counters[FIXTURE_MAX_COUNTERS];

static void fixture_bump(const char* name) {
  for (int i = 0; i < FIXTURE_MAX_COUNTERS; ++i) {
    /* Slots fill without gaps, so reaching an empty one means the name is new. */
    if (!fixture_counters[i].name) fixture_counters[i].name = name;
    if (strcmp(fixture_counters[i].name, name) == 0) {
      ++fixture_counters[i].value;
      return;
    }
  }
}

TARVANE_PLUGIN_EXPORT int FixtureCount(const char* name) {
  for (int i = 0; i < FIXTURE_MAX_COUNTERS && fixture_counters[i].name; ++i)
    if (strcmp(fixture_counters[i].name, name) == 0) return fixture_counters[i].value;
  return 0;
}

TARVANE_PLUGIN_EXPORT void FixtureReset(void) {
  memset(fixture_counters, 0, sizeof fixture_counters);
}

static void fixture_name(PluginInfo* info, const char* name) {
  memset(info->name, 0, sizeof info->name);
  /* Copying one byte less than the field keeps the last zero from memset as terminator. */
  strncpy(info->name, name, sizeof info->name - 1);
}
#endif
