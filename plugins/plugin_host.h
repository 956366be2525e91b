// The plug-in host: finds the plug-in libraries, lists them by kind and
// display name, binds the chosen four at every run, hands them the machine
// and calls their configuration dialogs.
//
// Callers use the bound entry sets below (gfx_plugin, audio_plugin,
// input_plugin, rsp_plugin). Every entry not marked optional is always
// callable: an empty function or a substitute stands in when nothing is
// bound or the plug-in lacks it. Optional entries are null when absent.
// The sets are written by bind_plugins on the emulation thread before the
// running flag is set; other threads use them only while a run is active.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plugins/plugin_api.h"

// ---- The plug-in list ----------------------------------------------------
struct PluginEntry {
  std::string file_name;  // without directory
  std::string name;       // display name, trailing blanks removed
  void* handle = nullptr; // loaded for the rest of the program
  int type = 0;           // PLUGIN_TYPE_*; other values are listed, never bound
};

// The list built by the last search_plugins(), in scan order.
const std::vector<PluginEntry>& plugin_list();

// ---- Settings the host reads (filled by the settings and the command line)
enum PluginSlot : int { SLOT_GFX = 0, SLOT_INPUT = 1, SLOT_AUDIO = 2, SLOT_RSP = 3 };

struct PluginSettings {
  std::string plugins_directory;         // scanned by search_plugins (plugins_directory())
  bool overwrite_plugins_settings = false;
};
extern PluginSettings plugin_settings;

// The chosen plug-ins' display names by PluginSlot. The window thread, the
// close thread and the emulation thread (per-ROM choices) all change them,
// so they are read and written as a whole under a lock.
std::array<std::string, 4> chosen_plugins();
void set_chosen_plugins(const std::array<std::string, 4>& names);
void set_chosen_plugin(int slot, const std::string& name);

// The directory search_plugins scans.
std::string plugin_directory();

// Per-ROM plug-in choices by internal name, in PluginSlot order; empty
// names mean no choice. Installed by the ROM browser; null = none.
using RomPluginChoicesFn = std::function<std::array<std::string, 4>(const std::string& internal_name)>;
extern RomPluginChoicesFn rom_plugin_choices_hook;

// How a configuration dialog meets a run, installed by the run loop (the
// host knows nothing of it otherwise; null entries mean no ROM runs).
struct PluginRunControl {
  bool (*running)() = nullptr;  // the plug-ins are open for a run
  // Parks a running, unpaused emulation before the dialog; true when it
  // paused it, so the dialog's end resumes it.
  bool (*pause_for_dialog)() = nullptr;
  void (*resume_after_dialog)() = nullptr;
};
extern PluginRunControl plugin_run_control;

// ---- Operations ----------------------------------------------------------
// Scans the plug-in directory and builds a new list.
void search_plugins();
// 1 when the four chosen names are all listed; else shows the message for
// the first missing kind and returns 0.
int check_plugins_chosen();
// Binds and initiates graphics, input, audio and RSP, in that order, with
// the per-ROM or global choices; sets the startup stages 2 to 5 and the
// memory map's frame buffer entries (fb_read_fn, ...). Returns 1.
int bind_plugins();
// The configuration dialog's Settings, Test and About buttons; parent is
// the dialog page handed to the plug-in.
void configure_plugin(const std::string& name, void* parent);
void test_plugin(const std::string& name, void* parent);
void about_plugin(const std::string& name, void* parent);
// Module handle of a listed display name, or null.
void* find_plugin_handle(const std::string& name);
// Display name of a listed file name (compared without regard to case) and
// type (compared exactly).
std::optional<std::string> find_plugin_name(const std::string& file_name, int type);

// ---- Bound entries -------------------------------------------------------
struct GfxPlugin {
  VoidFn ChangeWindow;
  VoidFn CloseDLL;
  VoidFn ProcessDList;
  VoidFn ProcessRDPList;
  VoidFn RomClosed;
  VoidFn RomOpen;
  VoidFn ShowCFB;
  VoidFn UpdateScreen;
  VoidFn ViStatusChanged;
  VoidFn ViWidthChanged;
  InitiateGFXFn InitiateGFX;
  CaptureScreenFn CaptureScreen;
  MoveScreenFn MoveScreen;                    // optional
  ReadScreenFn ReadScreen;                    // optional
  FBReadFn FBRead;                            // optional
  FBWriteFn FBWrite;                          // optional
  FBGetFrameBufferInfoFn FBGetFrameBufferInfo; // optional
};

struct AudioPlugin {
  VoidFn CloseDLL;
  VoidFn RomClosed;
  VoidFn RomOpen;
  VoidFn AiLenChanged;
  VoidFn ProcessAList;
  InitiateAudioFn InitiateAudio;
  AiDacrateChangedFn AiDacrateChanged;
  AiReadLengthFn AiReadLength;
  AiUpdateFn AiUpdate;  // optional: without it no sound thread is needed
};

struct InputPlugin {
  VoidFn CloseDLL;
  VoidFn RomClosed;
  VoidFn RomOpen;
  GetKeysFn GetKeys;
  ControllerCommandFn ControllerCommand;
  ControllerCommandFn ReadController;
  KeyFn WM_KeyDown;
  KeyFn WM_KeyUp;
  uint16_t version;  // from the information record at the last bind
};

struct RspPlugin {
  VoidFn CloseDLL;
  VoidFn RomClosed;
  InitiateRSPFn InitiateRSP;
  DoRspCyclesFn DoRspCycles;
};

extern GfxPlugin gfx_plugin;
extern AudioPlugin audio_plugin;
extern InputPlugin input_plugin;
extern RspPlugin rsp_plugin;

// Display names bound at the last bind_plugins (empty: bound empty), by
// PluginSlot; movies record them.
extern std::array<std::string, 4> bound_plugin_names;

// The four controller records shared with the input plug-in; reset to
// present 0, raw 0, pak PAK_NONE before every initiation.
extern ControllerRecord controllers[4];

// The information records of the last bind (what the plug-ins were given).
extern GfxInfo gfx_info;
extern AudioInfo audio_info;
extern ControlInfo control_info;
extern RspInfo rsp_info;
