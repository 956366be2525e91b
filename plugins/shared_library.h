// Shared objects loaded for the rest of the program (never unloaded: the
// plug-ins stay loaded from the scan to the end of the process), and the
// directory listing the plug-in scan uses.
#pragma once
#include <string>
#include <vector>

// dlopen with RTLD_NOW | RTLD_LOCAL; null and a readable reason on failure.
void* load_library(const std::string& path, std::string& error);

// The address of an exported symbol, or null.
void* library_symbol_address(void* handle, const char* name);

// An exported function as its exact declared pointer type.
template <class Fn>
Fn library_function(void* handle, const char* name) {
  return reinterpret_cast<Fn>(library_symbol_address(handle, name));
}

// Names of the entries of dir (not the directories among them) whose name
// ends in suffix exactly and has at least one character before it, sorted
// without regard to case. False and a reason when dir cannot be read.
bool list_files_with_suffix(const std::string& dir, const std::string& suffix,
                            std::vector<std::string>& names, std::string& error);
