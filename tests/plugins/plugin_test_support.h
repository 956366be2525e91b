// Shared pieces of the plug-in tests: the recording user interface, and
// host settings pointing at the fixture or bundled plug-in directories.
#pragma once
#include <string>
#include <vector>

#include "paths.h"
#include "platform/dynlib.h"
#include "plugins/plugin_host.h"
#include "recording_ui.h"

inline std::string fixture_plugin_dir() { return testpaths::bin_dir() + "/test-plugins"; }

// Settings for a scan of dir with the four choices given.
inline void use_plugins(const std::string& dir, const std::array<std::string, 4>& chosen) {
  plugin_settings = PluginSettings{};
  plugin_settings.plugins_directory = dir;
  set_chosen_plugins(chosen);
  rom_plugin_choices_hook = nullptr;
}

// The bundled plug-ins, found the way the program finds them: "plugin"
// beside the executable.
inline void use_bundled_plugins(const std::array<std::string, 4>& chosen) {
  plugin_settings = PluginSettings{};
  plugin_settings.plugins_directory = testpaths::bin_dir() + "/plugin";
  set_chosen_plugins(chosen);
  rom_plugin_choices_hook = nullptr;
}

// A fixture's own export (probe functions), found through the host's list.
template <class Fn>
Fn fixture_function(const std::string& display_name, const char* symbol) {
  void* h = find_plugin_handle(display_name);
  return reinterpret_cast<Fn>(library_symbol(h, symbol));
}

inline int fixture_count(const std::string& display_name, const char* counter) {
  auto fn = fixture_function<int (*)(const char*)>(display_name, "FixtureCount");
  return fn ? fn(counter) : -1;
}

inline void fixture_reset(const std::string& display_name) {
  if (auto fn = fixture_function<void (*)()>(display_name, "FixtureReset")) fn();
}
