// The Lua script host: one script instance per script window, each with its
// own Lua 5.1 state while its script runs. The windows live on the window
// thread (or are the batch runner's consoles); everything that touches a
// Lua state happens on the emulation thread, which takes the windows'
// requests from one queue in lua_host_work().
//
// Callbacks a script registers, by key: "V" per VI, "S" per screen update,
// "I" per controller read, "T" when the script stops, "M" per main-window
// message. A callback that fails stops its script; the others go on.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct lua_State;

// ---- The window side ---------------------------------------------------------
// What the host asks of a script window. Called on the emulation thread;
// a Qt window forwards each call to its own thread. The host keeps the
// window object alive while messages or an instance name it, so an
// implementation that outlives its widget must tell (and ignore calls)
// itself.
class ScriptWindow {
 public:
  virtual ~ScriptWindow() = default;
  // Appends text to the window's console (see append_console_text).
  virtual void append_console(const std::string& text) = 0;
  // The script was started (true: "Run" reads "Restart", "Stop" enabled)
  // or stopped (false: "Run", "Stop" disabled).
  virtual void script_state_changed(bool running) = 0;
  // "Close ALL Instance": the window closes, which posts its destruct.
  virtual void post_close() = 0;
  // The reload hotkey: the window acts as if "Run" was clicked.
  virtual void post_run_click() = 0;
};
using ScriptWindowPtr = std::shared_ptr<ScriptWindow>;

// Appends to a console text as the script window's edit box does: when
// the box already holds more than 28671 characters, its first half is
// deleted first.
void append_console_text(std::string& box, const std::string& text);
constexpr size_t kConsoleTrimAbove = 0x6FFF;

// ---- Messages -----------------------------------------------------------------
enum class HostMessageKind : uint32_t {
  construct = 0,       // create the window's instance, then call `then`
  destruct = 1,        // stop the script, drop the instance
  run = 2,             // (re)start the script at `path`
  stop = 3,            // stop the script
  close_all = 4,       // ask every script window to close
  reload = 5,          // restart the first window's script (or open a window)
  window_message = 6,  // a main-window message for the "M" callbacks
};

struct HostMessage {
  HostMessageKind kind = HostMessageKind::stop;
  ScriptWindowPtr window;       // the script window (none for 4, 5, 6)
  std::string path;             // run: the script file
  std::function<void()> then;   // construct: called once the instance exists
  // window_message: the main window's handle, the message and its two
  // parameters, passed to the "M" callbacks as four numbers.
  uint64_t handle = 0;
  uint32_t message = 0;
  int64_t param1 = 0;
  int64_t param2 = 0;
};

// Any thread: appends a message. Window messages beyond kMaxQueuedWindowMessages
// queued at once drop the oldest of them (nothing else is dropped).
void lua_host_post(std::unique_ptr<HostMessage> m);
constexpr size_t kMaxQueuedWindowMessages = 10000;
void lua_post_construct(ScriptWindowPtr w, std::function<void()> then = {});
void lua_post_destruct(ScriptWindowPtr w);
void lua_post_run(ScriptWindowPtr w, const std::string& path);
void lua_post_stop(ScriptWindowPtr w);
void lua_post_close_all();
void lua_post_reload();
void lua_post_window_message(uint64_t handle, uint32_t message, int64_t param1, int64_t param2);

// Any thread: makes the window's script give up the Lua code it is running
// now with the error "script stopped" (a script stuck in a loop cannot see
// the queue). The window's Stop button calls it before posting the stop.
void lua_host_interrupt(const ScriptWindowPtr& w);

// Emulation thread: handles the queued messages until the queue is empty.
// Runs at every controller read, in every turn of the pause loop and when
// a run starts.
void lua_host_work();

// ---- Dispatch -------------------------------------------------------------------
// Calls the key's callbacks of every running script, instance by instance
// in construction order. `push_args` pushes the arguments (it is called
// once per callback, with the callback on the stack top) and returns their
// count. A failing callback stops its script and the pass starts again at
// the first instance.
void call_callbacks(char key, int (*push_args)(lua_State* L, const void* data), const void* data);

// The per-VI call-out of the screen hook: the "V" callbacks, then the "S"
// callbacks when the screen was updated in this VI.
void lua_vi_callbacks(bool screen_updated);

// ---- Lifetime and state -------------------------------------------------------
// Number of instances and of running scripts (emulation thread, or while
// none runs).
int lua_instance_count();
int lua_running_count();
// Stops every script and drops every instance at once, without the queue:
// for the end of the program, when no emulation thread runs.
void lua_host_shutdown();
// Wall time one call into a script (its main chunk or one callback) may
// take before it is stopped with an error; 0 = no limit. Default 10 s.
void lua_set_time_limit_ms(uint32_t ms);

// ---- What the shell provides -----------------------------------------------------
// The host's keyboard and mouse as input.get shows them: keys by virtual
// key code (lock keys: toggled on), the cursor in the main window's client
// coordinates.
struct HostInputState {
  bool down[256] = {};
  int mouse_x = 0;
  int mouse_y = 0;
};

struct ScriptServices {
  // The keyboard and mouse now; null: nothing pressed, the cursor at 0, 0
  // (batch runs).
  std::function<HostInputState()> host_input;
  // The drawing libraries (gui, wgui), opened between memory and input in
  // every new state; and the release of a state's drawing objects when its
  // script stops. Null: not provided.
  std::function<void(lua_State*)> open_gui_libraries;
  std::function<void(lua_State*)> release_gui;
  // Whether the "S" callbacks may run after a screen update (the drawing
  // target exists); null: they always may.
  std::function<bool()> screen_callbacks_allowed;
  // The scripts' drawing target: taken when the first script window's
  // instance is constructed, released when the last one is destructed or
  // the host shuts down. Null: nothing to take.
  std::function<void()> take_drawing_target;
  std::function<void()> release_drawing_target;
  // Command 6020: open a new script window whose construct message carries
  // `then` (the reload repeats once the window exists). Null: no windows
  // can be opened (batch runs), and a reload without windows does nothing.
  std::function<void(std::function<void()> then)> open_script_window;
  // The program's debug log (emu.debugview); null: the log of ui().
  std::function<void(const std::string&)> debug_view;
  // emu.exit(code): the batch runner closes the ROM and exits with the
  // code; null: the ROM is closed.
  std::function<void(int code)> exit;
};
extern ScriptServices script_services;

// Hooks the host into the run: the pause loop, the start of each run, the
// screen hook and the controller reads. Idempotent.
void install_script_host();

// ---- For the libraries -------------------------------------------------------------
// The window of the script that runs in L (never null while it runs).
ScriptWindow* script_window_of(lua_State* L);
// Calls the function below nargs arguments on L's stack with the host's
// error handling, as a callback is called: a failure goes to the console
// and the log and stops the script, which closes L. False when the call
// failed (or L runs no script: the function and arguments are dropped).
bool call_script_function(lua_State* L, int nargs);
// Registration (f [, remove]) under a key for the function at stack index 1;
// raises Lua errors. Used by every library's registration function.
int register_callback(lua_State* L, char key);
