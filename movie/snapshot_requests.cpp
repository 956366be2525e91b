#include "movie/snapshot_requests.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "savestate/savestate.h"

namespace {

// Each request has its serial; a done call of an older one (withdrawn or
// replaced) changes nothing.
std::atomic<uint32_t> g_serial{0};
std::atomic<bool> g_save_pending{false};
std::atomic<bool> g_load_pending{false};
std::atomic<bool> g_succeeded{true};

// The outstanding request's kind and path; held by the done calls and the
// withdrawal, so a request either finishes before it is withdrawn or finds
// itself withdrawn.
std::mutex g_lock;
SavestateKind g_kind = SavestateKind::save;
std::string g_path;

std::atomic<bool>& pending_of(SavestateKind kind) {
  return kind == SavestateKind::save ? g_save_pending : g_load_pending;
}

void request(SavestateKind kind, const std::string& path) {
  uint32_t serial;
  {
    std::lock_guard<std::mutex> l(g_lock);
    serial = g_serial.fetch_add(1) + 1;
    g_kind = kind;
    g_path = path;
    pending_of(kind).store(true);
  }
  // Outside the lock: a request it replaces reports through its done call.
  post_savestate_request(kind, path, [serial, kind](bool ok, const std::string& used) {
    {
      std::lock_guard<std::mutex> l(g_lock);
      if (g_serial.load() == serial) {
        g_succeeded.store(ok);
        pending_of(kind).store(false);
        return;
      }
    }
    // Withdrawn while it was being carried out: the movie that wanted this
    // snapshot is gone, and so goes the file.
    if (ok && kind == SavestateKind::save) {
      std::error_code ec;
      std::filesystem::remove(used, ec);
    }
  });
}

}  // namespace

void request_movie_snapshot_save(const std::string& path) { request(SavestateKind::save, path); }
void request_movie_snapshot_load(const std::string& path) { request(SavestateKind::load, path); }
bool movie_snapshot_save_pending() { return g_save_pending.load(); }
bool movie_snapshot_load_pending() { return g_load_pending.load(); }
bool movie_snapshot_request_succeeded() { return g_succeeded.load(); }

bool withdraw_movie_snapshot_request() {
  SavestateKind kind;
  std::string path;
  bool saved;
  {
    std::lock_guard<std::mutex> l(g_lock);
    kind = g_kind;
    path = g_path;
    saved = kind == SavestateKind::save && !g_save_pending.load() && g_succeeded.load();
    // Its done call, from here or from the thread carrying it out, now
    // finds a newer serial.
    g_serial.fetch_add(1);
    g_save_pending.store(false);
    g_load_pending.store(false);
  }
  withdraw_savestate_request(kind, path);
  return saved;
}
