// Savestates of the running ROM: ten slots per ROM and explicitly named
// files, saved and loaded on the emulation thread.
//
// A request records what to do and with which file ({kind, path}; no path
// means the current slot) under a lock, then sets its bit of the pending
// savestate request (bit 0 save, bit 1 load). The emulation thread serves
// it in the interrupt handler: a load at the next call of the handler, a
// save after the next interrupt raised to the processor, and either one at
// once while the thread is parked in the pause loop. Savestates are taken
// and loaded only between instructions outside a delay slot (the handler
// keeps a request pending until then), so every file holds a moment the
// machine can continue from.
//
// Slot files: the save directory, the ROM's good name as one file-name
// component, ".st" and the slot digit ("Save/GOOD NAME.st3").
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

enum class SavestateKind { save, load };

// ---- Slots -----------------------------------------------------------------
// The current slot, 0 to 9; it survives across ROMs and runs.
int current_savestate_slot();
// Makes slot n (0 to 9) current; other values are ignored.
void select_slot(int n);
// The slot file of the running ROM.
std::string slot_file_path(int slot);

// The success flag: 1 after a save or load that went through, 0 after one
// that failed (read by the movie recorder).
bool savestate_succeeded();

// ---- Requests --------------------------------------------------------------
// Called on the emulation thread once a request has been carried out (ok)
// or has failed, with the file it used; also (ok false, from the thread
// that caused it) when the request was replaced or dropped unserved.
using SavestateDone = std::function<void(bool ok, const std::string& path)>;

// Leaves a request for the emulation thread. A request of the same kind
// that is still pending is replaced (its done call reports failure). Any
// thread; also before a ROM starts (the runner's load before the first VI).
void post_savestate_request(SavestateKind kind, std::optional<std::string> path,
                            SavestateDone done = {});

// The commands' way in (window thread; never the emulation thread, which
// would wait for itself). Unpaused, the request is left
// pending and carried out at the next interrupt. Paused, the call waits
// until the emulation thread is parked (at most parked_timeout_ms), has it
// carry the request out at once and returns its outcome; when the thread
// does not park in time, the request stays pending.
enum class SavestateCommand { done, failed, pending, no_rom };
SavestateCommand savestate_command(SavestateKind kind, std::optional<std::string> path,
                                   uint32_t parked_timeout_ms = 2000);

// Drops the requests no run will serve (the end of a run); their done
// calls report failure.
void drop_savestate_requests();

// Withdraws the pending request of that kind when it names `path` (a movie
// that is stopped before its snapshot was saved or loaded); its done call
// reports failure. False when no such request is pending: it was served,
// replaced or is being served now.
bool withdraw_savestate_request(SavestateKind kind, const std::string& path);

// ---- Served on the emulation thread ------------------------------------------
// The interrupt handler's call-outs: carry out the pending save or load
// request, if one is pending.
void save_savestate();
void load_savestate();

// Saves the machine now into `path` / loads it from `path`, with the
// messages and alerts of a request; true when it went through. Emulation
// thread, between instructions.
bool save_savestate_file(const std::string& path);
bool load_savestate_file(const std::string& path);

// ---- What the shell provides -------------------------------------------------
// The text shown in the status bar for an alert's language key ("Savestates
// Wrong Slot", "Savestates Wrong Region") and its English default; unset,
// the key itself is shown. Alerts appear only while `Alert Saves errors`
// is on.
extern std::function<std::string(const std::string& key, const std::string& english)>
    savestate_alert_text;
