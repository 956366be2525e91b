// The plug-ins of this build (bin/plugin) as the chosen ones, one of each
// kind, for tests that start real runs in-process.
#pragma once
#include "paths.h"
#include "plugins/plugin_host.h"

inline void choose_bundled_plugins() {
  plugin_settings.plugins_directory = testpaths::bin_dir() + "/plugin";
  search_plugins();
  const int kinds[4] = {PLUGIN_TYPE_GFX, PLUGIN_TYPE_INPUT, PLUGIN_TYPE_AUDIO, PLUGIN_TYPE_RSP};
  for (int slot = 0; slot < 4; ++slot)
    for (const PluginEntry& e : plugin_list())
      if (e.type == kinds[slot]) set_chosen_plugin(slot, e.name);
}
