/*
 * Wraps dlopen and dlsym for plug-in loading and lists a directory's matching files, with failures
 * reported through return values and, where given, an error string.
 */
#include "plugins/shared_library.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

void* load_library(const std::string& path, std::string& error) {
  // Clears any earlier error, so the message read below belongs to this dlopen.
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = why ? why : "unknown error";
  }
  return handle;
}

void* library_symbol_address(void* handle, const char* name) {
  // A null handle is RTLD_DEFAULT on Linux, which would search the whole program.
  if (!handle) return nullptr;
  return dlsym(handle, name);
}

namespace {
std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

bool list_files_with_suffix(const std::string& dir, const std::string& suffix,
                            std::vector<std::string>& names, std::string& error) {
  namespace fs = std::filesystem;
  names.clear();
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    // Kept apart from ec: a failed type query must not end the listing.
    std::error_code type_ec;
    if (it->is_directory(type_ec)) continue;
    names.push_back(std::move(name));
  }
  if (ec) {
    error = ec.message();
    return false;
  }
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    std::string la = lower(a), lb = lower(b);
    // "A.so" and "a.so" tie in lower case; byte order then decides, whatever the directory order.
    return la != lb ? la < lb : a < b;
  });
  return true;
}
