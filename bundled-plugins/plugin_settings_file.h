// The settings file of a bundled plug-in: `file_name` beside the plug-in's
// shared object, or the file an environment variable names.
#pragma once
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "platform/ini_file.h"

namespace plugin_files {

// The directory of the shared object this code is linked into, with its
// final '/', or "" when the loader cannot say.
inline std::string plugin_directory() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&plugin_directory), &info) || !info.dli_fname) return "";
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Loads the settings; a missing file gives an empty one (the defaults).
inline IniFile load_settings(const char* environment_variable, const char* file_name) {
  const char* env = std::getenv(environment_variable);
  const std::string path = env && *env ? std::string(env) : plugin_directory() + file_name;
  IniFile ini;
  ini.load(path);
  return ini;
}

}  // namespace plugin_files
