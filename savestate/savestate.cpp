/*
 * Hands save and load requests from other threads to the emulation thread and reports how they
 * ended. Each kind has a single request slot guarded by g_lock; posting fills it and sets its bit
 * in run_state.savestate_request, and the interrupt handler comes back through the event hooks to
 * take the request and serve it. Done calls run after the lock is released. savestate_command
 * builds on this: with emulation paused and parked it polls for the outcome, otherwise it leaves
 * the request pending. The file functions below do the actual work and keep the success flag
 * current.
 */
#include "savestate/savestate.h"

#include <atomic>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/emu/emu_thread.h"
#include "core/emu/run_state.h"
#include "core/events/events.h"
#include "core/ui/ui_services.h"
#include "memory/cart/save_files.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "rom/rom_image.h"
#include "savestate/savestate_file.h"
#include "settings/settings.h"

std::function<std::string(const std::string&, const std::string&)> savestate_alert_text;

namespace {

constexpr uint32_t kSaveBit = 1;
constexpr uint32_t kLoadBit = 2;

std::atomic<int> g_slot{0};
std::atomic<bool> g_succeeded{true};

struct Request {
  bool pending = false;
  std::optional<std::string> path;  // none: the current slot
  SavestateDone done;
};
std::mutex g_lock;  // the two requests
Request g_save, g_load;

Request& request_of(SavestateKind kind) { return kind == SavestateKind::save ? g_save : g_load; }
uint32_t bit_of(SavestateKind kind) { return kind == SavestateKind::save ? kSaveBit : kLoadBit; }

// Takes the pending request of that kind, if any.
std::optional<Request> take_request(SavestateKind kind) {
  std::lock_guard<std::mutex> l(g_lock);
  Request& r = request_of(kind);
  if (!r.pending) return std::nullopt;
  Request taken = std::move(r);
  // Moving leaves the pending flag set, so this reset is what marks the slot free.
  r = Request{};
  return taken;
}

void finish(const Request& r, bool ok, const std::string& path) {
  // The flag is stored first, so a done call already reads the new value from savestate_succeeded.
  g_succeeded.store(ok, std::memory_order_release);
  if (r.done) r.done(ok, path);
}

void alert(const char* key, const char* english) {
  if (!settings.alert_saves_errors.get()) return;
  ui().status_text(0, savestate_alert_text ? savestate_alert_text(key, english) : key);
}

void show_slot(const char* what) {
  ui().status_text(0, std::string(what) + " slot " + std::to_string(g_slot.load()));
}

// The file of a request; a slot save moves to the next slot first when
// `Auto Increment Save Slot` is on (explicit files leave the slot alone).
std::string file_of(const Request& r, SavestateKind kind) {
  if (r.path) return *r.path;
  // Moving on before the save keeps the slot just written current, so a following load reads it
  // back. Slot 3 goes to 4, and 9 wraps to 0.
  if (kind == SavestateKind::save && settings.auto_increment_save_slot.get())
    g_slot.store((g_slot.load() + 1) % 10);
  return slot_file_path(g_slot.load());
}

bool emulation_running() { return run_state.emulation_running.load(std::memory_order_acquire) != 0; }
bool emulation_paused() { return run_state.emulation_paused.load(std::memory_order_acquire) != 0; }

// Carries out the pending request of that kind, if any.
void serve_request(SavestateKind kind) {
  std::optional<Request> r = take_request(kind);
  if (!r) return;
  // The path is settled when the request is served, not when it was posted, so a slot chosen in
  // between counts. It also has to come before show_slot, which then names the slot moved to.
  const std::string path = file_of(*r, kind);
  const bool save = kind == SavestateKind::save;
  show_slot(save ? "saving" : "loading");
  finish(*r, save ? save_savestate_file(path) : load_savestate_file(path), path);
}

// The interrupt handler serves the requests through these.
const bool kHooksInstalled = (event_hook_save_state = save_savestate,
                              event_hook_load_state = load_savestate, true);

}  // namespace

int current_savestate_slot() { return g_slot.load(); }

void select_slot(int n) {
  if (n >= 0 && n <= 9) g_slot.store(n);
}

std::string slot_file_path(int slot) {
  return join_path(save_directory, rom_file_stem() + ".st" + char('0' + slot));
}

bool savestate_succeeded() { return g_succeeded.load(std::memory_order_acquire); }

void post_savestate_request(SavestateKind kind, std::optional<std::string> path, SavestateDone done) {
  // The replaced request is carried out of the locked block, because its done call may post again
  // and g_lock is not recursive.
  Request replaced;
  {
    std::lock_guard<std::mutex> l(g_lock);
    Request& r = request_of(kind);
    if (r.pending) replaced = std::move(r);
    r = Request{true, std::move(path), std::move(done)};
    // The bit is set under the same lock as the slot, so a withdrawal on another thread cannot
    // clear the bit of a newer request.
    run_state.savestate_request.fetch_or(bit_of(kind), std::memory_order_acq_rel);
  }
  if (replaced.pending && replaced.done) replaced.done(false, replaced.path.value_or(""));
}

void drop_savestate_requests() {
  std::vector<Request> dropped;
  {
    std::lock_guard<std::mutex> l(g_lock);
    for (Request* r : {&g_save, &g_load}) {
      if (r->pending) dropped.push_back(std::move(*r));
      *r = Request{};
    }
    run_state.savestate_request.fetch_and(~(kSaveBit | kLoadBit), std::memory_order_acq_rel);
  }
  for (const Request& r : dropped)
    if (r.done) r.done(false, r.path.value_or(""));
}

bool withdraw_savestate_request(SavestateKind kind, const std::string& path) {
  Request withdrawn;
  {
    std::lock_guard<std::mutex> l(g_lock);
    Request& r = request_of(kind);
    // A slot request has no path and compares unequal to any string, so only a request posted with
    // an explicit file can be withdrawn.
    if (!r.pending || r.path != path) return false;
    withdrawn = std::move(r);
    r = Request{};
    run_state.savestate_request.fetch_and(~bit_of(kind), std::memory_order_acq_rel);
  }
  if (withdrawn.done) withdrawn.done(false, path);
  return true;
}

SavestateCommand savestate_command(SavestateKind kind, std::optional<std::string> path,
                                   uint32_t parked_timeout_ms) {
  if (!emulation_running()) return SavestateCommand::no_rom;
  if (!emulation_paused() || !wait_until_parked(parked_timeout_ms)) {
    post_savestate_request(kind, std::move(path));
    return SavestateCommand::pending;
  }
  // The parked emulation thread carries it out on its next turn of the
  // pause loop; the outcome comes back through the done call.
  auto outcome = std::make_shared<std::atomic<int>>(-1);
  // outcome stays -1 until the done call stores 1 or 0. It is shared because this function may
  // return pending first, and the done call would then write to a local that no longer exists.
  post_savestate_request(kind, std::move(path),
                         [outcome](bool ok, const std::string&) { outcome->store(ok ? 1 : 0); });
  // A thread parked inside a delay slot keeps the request for later.
  for (uint32_t waited = 0;; ++waited) {
    // A stored outcome takes precedence over a run that has since ended or resumed. Each round
    // sleeps at least 1 ms, so the wait lasts roughly parked_timeout_ms or somewhat longer.
    const int o = outcome->load();
    if (o >= 0) return o ? SavestateCommand::done : SavestateCommand::failed;
    if (!emulation_running()) return SavestateCommand::failed;
    if (!emulation_paused() || waited >= parked_timeout_ms) return SavestateCommand::pending;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void save_savestate() { serve_request(SavestateKind::save); }
void load_savestate() { serve_request(SavestateKind::load); }

bool save_savestate_file(const std::string& path) {
  std::vector<uint8_t> content, file;
  std::string error;
  // The steps stop at the first failure, whose reason is in error. Building and compressing happen
  // in memory, so a failure in either leaves an existing file at path untouched.
  if (!build_savestate(content, error) || !gzip_content(content, file, error) ||
      !write_file_atomic(path, file.data(), file.size(), error)) {
    std::fprintf(stderr, "Savestate \"%s\" was not written: %s\n", path.c_str(), error.c_str());
    // The status bar said "saving"; it must not stay as if the save went through.
    ui().status_text(0, "Savestate not written: " + error);
    // Callers that come here directly bypass finish, so the flag is set here as well.
    g_succeeded.store(false, std::memory_order_release);
    return false;
  }
  g_succeeded.store(true, std::memory_order_release);
  return true;
}

bool load_savestate_file(const std::string& path) {
  std::vector<uint8_t> content;
  std::string error;
  bool ok = false;
  switch (read_savestate_file(path, content, error)) {
    case SavestateRead::not_found:
      std::printf("Savestate \"%s\" not found.\n", path.c_str());
      std::fflush(stdout);
      alert("Savestates Wrong Slot", "You have selected wrong save slot or save doesn't exist");
      break;
    case SavestateRead::failed:
      std::fprintf(stderr, "Savestate \"%s\" was not loaded: %s.\n", path.c_str(), error.c_str());
      break;
    case SavestateRead::read: {
      const SavestateLoadResult r = apply_savestate(content.data(), content.size());
      switch (r.outcome) {
        case SavestateLoad::loaded: ok = true; break;
        // The machine has already been replaced, but the movie part did not follow, so the load
        // counts as failed. load_movie_part has printed the reason.
        case SavestateLoad::loaded_no_movie: break;
        case SavestateLoad::wrong_rom:
          std::fprintf(stderr, "Savestate \"%s\" was not loaded: it is from another ROM or version.\n",
                       path.c_str());
          alert("Savestates Wrong Region", "This savestate is from another ROM or version");
          break;
        // apply_savestate finds damage in its checking pass, so the running machine is unchanged.
        case SavestateLoad::damaged:
          std::fprintf(stderr, "Savestate \"%s\" was not loaded: %s.\n", path.c_str(), r.error.c_str());
          break;
      }
      break;
    }
  }
  g_succeeded.store(ok, std::memory_order_release);
  return ok;
}
