/* A plug-in whose name fills all 100 bytes without a terminating zero,
 * followed by non-zero reserved bytes. */
#include <string.h>

#include "plugins/plugin_api.h"

void GetDllInfo(PluginInfo* info) {
  info->version = 0x0101;
  info->type = PLUGIN_TYPE_AUDIO;
  memset(info->name, 'L', sizeof info->name);
  memset(info->reserved, 'R', sizeof info->reserved);
}
