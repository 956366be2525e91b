// What each bundled plug-in tells GetDllInfo.
#pragma once
#include <cstdio>

#include "plugins/plugin_api.h"

inline void describe_plugin(PluginInfo* info, uint16_t type, const char* name) {
  info->version = PLUGIN_INPUT_VERSION_RECORD;  // the record form for input; the others ignore it
  info->type = type;
  std::snprintf(info->name, sizeof info->name, "%s", name);
}
