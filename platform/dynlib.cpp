/*
 * Owns at most one dlopen handle per object. open drops the previous handle first, symbol works
 * only while a handle is held, and both leave the reason for a failure in error_. A move takes the
 * handle and leaves null behind, so the source's destructor has nothing to close.
 */
#include "platform/dynlib.h"

#include <dlfcn.h>

#include <filesystem>
#include <utility>

DynamicLibrary::~DynamicLibrary() {
  if (!keep_) close();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      keep_(other.keep_),
      path_(std::move(other.path_)),
      error_(std::move(other.error_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    // A library marked by keep_loaded stays mapped here too: its handle is overwritten without
    // dlclose.
    if (!keep_) close();
    handle_ = std::exchange(other.handle_, nullptr);
    keep_ = other.keep_;
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
  }
  return *this;
}

bool DynamicLibrary::open(const std::string& path) {
  close();
  error_.clear();
  if (path.empty()) {
    error_ = "empty library path";
    return false;
  }
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  if (ec) {
    error_ = path + ": " + ec.message();
    return false;
  }
  path_ = abs.string();
  dlerror();
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* e = dlerror();
    error_ = e ? e : (path_ + ": cannot be loaded");
    return false;
  }
  return true;
}

void* DynamicLibrary::symbol(const char* name) {
  if (!handle_) {
    error_ = "no library is open";
    return nullptr;
  }
  // A symbol's value may itself be null, so dlerror is emptied first and asked again afterwards to
  // tell that case from a failed lookup.
  dlerror();
  void* p = dlsym(handle_, name);
  const char* e = dlerror();
  if (e) {
    error_ = e;
    return nullptr;
  }
  if (!p) error_ = std::string(name) + ": symbol is null";
  else error_.clear();
  return p;
}

void* library_symbol(void* handle, const char* name) {
  return handle ? dlsym(handle, name) : nullptr;
}

void DynamicLibrary::close() {
  if (handle_) {
    dlclose(handle_);
    handle_ = nullptr;
  }
}
