/*
 * Keeps a list of loaded plug-in libraries, resolves their exported entries into tables of
 * function pointers, and gives each plug-in a record of pointers into the emulated machine's
 * memory and registers. search_plugins fills g_list, and the later lookups go through that list by
 * display name. bind_plugins turns the chosen names into handles and runs the four bind functions,
 * graphics and audio before RSP, because the RSP record copies entries bound by those two. Each
 * bind function first falls back to a table of do-nothing functions, so a missing or failed
 * plug-in leaves something callable. Outside a run, configure_plugin initiates a plug-in just for
 * its dialog and closes it again.
 */
#include "plugins/plugin_host.h"

#include <cstring>
#include <mutex>

#include "core/events/events.h"
#include "core/ui/ui_services.h"
#include "memory/ai/registers.h"
#include "memory/dp/registers.h"
#include "memory/memory.h"
#include "memory/mi/registers.h"
#include "memory/sp/registers.h"
#include "memory/vi/registers.h"
#include "plugins/host_video.h"
#include "plugins/startup_stage.h"
#include "platform/ascii.h"
#include "platform/dir_list.h"
#include "platform/dynlib.h"
#include "platform/paths.h"

namespace {

// ---- Empty functions and substitutes --------------------------------------
void empty_void() {}
// Returns 1 because bind_gfx reads 0 as a failed start. A plug-in that lacks InitiateGFX is
// therefore still bound with its other entries.
int32_t initiate_gfx_substitute(GfxInfo) { return 1; }
void empty_capture_screen(const char*) {}
int32_t initiate_audio_substitute(AudioInfo) { return 1; }
void empty_dacrate_changed(int32_t) {}
// Reports 0 bytes left to play, so a caller sees the audio buffer as already drained.
uint32_t ai_read_length_substitute() { return 0; }
void empty_get_keys(int32_t, uint32_t*) {}
void empty_controller_command(int32_t, uint8_t*) {}
void empty_key(uintptr_t, intptr_t) {}
void empty_initiate_rsp(RspInfo, uint32_t*) {}
// Claims that the whole request was executed: asked for 100 cycles, it answers 100.
uint32_t do_rsp_cycles_substitute(uint32_t cycles) { return cycles; }

// The interrupt-check callback of the records given during a run: a plug-in
// that changed MI_INTR asks for the processor's pending bit to follow.
void check_interrupts_callback() { recheck_interrupts(); }

// The initialisers are positional and must follow the field order of GfxPlugin: ten void entries,
// the two with their own signatures, then the five optional ones as null. The void entries share
// one type, so the compiler will not notice if a reordered struct makes them land in the wrong
// fields.
constexpr GfxPlugin kEmptyGfx = {
    &empty_void, &empty_void, &empty_void, &empty_void, &empty_void, &empty_void,
    &empty_void, &empty_void, &empty_void, &empty_void, &initiate_gfx_substitute,
    &empty_capture_screen, nullptr, nullptr, nullptr, nullptr, nullptr};
// The trailing null is AiUpdate, the only optional audio entry; callers have to test it before
// calling.
constexpr AudioPlugin kEmptyAudio = {
    &empty_void, &empty_void, &empty_void, &empty_void, &empty_void,
    &initiate_audio_substitute, &empty_dacrate_changed, &ai_read_length_substitute, nullptr};
constexpr InputPlugin kEmptyInput = {
    &empty_void, &empty_void, &empty_void, &empty_get_keys, &empty_controller_command,
    &empty_controller_command, &empty_key, &empty_key, 0};
constexpr RspPlugin kEmptyRsp = {&empty_void, &empty_void, &empty_initiate_rsp,
                                 &do_rsp_cycles_substitute};

// find_entry returns pointers into this vector, so they hold only until search_plugins clears and
// refills it. The library handles inside the entries outlive that, since the libraries are never
// unloaded.
std::vector<PluginEntry> g_list;

// The audio plug-in's stand-in for MI_INTR and AI STATUS during a run.
uint32_t g_audio_scratch = 0;
// Field 4 of the records prepared for configuration outside a run.
alignas(8) uint8_t g_zero_rom[0x1000] = {};
// The cycle count handed to InitiateRSP; the plug-in may keep the pointer.
uint32_t g_rsp_cycle_count = 4;

// An exported entry of a loaded plug-in as its exact declared type, or null.
template <class Fn>
Fn library_function(void* handle, const char* name) {
  // The cast is unchecked. Fn has to match the signature the plug-in was built with, because a
  // mismatch compiles and only shows when the entry is called.
  return reinterpret_cast<Fn>(library_symbol(handle, name));
}

template <class Fn>
Fn entry_or(void* handle, const char* name, Fn fallback) {
  // Used for the entries that callers may call without a test. Optional entries go through
  // library_function directly, so that their absence stays visible as null.
  Fn fn = library_function<Fn>(handle, name);
  return fn ? fn : fallback;
}

uint8_t* area(uint32_t* words) { return reinterpret_cast<uint8_t*>(words); }

// Copies a plug-in's name with a bound (the library may not terminate it)
// and removes trailing blanks.
std::string display_name(const PluginInfo& info) {
  // strnlen stops at the first zero or at the end of the array, whichever comes first, so a name
  // that fills the whole field is still read within bounds.
  std::string name(info.name, strnlen(info.name, sizeof info.name));
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  return name;
}

bool read_info(void* handle, PluginInfo& info) {
  auto get_info = library_function<GetDllInfoFn>(handle, "GetDllInfo");
  if (!get_info) return false;
  // Cleared first so that fields the plug-in does not fill in read as zero rather than as leftover
  // stack contents.
  std::memset(&info, 0, sizeof info);
  get_info(&info);
  return true;
}

// Compares the name alone and returns the first match in scan order, so of two plug-ins with the
// same display name the later one is hidden. Use find_handle_of_type where the kind matters.
const PluginEntry* find_entry(const std::string& name) {
  for (const PluginEntry& e : g_list)
    if (e.name == name) return &e;
  return nullptr;
}

// Requires the kind to match as well, which keeps a graphics plug-in, for example, from being
// bound in the audio slot when names coincide. Null means not listed under that kind, and the bind
// functions take null as a request for the empty set.
void* find_handle_of_type(const std::string& name, int type) {
  for (const PluginEntry& e : g_list)
    if (e.name == name && e.type == type) return e.handle;
  return nullptr;
}

// ---- Information records ---------------------------------------------------
// The head the graphics, audio and input records share: the main window
// (the host video record during a run), the swapped flag and the ROM
// image (a zero-filled area outside a run). Handles left null.
template <class Record>
void point_at_window_and_rom(Record& r, bool in_run) {
  r.main_window = in_run ? static_cast<void*>(host_video()) : nullptr;
  r.swapped = 1;
  // Groups as (in_run && rom) ? rom : g_zero_rom, so a bind with no image loaded also gets the
  // zero area. A plug-in that reads the header during initiation thus always has readable memory
  // behind the pointer.
  r.rom = in_run && rom ? rom : g_zero_rom;
}

template <class Record>
void point_at_areas(Record& r) {
  // These point at the live memory, not at copies: what a plug-in writes here is seen by the
  // emulated machine at once.
  r.rdram = area(rdram);
  r.dmem = area(SP_DMEM);
  r.imem = area(SP_IMEM);
}

// The RDP command registers, named alike in the graphics and RSP records.
template <class Record>
void point_at_dpc(Record& r) {
  // The template works only while both record types keep these exact field names; renaming one in
  // GfxInfo or RspInfo breaks the instantiation for that type.
  r.dpc_start = &dpc_register.dpc_start;
  r.dpc_end = &dpc_register.dpc_end;
  r.dpc_current = &dpc_register.dpc_current;
  r.dpc_status = &dpc_register.dpc_status;
  r.dpc_clock = &dpc_register.dpc_clock;
  r.dpc_bufbusy = &dpc_register.dpc_bufbusy;
  r.dpc_pipebusy = &dpc_register.dpc_pipebusy;
  r.dpc_tmem = &dpc_register.dpc_tmem;
}

// in_run: the records of a bind (rom image, interrupt callback, private
// audio scratch word, the bound entries for the RSP); otherwise the records
// for configuration outside a run.
GfxInfo make_gfx_info(bool in_run) {
  GfxInfo g{};
  point_at_window_and_rom(g, in_run);
  point_at_areas(g);
  g.mi_intr = &MI_register.mi_intr_reg;
  point_at_dpc(g);
  g.vi_status = &vi_register.vi_status;
  g.vi_origin = &vi_register.vi_origin;
  g.vi_width = &vi_register.vi_width;
  g.vi_v_intr = &vi_register.vi_v_intr;
  g.vi_current = &vi_register.vi_current;
  g.vi_burst = &vi_register.vi_burst;
  g.vi_v_sync = &vi_register.vi_v_sync;
  g.vi_h_sync = &vi_register.vi_h_sync;
  g.vi_leap = &vi_register.vi_leap;
  g.vi_h_start = &vi_register.vi_h_start;
  g.vi_v_start = &vi_register.vi_v_start;
  g.vi_v_burst = &vi_register.vi_v_burst;
  g.vi_x_scale = &vi_register.vi_x_scale;
  g.vi_y_scale = &vi_register.vi_y_scale;
  // Outside a run the callback does nothing, so a plug-in being configured cannot make the
  // processor's interrupt state change through it.
  g.check_interrupts = in_run ? &check_interrupts_callback : &empty_void;
  return g;
}

AudioInfo make_audio_info(bool in_run) {
  AudioInfo a{};
  point_at_window_and_rom(a, in_run);
  point_at_areas(a);
  // During a run both this field and ai_status point at the same scratch word, so the plug-in's
  // writes to either never reach the real registers. A value written through one is also read back
  // through the other. Outside a run both point at the real registers.
  a.mi_intr = in_run ? &g_audio_scratch : &MI_register.mi_intr_reg;
  a.ai_dram_addr = &ai_register.ai_dram_addr;
  a.ai_len = &ai_register.ai_len;
  a.ai_control = &ai_register.ai_control;
  a.ai_status = in_run ? &g_audio_scratch : &ai_register.ai_status;
  a.ai_dacrate = &ai_register.ai_dacrate;
  a.ai_bitrate = &ai_register.ai_bitrate;
  a.check_interrupts = in_run ? &check_interrupts_callback : &empty_void;
  return a;
}

ControlInfo make_control_info(bool in_run) {
  ControlInfo c{};
  point_at_window_and_rom(c, in_run);
  c.controllers = controllers;
  return c;
}

RspInfo make_rsp_info(bool in_run) {
  RspInfo r{};
  r.instance = nullptr;
  r.swapped = 1;
  point_at_areas(r);
  r.mi_intr = &MI_register.mi_intr_reg;
  r.sp_mem_addr = &sp_register.sp_mem_addr_reg;
  r.sp_dram_addr = &sp_register.sp_dram_addr_reg;
  r.sp_rd_len = &sp_register.sp_rd_len_reg;
  r.sp_wr_len = &sp_register.sp_wr_len_reg;
  r.sp_status = &sp_register.sp_status_reg;
  r.sp_dma_full = &sp_register.sp_dma_full_reg;
  r.sp_dma_busy = &sp_register.sp_dma_busy_reg;
  r.sp_pc = &rsp_register.rsp_pc;
  r.sp_semaphore = &sp_register.sp_semaphore_reg;
  point_at_dpc(r);
  r.check_interrupts = in_run ? &check_interrupts_callback : &empty_void;
  // Copies the function pointers as they are at this moment, so graphics and audio must already be
  // bound. If one of them failed to start, its empty functions are copied instead. Binding
  // graphics again later would not update a record already handed out.
  if (in_run) {
    r.process_dlist = gfx_plugin.ProcessDList;
    r.process_alist = audio_plugin.ProcessAList;
    r.process_rdp_list = gfx_plugin.ProcessRDPList;
    r.show_cfb = gfx_plugin.ShowCFB;
  }
  return r;
}

// Clears what an earlier input plug-in left, so a controller it reported as present does not stay
// present under the next one.
void reset_controllers() {
  for (ControllerRecord& c : controllers) {
    c.present = 0;
    c.raw_data = 0;
    c.pak = PAK_NONE;
  }
}

// Calls InitiateControllers in the form the plug-in's version asks for;
// a missing entry is not called.
void initiate_controllers(void* handle, uint16_t version, const ControlInfo& info) {
  // Must come before the call: the plug-in gets a pointer to these same records, and a reset
  // afterwards would erase what it filled in.
  reset_controllers();
  // Both forms are exported under the same name, so only the version tells which arguments the
  // function expects. One version takes the whole record; every other version takes the window and
  // the controller array separately.
  if (version == PLUGIN_INPUT_VERSION_RECORD) {
    if (auto fn = library_function<InitiateControllersFn>(handle, "InitiateControllers")) fn(info);
  } else {
    if (auto fn = library_function<InitiateControllersOldFn>(handle, "InitiateControllers"))
      fn(info.main_window, info.controllers);
  }
}

// ---- Binding, one kind at a time ------------------------------------------
void bind_gfx(void* h, const std::string& name) {
  // The old binding is dropped before anything can fail. Both early returns below rely on this:
  // they leave the empty set, null frame buffer functions and an empty bound name.
  gfx_plugin = kEmptyGfx;
  fb_read_fn = nullptr;
  fb_write_fn = nullptr;
  fb_get_info_fn = nullptr;
  bound_plugin_names[SLOT_GFX].clear();
  if (!h) return;
  // Entries are collected in a local and copied to gfx_plugin only after InitiateGFX succeeds, so
  // a plug-in that refuses to start never becomes visible to callers.
  GfxPlugin g = kEmptyGfx;
  g.ChangeWindow = entry_or<VoidFn>(h, "ChangeWindow", &empty_void);
  g.CloseDLL = entry_or<VoidFn>(h, "CloseDLL", &empty_void);
  g.ProcessDList = entry_or<VoidFn>(h, "ProcessDList", &empty_void);
  g.ProcessRDPList = entry_or<VoidFn>(h, "ProcessRDPList", &empty_void);
  g.RomClosed = entry_or<VoidFn>(h, "RomClosed", &empty_void);
  g.RomOpen = entry_or<VoidFn>(h, "RomOpen", &empty_void);
  g.ShowCFB = entry_or<VoidFn>(h, "ShowCFB", &empty_void);
  g.UpdateScreen = entry_or<VoidFn>(h, "UpdateScreen", &empty_void);
  g.ViStatusChanged = entry_or<VoidFn>(h, "ViStatusChanged", &empty_void);
  g.ViWidthChanged = entry_or<VoidFn>(h, "ViWidthChanged", &empty_void);
  g.InitiateGFX = entry_or<InitiateGFXFn>(h, "InitiateGFX", &initiate_gfx_substitute);
  g.CaptureScreen = entry_or<CaptureScreenFn>(h, "CaptureScreen", &empty_capture_screen);
  g.MoveScreen = library_function<MoveScreenFn>(h, "MoveScreen");
  g.ReadScreen = library_function<ReadScreenFn>(h, "ReadScreen");
  g.FBRead = library_function<FBReadFn>(h, "FBRead");
  g.FBWrite = library_function<FBWriteFn>(h, "FBWrite");
  g.FBGetFrameBufferInfo = library_function<FBGetFrameBufferInfoFn>(h, "FBGetFrameBufferInfo");
  gfx_info = make_gfx_info(true);
  if (!g.InitiateGFX(gfx_info)) {
    // A plug-in that could not start is not called during the run.
    log_line(LogLevel::Error, "Graphics plugin " + name + " failed to initiate; no graphics.");
    return;
  }
  gfx_plugin = g;
  bound_plugin_names[SLOT_GFX] = name;
  // Frame buffer access is all or nothing. With only FBRead and FBWrite exported, for example, the
  // three hooks stay null, although the entries found remain in gfx_plugin.
  if (g.FBRead && g.FBWrite && g.FBGetFrameBufferInfo) {
    fb_read_fn = g.FBRead;
    fb_write_fn = g.FBWrite;
    fb_get_info_fn = g.FBGetFrameBufferInfo;
  }
}

void bind_input(void* h, const std::string& name) {
  input_plugin = kEmptyInput;
  bound_plugin_names[SLOT_INPUT].clear();
  // With no plug-in to initiate, initiate_controllers is not reached, so the records are reset
  // here and all four controllers read as absent.
  if (!h) {
    reset_controllers();
    return;
  }
  PluginInfo info;
  read_info(h, info);
  InputPlugin in = kEmptyInput;
  in.CloseDLL = entry_or<VoidFn>(h, "CloseDLL", &empty_void);
  in.RomClosed = entry_or<VoidFn>(h, "RomClosed", &empty_void);
  in.RomOpen = entry_or<VoidFn>(h, "RomOpen", &empty_void);
  in.GetKeys = entry_or<GetKeysFn>(h, "GetKeys", &empty_get_keys);
  in.ControllerCommand =
      entry_or<ControllerCommandFn>(h, "ControllerCommand", &empty_controller_command);
  in.ReadController = entry_or<ControllerCommandFn>(h, "ReadController", &empty_controller_command);
  in.WM_KeyDown = entry_or<KeyFn>(h, "WM_KeyDown", &empty_key);
  in.WM_KeyUp = entry_or<KeyFn>(h, "WM_KeyUp", &empty_key);
  // Kept with the entries because callers of the bound set have no other access to the information
  // record, which is local to this function.
  in.version = info.version;
  input_plugin = in;
  bound_plugin_names[SLOT_INPUT] = name;
  control_info = make_control_info(true);
  // Comes last and gives no result to test, so unlike graphics and audio an input plug-in stays
  // bound whatever happens in its initiation.
  initiate_controllers(h, info.version, control_info);
}

void bind_audio(void* h, const std::string& name) {
  audio_plugin = kEmptyAudio;
  bound_plugin_names[SLOT_AUDIO].clear();
  if (!h) return;
  AudioPlugin a = kEmptyAudio;
  a.CloseDLL = entry_or<VoidFn>(h, "CloseDLL", &empty_void);
  a.RomClosed = entry_or<VoidFn>(h, "RomClosed", &empty_void);
  a.RomOpen = entry_or<VoidFn>(h, "RomOpen", &empty_void);
  a.AiLenChanged = entry_or<VoidFn>(h, "AiLenChanged", &empty_void);
  a.ProcessAList = entry_or<VoidFn>(h, "ProcessAList", &empty_void);
  a.InitiateAudio = entry_or<InitiateAudioFn>(h, "InitiateAudio", &initiate_audio_substitute);
  a.AiDacrateChanged = entry_or<AiDacrateChangedFn>(h, "AiDacrateChanged", &empty_dacrate_changed);
  a.AiReadLength = entry_or<AiReadLengthFn>(h, "AiReadLength", &ai_read_length_substitute);
  a.AiUpdate = library_function<AiUpdateFn>(h, "AiUpdate");
  // Starts the plug-in with no interrupt or status bits left over from the previous run; the word
  // is shared, so one store clears both views.
  g_audio_scratch = 0;
  audio_info = make_audio_info(true);
  // As with graphics, a zero result leaves the empty set in place. AiUpdate is then null too.
  if (!a.InitiateAudio(audio_info)) {
    log_line(LogLevel::Error, "Audio plugin " + name + " failed to initiate; no sound.");
    return;
  }
  audio_plugin = a;
  bound_plugin_names[SLOT_AUDIO] = name;
}

void bind_rsp(void* h, const std::string& name) {
  rsp_plugin = kEmptyRsp;
  bound_plugin_names[SLOT_RSP].clear();
  if (!h) return;
  RspPlugin r = kEmptyRsp;
  r.CloseDLL = entry_or<VoidFn>(h, "CloseDLL", &empty_void);
  r.RomClosed = entry_or<VoidFn>(h, "RomClosed", &empty_void);
  r.InitiateRSP = entry_or<InitiateRSPFn>(h, "InitiateRSP", &empty_initiate_rsp);
  r.DoRspCycles = entry_or<DoRspCyclesFn>(h, "DoRspCycles", &do_rsp_cycles_substitute);
  rsp_plugin = r;
  bound_plugin_names[SLOT_RSP] = name;
  // Built here rather than earlier in the run because it reads gfx_plugin and audio_plugin, which
  // bind_plugins has filled by this point.
  rsp_info = make_rsp_info(true);
  // Set again before each initiation because the plug-in receives a writable pointer and may have
  // changed the value. The variable is static, so the pointer stays valid after this function
  // returns.
  g_rsp_cycle_count = 4;
  r.InitiateRSP(rsp_info, &g_rsp_cycle_count);
}

// The ROM's internal name (header bytes 0x20-0x33, blanks and zeros
// trimmed) from the image as memory initialisation left it.
std::string rom_internal_name() {
  // Requires the full 0x40-byte header before reading up to offset 0x33. Without an image the
  // result is an empty name, which is still passed to the per-ROM hook.
  if (!rom || rom_size < 0x40) return {};
  std::string name;
  // Reads 20 bytes. A name of 5 letters padded with 15 blanks comes out as 5 characters; blanks
  // between words are kept because trimming starts at the end and stops at the first other
  // character.
  for (uint32_t i = 0x20; i < 0x34; ++i) name.push_back(char(load8(rom, i)));
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  return name;
}

// Shared by the Test and About buttons. It neither initiates the plug-in nor pauses a run, unlike
// configure_plugin, and does nothing when the entry is not exported.
void call_dialog(const std::string& name, const char* entry, void* parent) {
  void* h = find_plugin_handle(name);
  if (auto fn = library_function<DialogFn>(h, entry)) fn(parent);
}

}  // namespace

// ---- Globals -----------------------------------------------------------------
PluginSettings plugin_settings;

namespace {
// Held only while names are copied in or out, never across a call to a hook or a plug-in. It is
// not recursive, so code holding it must not call the three functions below.
std::mutex g_chosen_lock;
std::array<std::string, 4> g_chosen;  // under g_chosen_lock
}  // namespace

std::array<std::string, 4> chosen_plugins() {
  std::lock_guard<std::mutex> l(g_chosen_lock);
  // The copy is made before the guard releases the lock, so the caller gets four names that belong
  // together even if another thread changes them right after.
  return g_chosen;
}
void set_chosen_plugins(const std::array<std::string, 4>& names) {
  std::lock_guard<std::mutex> l(g_chosen_lock);
  g_chosen = names;
}
void set_chosen_plugin(int slot, const std::string& name) {
  std::lock_guard<std::mutex> l(g_chosen_lock);
  // The slot is not range-checked; callers must pass a PluginSlot value, 0 to 3.
  g_chosen[size_t(slot)] = name;
}
RomPluginChoicesFn rom_plugin_choices_hook;
PluginRunControl plugin_run_control;

// The four sets start out as the empty ones, so their mandatory entries can be called even before
// the first bind. The initialisers are constants, which makes this hold during static
// initialisation as well.
GfxPlugin gfx_plugin = kEmptyGfx;
AudioPlugin audio_plugin = kEmptyAudio;
InputPlugin input_plugin = kEmptyInput;
RspPlugin rsp_plugin = kEmptyRsp;
std::array<std::string, 4> bound_plugin_names;
ControllerRecord controllers[4] = {{0, 0, PAK_NONE}, {0, 0, PAK_NONE}, {0, 0, PAK_NONE},
                                   {0, 0, PAK_NONE}};
GfxInfo gfx_info;
AudioInfo audio_info;
ControlInfo control_info;
RspInfo rsp_info;

const std::vector<PluginEntry>& plugin_list() { return g_list; }

std::string plugin_directory() { return plugin_settings.plugins_directory; }

void search_plugins() {
  g_list.clear();
  const std::string dir = plugin_directory();
  std::vector<DirEntry> entries;
  // An error does not end the scan by itself: entries read before it occurred are still tried, and
  // only an empty result returns early with an empty list.
  if (std::error_code ec = list_directory(dir, "*.so", entries, ListWhat::Files)) {
    log_line(LogLevel::Error, "Cannot read the plugin directory " + dir + ": " + ec.message());
    if (entries.empty()) return;
  }
  for (const DirEntry& entry : entries) {
    const std::string& file = entry.name;
    // The pattern matches without regard to case; only ".so" in lower case
    // is loaded.
    if (file.size() < 4 || file.compare(file.size() - 3, 3, ".so") != 0) continue;
    const std::string path = join_path(dir, file);
    log_line(LogLevel::Normal, path);
    log_line(LogLevel::Normal, "search_plugins (587, main_win)");
    DynamicLibrary library;
    if (!library.open(path)) {
      log_line(LogLevel::Error, "Cannot load plugin " + path + ": " + library.error());
      continue;
    }
    // The local object goes out of scope at the end of each pass, so this has to precede storing
    // the handle in the list. It also precedes the information check, so a library rejected there
    // stays loaded too.
    library.keep_loaded();  // plug-ins stay loaded until the program ends
    PluginInfo info;
    if (!read_info(library.handle(), info)) {
      log_line(LogLevel::Error, "Plugin " + path + " has no GetDllInfo; not listed");
      continue;
    }
    g_list.push_back(PluginEntry{file, display_name(info), library.handle(), info.type});
  }
}

int check_plugins_chosen() {
  static const char* const kMessages[4] = {
      "Choose graphics plugin in Configuration Dialog.",
      "Choose input plugin in Configuration Dialog.",
      "Choose audio plugin in Configuration Dialog.",
      "Choose RSP plugin in Configuration Dialog.",
  };
  // Works on one snapshot, so a change made by another thread while a message is open cannot mix
  // old and new names.
  const std::array<std::string, 4> chosen = chosen_plugins();
  for (int slot = 0; slot < 4; ++slot) {
    if (!find_entry(chosen[size_t(slot)])) {
      ui().message("Info", kMessages[slot], MessageIcon::Info);
      return 0;
    }
  }
  return 1;
}

int bind_plugins() {
  // Indexed by PluginSlot, so the order must follow that enum: graphics, input, audio, RSP.
  static const int kTypes[4] = {PLUGIN_TYPE_GFX, PLUGIN_TYPE_INPUT, PLUGIN_TYPE_AUDIO,
                                PLUGIN_TYPE_RSP};
  std::array<std::string, 4> names = chosen_plugins();
  if (!plugin_settings.overwrite_plugins_settings && rom_plugin_choices_hook) {
    // The hook runs with no lock held, on the internal name taken from the image, so the ROM must
    // be loaded before binding.
    const std::array<std::string, 4> per_rom = rom_plugin_choices_hook(rom_internal_name());
    for (int slot = 0; slot < 4; ++slot) {
      // A per-ROM choice counts only if that plug-in is listed under the right kind. Otherwise the
      // slot keeps the global choice; if only the audio name is unknown, the other three per-ROM
      // names still apply.
      if (!per_rom[slot].empty() && find_handle_of_type(per_rom[slot], kTypes[slot])) {
        names[slot] = per_rom[slot];
        set_chosen_plugin(slot, per_rom[slot]);  // shown as the choice during the run
      }
    }
  }
  // Captures names by reference and looks up at call time, so it sees the per-ROM replacements
  // made above.
  auto handle = [&](int slot) { return find_handle_of_type(names[slot], kTypes[slot]); };

  // Each stage is stored before its bind starts, so anyone watching sees which plug-in is being
  // loaded while its initiation is still going on.
  startup_stage.store(STAGE_LOADING_GFX);
  log_line(LogLevel::Normal, "Loading gfx -  " + names[SLOT_GFX]);
  bind_gfx(handle(SLOT_GFX), names[SLOT_GFX]);
  startup_stage.store(STAGE_LOADING_INPUT);
  log_line(LogLevel::Normal, "Loading input -  " + names[SLOT_INPUT]);
  bind_input(handle(SLOT_INPUT), names[SLOT_INPUT]);
  startup_stage.store(STAGE_LOADING_AUDIO);
  log_line(LogLevel::Normal, "Loading sound - " + names[SLOT_AUDIO]);
  bind_audio(handle(SLOT_AUDIO), names[SLOT_AUDIO]);
  startup_stage.store(STAGE_LOADING_RSP);
  log_line(LogLevel::Normal, "Loading RSP - " + names[SLOT_RSP]);
  bind_rsp(handle(SLOT_RSP), names[SLOT_RSP]);
  // A plug-in that is missing or fails to start does not change the result; its slot is simply
  // bound empty.
  return 1;
}

void configure_plugin(const std::string& name, void* parent) {
  void* h = find_plugin_handle(name);
  if (!h) return;
  const PluginRunControl& run = plugin_run_control;
  // Sampled once and used for the whole call, so that the closing step below always matches the
  // initiation step: either both happen or neither does.
  const bool running = run.running && run.running();
  const bool paused_here = running && run.pause_for_dialog && run.pause_for_dialog();

  PluginInfo info;
  read_info(h, info);
  // During a run the plug-ins were already initiated by bind_plugins, and doing it again would
  // replace their run records with the configuration ones. Outside a run they are initiated here
  // first, so that the dialog finds a started plug-in.
  if (!running) {
    switch (info.type) {
      case PLUGIN_TYPE_RSP:
        if (auto fn = library_function<InitiateRSPFn>(h, "InitiateRSP")) {
          g_rsp_cycle_count = 4;
          fn(make_rsp_info(false), &g_rsp_cycle_count);
        }
        break;
      case PLUGIN_TYPE_GFX:
        if (auto fn = library_function<InitiateGFXFn>(h, "InitiateGFX"))
          if (!fn(make_gfx_info(false)))
            ui().message("Info", "Failed to initiate gfx plugin.", MessageIcon::Info);
        break;
      case PLUGIN_TYPE_AUDIO:
        if (auto fn = library_function<InitiateAudioFn>(h, "InitiateAudio"))
          if (!fn(make_audio_info(false)))
            ui().message("Info", "Failed to initialize audio plugin.", MessageIcon::Info);
        break;
      case PLUGIN_TYPE_INPUT:
        initiate_controllers(h, info.version, make_control_info(false));
        break;
      default:
        break;
    }
  }
  // A failed initiation above only shows a message; the dialog is still opened, and the plug-in is
  // closed afterwards all the same.
  if (auto fn = library_function<DialogFn>(h, "DllConfig")) fn(parent);
  if (!running)
    if (auto fn = library_function<VoidFn>(h, "CloseDLL")) fn();
  // Resumes only what this call paused. An emulation the user had already paused stays paused
  // after the dialog closes.
  if (paused_here && run.resume_after_dialog) run.resume_after_dialog();
}

void test_plugin(const std::string& name, void* parent) { call_dialog(name, "DllTest", parent); }
void about_plugin(const std::string& name, void* parent) { call_dialog(name, "DllAbout", parent); }

void* find_plugin_handle(const std::string& name) {
  const PluginEntry* e = find_entry(name);
  return e ? e->handle : nullptr;
}

std::optional<std::string> find_plugin_name(const std::string& file_name, int type) {
  // Turns a file name into the display name that the other lookups expect. The first match in scan
  // order wins, and nothing is returned when no listed plug-in of that kind has the file name.
  for (const PluginEntry& e : g_list)
    if (e.type == type && iequals(e.file_name, file_name)) return e.name;
  return std::nullopt;
}
