/*
 * Chooses the directory the program keeps its files in and finds files whose stored spelling
 * differs in letter case. An override wins over a cached result, which comes from
 * TARVANE_PROGRAM_DIR or from testing the executable's directory for write access. Subdirectory
 * lookups append a fixed name to that directory and pass it through resolve_path(), so creation
 * and lookup arrive at the same spelling. The override and the cache share one lock; the path
 * functions work from their arguments and the file system.
 */
#include "platform/paths.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/ascii.h"
#include "platform/dir_list.h"

namespace fs = std::filesystem;

namespace {

// Guards g_override and g_computed. It is not recursive, so code that holds it must not call
// program_dir().
std::mutex g_lock;
std::string g_override;  // set_program_dir / TARVANE_PROGRAM_DIR
// Empty means not computed yet. A TARVANE_PROGRAM_DIR value is stored here too, so
// set_program_dir() still takes precedence over it.
std::string g_computed;  // cached computed directory

// An empty string becomes "/", the root, which is why set_program_dir() tests for empty before
// calling this.
std::string with_slash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

std::string exe_dir_uncached() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) {
    fs::path cwd = fs::current_path(ec);
    return with_slash(ec ? std::string(".") : cwd.string());
  }
  return with_slash(exe.parent_path().string());
}

std::string fallback_dir() {
  std::string base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    // Without a usable HOME the result is /tmp/.local/share/tarvane/.
    base = std::string(home && home[0] ? home : "/tmp") + "/.local/share";
  }
  std::string dir = with_slash(base) + "tarvane/";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) std::fprintf(stderr, "Could not create %s (%s)\n", dir.c_str(), ec.message().c_str());
  return dir;
}

// The caller holds g_lock. The environment and the write test are consulted only until a result is
// cached, so later changes to either have no effect.
std::string computed_dir() {
  if (g_computed.empty()) {
    if (const char* env = std::getenv("TARVANE_PROGRAM_DIR"); env && env[0]) {
      g_computed = with_slash(env);
    } else {
      g_computed = program_dir_for(exe_dir_uncached());
    }
  }
  return g_computed;
}

bool is_directory(const std::string& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// A directory that cannot be opened yields the end iterator and so counts as empty.
bool has_entries(const std::string& p) {
  std::error_code ec;
  return fs::directory_iterator(p, ec) != fs::directory_iterator();
}

}  // namespace

const char* program_dir_name(ProgramDir d) {
  switch (d) {
    case ProgramDir::Save: return "Save";
    case ProgramDir::Mempaks: return "Mempaks";
    case ProgramDir::Lang: return "lang";
    case ProgramDir::ScreenShots: return "ScreenShots";
    case ProgramDir::Plugin: return "plugin";
  }
  return "";
}

std::string program_dir() {
  std::lock_guard<std::mutex> l(g_lock);
  return g_override.empty() ? computed_dir() : g_override;
}

std::string program_dir_for(const std::string& exe_dir) {
  std::string dir = with_slash(exe_dir);
  return access(dir.c_str(), W_OK) == 0 ? dir : fallback_dir();
}

std::string executable_dir() { return exe_dir_uncached(); }

void set_program_dir(const std::string& dir) {
  std::lock_guard<std::mutex> l(g_lock);
  g_override = dir.empty() ? std::string() : with_slash(dir);
}

std::string program_subdir(ProgramDir d) {
  return with_slash(resolve_path(program_dir() + program_dir_name(d)));
}

std::string data_subdir(ProgramDir d) {
  std::string own = program_subdir(d);
  // ensure_program_dirs() creates the program directory's own copy empty:
  // only one that holds something takes the place of the shipped data.
  if (is_directory(own) && has_entries(own)) return own;
  std::string beside = with_slash(resolve_path(executable_dir() + program_dir_name(d)));
  return is_directory(beside) ? beside : own;
}

bool ensure_program_dirs() {
  bool ok = true;
  for (ProgramDir d : {ProgramDir::Save, ProgramDir::Mempaks, ProgramDir::Lang, ProgramDir::ScreenShots,
                       ProgramDir::Plugin}) {
    std::string dir = program_subdir(d);
    if (is_directory(dir)) continue;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
      std::fprintf(stderr, "Could not create %s (%s)\n", dir.c_str(), ec.message().c_str());
      ok = false;
    }
  }
  return ok;
}

// Works from left to right, so each lookup searches the parent as already corrected. With only
// /data/save on disk, "/data/Save/" keeps "data", finds one match for "Save" and returns
// "/data/save/".
std::string resolve_path(const std::string& path) {
  std::error_code ec;
  // symlink_status() does not follow a final link, so a dangling link counts as existing and keeps
  // its name.
  if (path.empty() || fs::exists(fs::symlink_status(path, ec))) return path;

  // Split into components, keeping a leading '/' and a trailing '/'.
  bool absolute = path.front() == '/';
  bool trailing = path.back() == '/';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) parts.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }

  std::string out = absolute ? "/" : "";
  // Once false, the remaining components are appended without touching the disk, since their
  // parent is unknown.
  bool matching = true;  // false once a component could not be resolved
  for (size_t k = 0; k < parts.size(); ++k) {
    const std::string& part = parts[k];
    std::string candidate = out + part;
    if (matching && part != "." && part != ".." && !fs::exists(fs::symlink_status(candidate, ec))) {
      std::vector<DirEntry> entries;
      std::string parent = out.empty() ? std::string(".") : out;
      std::string found;
      int count = 0;
      if (!list_directory(parent, "*", entries)) {
        for (const DirEntry& e : entries)
          if (iequals(e.name, part)) {
            found = e.name;
            ++count;
          }
      }
      // With both "Save" and "SAVE" present, a request for "save" counts two matches and stays as
      // written rather than picking one.
      if (count == 1) candidate = out + found;
      else matching = false;
    }
    out = candidate;
    if (k + 1 < parts.size()) out += '/';
  }
  if (trailing && (out.empty() || out.back() != '/')) out += '/';
  return out;
}

std::string stored_path(std::string_view text) {
  std::string r(text);
  for (char& c : r)
    if (c == '\\') c = '/';
  return r;
}

std::string join_path(std::string_view dir, std::string_view name) {
  std::string r(dir);
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  if (r.empty()) return std::string(name);
  if (r.back() != '/') r += '/';
  r += name;
  return r;
}
