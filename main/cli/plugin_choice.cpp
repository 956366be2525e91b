/*
 * Settles a display name for each of four plug-in slots, working from the weakest claim to the
 * strongest and then repairing an unusable result. The choice is made from plugin_list(), so
 * search_plugins() has to run first.
 */
#include "main/cli/plugin_choice.h"

#include <optional>
#include <string>

#include "core/ui/ui_services.h"
#include "main/cli/command_line.h"
#include "plugins/plugin_host.h"
#include "settings/settings.h"

namespace {

// A listed plug-in of that kind with that display name.
bool listed(const std::string& name, int type) {
  for (const PluginEntry& e : plugin_list())
    if (e.type == type && e.name == name) return true;
  return false;
}

}  // namespace

void choose_plugins(const CommandLine& cl) {
  // The three arrays run in parallel, and their index is also the slot number given to
  // set_chosen_plugin: reorder them only together.
  static const int kTypes[4] = {PLUGIN_TYPE_GFX, PLUGIN_TYPE_INPUT, PLUGIN_TYPE_AUDIO, PLUGIN_TYPE_RSP};
  const std::optional<std::string>* named[4] = {&cl.gfx_plugin, &cl.input_plugin, &cl.audio_plugin,
                                                &cl.rsp_plugin};
  const std::string files[4] = {settings.plugin_graphics.get(), settings.plugin_input.get(),
                                settings.plugin_sound.get(), settings.plugin_rsp.get()};
  for (int slot = 0; slot < 4; ++slot) {
    // The settings hold file names, but the list is matched by display name, hence the lookup.
    std::string chosen = find_plugin_name(files[slot], kTypes[slot]).value_or("");
    if (*named[slot]) {
      log_line(LogLevel::Normal, "Command Line: Checking plugin name: " + **named[slot]);
      // An unlisted name is not an error: the settings' choice stands.
      if (listed(**named[slot], kTypes[slot])) {
        chosen = **named[slot];
        log_line(LogLevel::Normal, "Command Line: Loaded Plugin : " + chosen);
      }
    }
    // With none of this kind listed, chosen stays as it was, possibly empty.
    if (chosen.empty() || !listed(chosen, kTypes[slot]))
      for (const PluginEntry& e : plugin_list())
        if (e.type == kTypes[slot]) {
          chosen = e.name;
          break;
        }
    set_chosen_plugin(slot, chosen);
  }
}
