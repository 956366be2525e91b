// Where the program keeps its files, and how names copied from Windows are
// found on a case-sensitive file system.
//
// Program directory: the directory of the running executable (from
// /proc/self/exe), ending in '/'. When that directory is not writable the
// user's data directory takes its place: $XDG_DATA_HOME/tarvane/, or
// ~/.local/share/tarvane/ when XDG_DATA_HOME is unset or not absolute
// (created on first use). The environment variable TARVANE_PROGRAM_DIR, or
// set_program_dir(), overrides both (tests, portable installs).
//
// Directory names: each program directory has one spelling that is used
// both to create it and to look it up:
//   "Save"        savestates and cartridge saves
//   "Mempaks"     controller pak images
//   "lang"        language files
//   "ScreenShots" screenshots
//   "plugin"      plug-in libraries (the build tree's layout)
// A copy of a Windows installation may hold "save" or "Plugin" instead;
// resolve_path() opens such a directory when the canonical one is missing,
// and ensure_program_dirs() does not create a second one beside it.
#pragma once
#include <string>
#include <string_view>

enum class ProgramDir { Save, Mempaks, Lang, ScreenShots, Plugin };

// The canonical spelling of a directory name ("Save", ...), without '/'.
const char* program_dir_name(ProgramDir d);

// The program directory, ending in '/'.
std::string program_dir();
// The choice program_dir() makes for an executable directory: `exe_dir`
// itself when writable, else the user's data directory (created).
std::string program_dir_for(const std::string& exe_dir);
// The directory of the executable itself, ending in '/' (never the fall-back).
std::string executable_dir();
// Overrides the program directory ("" returns to the computed one); a
// missing trailing '/' is added.
void set_program_dir(const std::string& dir);

// program_dir() + canonical name + '/', resolved with resolve_path() so an
// existing directory spelt differently is used.
std::string program_subdir(ProgramDir d);
// Like program_subdir(), but for read-only data shipped with the program
// (plug-ins, languages): when the directory under the program directory is
// missing or empty (the writable fall-back or TARVANE_PROGRAM_DIR is in
// use) the one beside the executable is returned if it exists.
std::string data_subdir(ProgramDir d);
// Creates the five directories under the program directory unless a
// directory of that name exists in any letter case. False when one could
// not be created (one stderr line each).
bool ensure_program_dirs();

// Returns `path` when it exists. Otherwise each missing component is
// replaced by the unique entry of its parent directory that matches it
// without regard to case; when a component has no match or several, the
// rest of the path is returned as given (so a file about to be created keeps
// the caller's spelling). Relative paths resolve against the current
// directory and stay relative.
std::string resolve_path(const std::string& path);

// A path stored in a settings file written on Windows: '\' becomes '/'.
std::string stored_path(std::string_view text);
// Joins a directory and a name with exactly one '/' between them.
std::string join_path(std::string_view dir, std::string_view name);
