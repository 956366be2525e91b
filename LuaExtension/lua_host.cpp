/*
 * Runs Lua scripts for windows, one state per window at most. Requests from other threads enter a
 * locked queue, and lua_host_work drains it on the emulation thread, creating, starting, stopping
 * and dropping instances. Events then reach running scripts through call_callbacks, which walks
 * the instances and calls the function lists that register_callback keeps in each state's
 * registry. Calls from here into script code go through protected_call, which sets the time limit
 * and turns a failure into console text, a log line and a stopped script. Interrupts bypass the
 * queue, because a looping script would keep it from being read.
 */
#include "LuaExtension/lua_host.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <vector>

extern "C" {
#include <lualib.h>
}

#include "LuaExtension/lua_libs.h"
#include "LuaExtension/script_input.h"
#include "core/emu/emu_thread.h"
#include "core/events/events.h"
#include "core/ui/ui_services.h"

ScriptServices script_services;

namespace {

using Clock = std::chrono::steady_clock;

// Held by unique_ptr, so its address stays fixed when g_instances grows or shifts; the raw pointer
// stored in the Lua registry depends on that.
struct Instance {
  ScriptWindowPtr window;
  // Non-null from just before the main chunk runs until stop_script closes it. A script whose main
  // chunk has returned still counts as running, since its callbacks may be called.
  lua_State* L = nullptr;
  bool stopping = false;  // inside stop_script (its "T" callbacks run)
};

// ---- The queue (any thread) ------------------------------------------------------
std::mutex g_queue_lock;
std::deque<std::unique_ptr<HostMessage>> g_queue;  // under g_queue_lock
// Must equal the number of window_message entries in g_queue, so each push, pop, drop and clear
// adjusts it under the same lock.
size_t g_queued_window_messages = 0;               // under g_queue_lock

// ---- Emulation thread only ----------------------------------------------------------
std::vector<std::unique_ptr<Instance>> g_instances;  // in construction order
bool g_working = false;                              // inside lua_host_work

// Interrupt requests: the windows whose running code should give up.
std::mutex g_interrupt_lock;
// Compared by address only and never dereferenced, so an entry does not keep its window alive.
std::vector<const ScriptWindow*> g_interrupted;  // under g_interrupt_lock
std::atomic<bool> g_any_interrupt{false};

std::atomic<uint32_t> g_time_limit_ms{10000};
Clock::time_point g_deadline;  // of the call into Lua running now

// Callback lists use one-letter keys in the same registry, so "C" must not become a callback key:
// register_callback would replace this pointer with a table.
constexpr const char* kInstanceKey = "C";
constexpr int kHookInstructions = 10000;

Instance* find_instance(const ScriptWindow* w) {
  for (auto& i : g_instances)
    if (i->window.get() == w) return i.get();
  return nullptr;
}

// The registry is shared by all coroutines of a state, so this finds the instance from a
// coroutine's L too.
Instance* instance_of(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, kInstanceKey);
  Instance* inst = static_cast<Instance*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return inst;
}

void clear_interrupt(const ScriptWindow* w) {
  std::lock_guard<std::mutex> l(g_interrupt_lock);
  std::erase(g_interrupted, w);
  g_any_interrupt.store(!g_interrupted.empty());
}

// The atomic lets the hook skip the lock in the usual case of no request. A stale relaxed read
// only delays the stop until a later hook call.
bool interrupt_requested(const ScriptWindow* w) {
  if (!g_any_interrupt.load(std::memory_order_relaxed)) return false;
  std::lock_guard<std::mutex> l(g_interrupt_lock);
  return std::find(g_interrupted.begin(), g_interrupted.end(), w) != g_interrupted.end();
}

// Result of the count hook's checks: 0 go on, 1 interrupted, 2 out of time.
int hook_verdict(lua_State* L) {
  const Instance* inst = instance_of(L);
  if (inst && interrupt_requested(inst->window.get())) return 1;
  const uint32_t limit = g_time_limit_ms.load(std::memory_order_relaxed);
  if (limit && Clock::now() > g_deadline) return 2;
  return 0;
}

// Raised where the script is running (level 0 inside a hook), so the text
// names the file and line of the loop.
void count_hook(lua_State* L, lua_Debug*) {
  const int verdict = hook_verdict(L);
  if (!verdict) return;
  luaL_where(L, 0);
  if (verdict == 1)
    lua_pushliteral(L, "script stopped");
  else
    lua_pushfstring(L, "the script ran for more than %d ms without returning",
                    int(g_time_limit_ms.load(std::memory_order_relaxed)));
  lua_concat(L, 2);
  lua_error(L);
}

// Swallows the window's exceptions so that handle_error still goes on to stop the script.
void append_console(Instance& inst, const std::string& text) {
  try {
    inst.window->append_console(text);
  } catch (...) {
    log_line(LogLevel::Error, "Lua: a console line was lost");
  }
}

int panic(lua_State* L) {
  const char* msg = lua_tostring(L, -1);
  std::printf("Lua panic: %s\n", msg ? msg : "");
  std::fflush(stdout);
  try {
    ui().message("Lua Panic", msg ? msg : "", MessageIcon::Error);
  } catch (...) {
  }
  return 0;  // the library then ends the process
}

void stop_script(Instance& inst);

// The error on top of the stack: into the console and the log; the script
// stops.
void handle_error(Instance& inst) {
  std::string text;
  const int t = lua_type(inst.L, -1);
  if (t == LUA_TSTRING || t == LUA_TNUMBER) {
    size_t n = 0;
    const char* s = lua_tolstring(inst.L, -1, &n);
    text.assign(s, n);
  }
  lua_pop(inst.L, 1);
  append_console(inst, text + "\r\n");
  log_line(LogLevel::Error, "Lua error: " + text);
  if (!inst.stopping) stop_script(inst);
}

// Calls the function below nargs arguments on the stack. False when it
// failed (the error has been handled; the script is stopped unless it was
// stopping already).
bool protected_call(Instance& inst, int nargs) {
  g_deadline = Clock::now() + std::chrono::milliseconds(g_time_limit_ms.load());
  if (lua_pcall(inst.L, nargs, 0, 0) == 0) return true;
  handle_error(inst);
  return false;
}

// Is the function on top registered in the table at index t?
bool still_registered(lua_State* L, int t) {
  const int n = int(lua_objlen(L, t));
  for (int j = 1; j <= n; ++j) {
    lua_rawgeti(L, t, j);
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 1);
    if (same) return true;
  }
  return false;
}

// One instance's callbacks of a key. The list is taken as it is when the
// pass starts; a callback removed meanwhile is skipped. False when a call
// failed (the script is stopped).
bool call_instance_callbacks(Instance& inst, char key, int (*push_args)(lua_State*, const void*),
                             const void* data) {
  lua_State* L = inst.L;
  const int base = lua_gettop(L);
  const char name[2] = {key, 0};
  lua_getfield(L, LUA_REGISTRYINDEX, name);
  if (!lua_istable(L, -1)) {
    lua_settop(L, base);
    return true;
  }
  const int live = base + 1;
  const int n = int(lua_objlen(L, live));
  lua_createtable(L, n, 0);
  const int taken = base + 2;
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, live, i);
    lua_rawseti(L, taken, i);
  }
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, taken, i);
    if (!still_registered(L, live)) {
      lua_pop(L, 1);
      continue;
    }
    const int nargs = push_args ? push_args(L, data) : 0;
    if (!protected_call(inst, nargs)) {
      // During a stop the state is still open and the stack is restored; otherwise handle_error
      // has already closed it and L is dangling.
      if (inst.L) lua_settop(inst.L, base);
      return false;
    }
  }
  lua_settop(L, base);
  return true;
}

// The order matters. The stopping flag goes up first, so a failing "T" callback cannot re-enter
// and call_callbacks passes this instance by. The "T" callbacks and both releases need the open
// state, so lua_close follows them. Without a state this does nothing, so repeated stops are
// harmless.
void stop_script(Instance& inst) {
  if (!inst.L) return;
  inst.stopping = true;
  call_instance_callbacks(inst, 'T', nullptr, nullptr);
  release_script_breakpoints(inst.L);
  if (script_services.release_gui) script_services.release_gui(inst.L);
  lua_close(inst.L);
  inst.L = nullptr;
  inst.stopping = false;
  clear_interrupt(inst.window.get());
  try {
    inst.window->script_state_changed(false);
  } catch (...) {
  }
  log_line(LogLevel::Normal, "Lua stop");
}

void start_script(Instance& inst, const std::string& path) {
  // Drops a request made while no script was running, which would otherwise end the new script at
  // its first hook call.
  clear_interrupt(inst.window.get());
  lua_State* L = luaL_newstate();
  if (!L) {
    append_console(inst, "not enough memory\r\n");
    log_line(LogLevel::Error, "Lua error: not enough memory");
    return;
  }
  lua_atpanic(L, panic);
  // Stored before the libraries open, so instance_of works for whatever runs in this state from
  // here on.
  lua_pushlightuserdata(L, &inst);
  lua_setfield(L, LUA_REGISTRYINDEX, kInstanceKey);
  luaL_openlibs(L);
  open_print_functions(L);
  open_bit_functions(L);
  open_emu_library(L);
  open_memory_library(L);
  if (script_services.open_gui_libraries) script_services.open_gui_libraries(L);
  open_input_library(L);
  open_joypad_library(L);
  open_savestate_library(L);
  lua_settop(L, 0);
  lua_sethook(L, count_hook, LUA_MASKCOUNT, kHookInstructions);
  // Set before loading, since handle_error reads the message from inst.L and stop_script returns
  // early when it is null. A file that fails to load is therefore reported and closed just like a
  // script that fails while running.
  inst.L = L;
  try {
    inst.window->script_state_changed(true);
  } catch (...) {
  }
  if (luaL_loadfile(L, path.c_str()) != 0) handle_error(inst);
  else protected_call(inst, 0);
  log_line(LogLevel::Normal, "Lua run");
}

int push_controller(lua_State* L, const void* data) {
  lua_pushnumber(L, *static_cast<const int*>(data));
  return 1;
}

// Lua numbers are doubles, so values beyond 2^53 in magnitude may be rounded.
int push_window_message(lua_State* L, const void* data) {
  const HostMessage& m = *static_cast<const HostMessage*>(data);
  lua_pushnumber(L, double(m.handle));
  lua_pushnumber(L, double(m.message));
  lua_pushnumber(L, double(m.param1));
  lua_pushnumber(L, double(m.param2));
  return 4;
}

void handle(HostMessage& m) {
  switch (m.kind) {
    // A null window or a second construct for the same window is ignored, and `then` is not
    // called. Refusing null here also means find_instance(nullptr) finds nothing in the later
    // cases.
    case HostMessageKind::construct: {
      if (!m.window || find_instance(m.window.get())) break;
      auto inst = std::make_unique<Instance>();
      inst->window = m.window;
      log_line(LogLevel::Normal, "Lua construct");
      g_instances.push_back(std::move(inst));
      if (g_instances.size() == 1 && script_services.take_drawing_target) script_services.take_drawing_target();
      if (m.then) m.then();
      break;
    }
    case HostMessageKind::destruct: {
      auto it = std::find_if(g_instances.begin(), g_instances.end(),
                             [&m](const auto& i) { return i->window == m.window; });
      if (it == g_instances.end()) break;
      // Taken out of the list before stopping, so "T" callbacks run with the instance no longer
      // counted or found. The local pointer keeps it alive until its state is closed, and the
      // drawing target is released only after that.
      std::unique_ptr<Instance> inst = std::move(*it);
      g_instances.erase(it);
      stop_script(*inst);
      if (g_instances.empty() && script_services.release_drawing_target)
        script_services.release_drawing_target();
      log_line(LogLevel::Normal, "Lua destruct");
      break;
    }
    case HostMessageKind::run:
      if (Instance* inst = find_instance(m.window.get())) {
        stop_script(*inst);
        start_script(*inst, m.path);
      }
      break;
    case HostMessageKind::stop:
      if (Instance* inst = find_instance(m.window.get())) stop_script(*inst);
      break;
    case HostMessageKind::close_all: {
      // Each window's close posts its destruct; take copies first.
      std::vector<ScriptWindowPtr> windows;
      for (auto& i : g_instances) windows.push_back(i->window);
      for (auto& w : windows) w->post_close();
      break;
    }
    // Without a window, the request to open one carries a callback that posts reload again. Once
    // the construct has been handled, that second reload finds an instance and takes the first
    // branch.
    case HostMessageKind::reload:
      if (!g_instances.empty()) g_instances.front()->window->post_run_click();
      else if (script_services.open_script_window)
        script_services.open_script_window([] { lua_post_reload(); });
      break;
    case HostMessageKind::window_message:
      call_callbacks('M', push_window_message, &m);
      break;
  }
}

// The lock covers only the removal. The message is handled unlocked, so handlers and scripts can
// post new ones without deadlock.
std::unique_ptr<HostMessage> take_message() {
  std::lock_guard<std::mutex> l(g_queue_lock);
  if (g_queue.empty()) return nullptr;
  std::unique_ptr<HostMessage> m = std::move(g_queue.front());
  g_queue.pop_front();
  if (m->kind == HostMessageKind::window_message) --g_queued_window_messages;
  return m;
}

std::unique_ptr<HostMessage> message(HostMessageKind kind, ScriptWindowPtr w) {
  auto m = std::make_unique<HostMessage>();
  m->kind = kind;
  m->window = std::move(w);
  return m;
}

void screen_hook(bool screen_updated) { lua_vi_callbacks(screen_updated); }

}  // namespace

void append_console_text(std::string& box, const std::string& text) {
  // Tested before appending, so the box may end up above the limit until the next call. At 28671
  // characters nothing is cut; at 28672 the first 14336 go.
  if (box.size() > kConsoleTrimAbove) box.erase(0, box.size() / 2);
  box += text;
}

void lua_host_post(std::unique_ptr<HostMessage> m) {
  if (!m) return;
  std::lock_guard<std::mutex> l(g_queue_lock);
  if (m->kind == HostMessageKind::window_message) {
    // Reaching the limit means at least one window message is queued, so the search cannot fail.
    // With 10000 queued, the next one removes the oldest and the count goes to 9999 and back to
    // 10000; other kinds keep their place.
    if (g_queued_window_messages >= kMaxQueuedWindowMessages) {
      auto oldest = std::find_if(g_queue.begin(), g_queue.end(), [](const auto& q) {
        return q->kind == HostMessageKind::window_message;
      });
      g_queue.erase(oldest);
      --g_queued_window_messages;
    }
    ++g_queued_window_messages;
  }
  g_queue.push_back(std::move(m));
}

void lua_post_construct(ScriptWindowPtr w, std::function<void()> then) {
  auto m = message(HostMessageKind::construct, std::move(w));
  m->then = std::move(then);
  lua_host_post(std::move(m));
}
void lua_post_destruct(ScriptWindowPtr w) { lua_host_post(message(HostMessageKind::destruct, std::move(w))); }
void lua_post_run(ScriptWindowPtr w, const std::string& path) {
  auto m = message(HostMessageKind::run, std::move(w));
  m->path = path;
  lua_host_post(std::move(m));
}
void lua_post_stop(ScriptWindowPtr w) { lua_host_post(message(HostMessageKind::stop, std::move(w))); }
void lua_post_close_all() { lua_host_post(message(HostMessageKind::close_all, nullptr)); }
void lua_post_reload() { lua_host_post(message(HostMessageKind::reload, nullptr)); }
void lua_post_window_message(uint64_t handle, uint32_t msg, int64_t param1, int64_t param2) {
  auto m = message(HostMessageKind::window_message, nullptr);
  m->handle = handle;
  m->message = msg;
  m->param1 = param1;
  m->param2 = param2;
  lua_host_post(std::move(m));
}

void lua_host_interrupt(const ScriptWindowPtr& w) {
  if (!w) return;
  std::lock_guard<std::mutex> l(g_interrupt_lock);
  // The list holds a window once however often the request is repeated.
  if (std::find(g_interrupted.begin(), g_interrupted.end(), w.get()) == g_interrupted.end())
    g_interrupted.push_back(w.get());
  g_any_interrupt.store(true);
}

void lua_host_work() {
  // A nested call, made while a message is being handled, returns at once; the outer loop picks up
  // whatever was queued meanwhile.
  if (g_working) return;
  g_working = true;
  while (std::unique_ptr<HostMessage> m = take_message()) {
    try {
      handle(*m);
    } catch (const std::exception& e) {
      log_line(LogLevel::Error, std::string("Lua: a request failed: ") + e.what());
    }
  }
  g_working = false;
}

// After a failure, instances that were already called are called again for the same event: with A,
// B, C and a failing B, the order is A, B, A, C. The loop ends because the failed script has no
// state left and is skipped.
void call_callbacks(char key, int (*push_args)(lua_State*, const void*), const void* data) {
  bool again = true;
  while (again) {
    again = false;
    for (size_t i = 0; i < g_instances.size(); ++i) {
      Instance& inst = *g_instances[i];
      if (!inst.L || inst.stopping) continue;
      if (!call_instance_callbacks(inst, key, push_args, data)) {
        again = true;
        break;
      }
    }
  }
}

void lua_vi_callbacks(bool screen_updated) {
  call_callbacks('V', nullptr, nullptr);
  if (screen_updated &&
      (!script_services.screen_callbacks_allowed || script_services.screen_callbacks_allowed()))
    call_callbacks('S', nullptr, nullptr);
}

void lua_call_input_callbacks(int port) { call_callbacks('I', push_controller, &port); }

int lua_instance_count() { return int(g_instances.size()); }
int lua_running_count() {
  return int(std::count_if(g_instances.begin(), g_instances.end(), [](const auto& i) { return i->L; }));
}

void lua_host_shutdown() {
  {
    std::lock_guard<std::mutex> l(g_queue_lock);
    g_queue.clear();
    g_queued_window_messages = 0;
  }
  const bool any = !g_instances.empty();
  // Each instance leaves the list before its "T" callbacks run, as in a destruct. The queue was
  // cleared first, so requests pending at that point are dropped unhandled.
  while (!g_instances.empty()) {
    std::unique_ptr<Instance> inst = std::move(g_instances.front());
    g_instances.erase(g_instances.begin());
    stop_script(*inst);
  }
  if (any && script_services.release_drawing_target) script_services.release_drawing_target();
}

void lua_set_time_limit_ms(uint32_t ms) { g_time_limit_ms.store(ms); }

void install_script_host() {
  event_hook_pause_turn = lua_host_work;
  run_start_hook = lua_host_work;
  script_vi_hook = screen_hook;
  install_script_input();
}

ScriptWindow* script_window_of(lua_State* L) {
  Instance* inst = instance_of(L);
  return inst ? inst->window.get() : nullptr;
}

void script_console(lua_State* L, const char* text, size_t length) {
  Instance* inst = instance_of(L);
  if (!inst) return;
  // Called from C functions that Lua runs, so a C++ exception must not travel up through Lua's own
  // frames.
  try {
    inst->window->append_console(std::string(text, length));
  } catch (...) {
  }
}

bool call_script_function(lua_State* L, int nargs) {
  Instance* inst = instance_of(L);
  // protected_call works on inst->L's stack, so a call from a coroutine, whose arguments lie on
  // another stack, is refused. Calls during a stop are refused too.
  if (!inst || inst->L != L || inst->stopping) {
    lua_pop(L, nargs + 1);
    return false;
  }
  return protected_call(*inst, nargs);
}

// Index 1 is the function and index 2 the key's list, created on first use. Adding does not check
// for duplicates, and removing takes out only the first match: removing f from {f, g, f} leaves
// {g, f}. The flag is read before lua_settop discards it.
int register_callback(lua_State* L, char key) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  const bool remove = lua_toboolean(L, 2) != 0;
  lua_settop(L, 1);
  const char name[2] = {key, 0};
  lua_getfield(L, LUA_REGISTRYINDEX, name);
  if (!lua_istable(L, 2)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, 2);
    lua_setfield(L, LUA_REGISTRYINDEX, name);
  }
  const int n = int(lua_objlen(L, 2));
  if (!remove) {
    lua_pushvalue(L, 1);
    lua_rawseti(L, 2, n + 1);
    return 0;
  }
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, 2, i);
    const bool same = lua_rawequal(L, -1, 1) != 0;
    lua_pop(L, 1);
    if (!same) continue;
    // As table.remove: the later entries move down.
    for (int j = i; j < n; ++j) {
      lua_rawgeti(L, 2, j + 1);
      lua_rawseti(L, 2, j);
    }
    lua_pushnil(L);
    lua_rawseti(L, 2, n);
    return 0;
  }
  // luaL_error does not return and may skip destructors, so no C++ object that needs one may be
  // alive here.
  return luaL_error(L, "unregisterFunction(%s): not found function", name);
}
