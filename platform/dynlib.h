// Shared-object loading (dlopen/dlsym) behind a small RAII handle.
//
// A library is always opened from an absolute path with RTLD_NOW | RTLD_LOCAL,
// so the loader's search path never decides which file runs and missing
// symbols show up at load time. A relative path is made absolute against the
// current directory first.
//
// Closing policy: the destructor closes the library (dlclose) unless
// keep_loaded() was called. The plug-in host calls keep_loaded() on every
// library it hands entry points from, because a plug-in's threads or atexit
// handlers may still run its code until the program ends.
#pragma once
#include <string>

// An exported symbol of a library kept loaded by handle (DynamicLibrary::
// handle()), or null when the handle is null or the library lacks it.
void* library_symbol(void* handle, const char* name);

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Opens the library (closing one held before). False on failure, with
  // the loader's message in error().
  bool open(const std::string& path);
  // Address of an exported symbol, or null (error() tells why).
  void* symbol(const char* name);
  // The symbol cast to a function pointer type: lib.function<void (*)(int)>("X").
  template <class Fn> Fn function(const char* name) {
    return reinterpret_cast<Fn>(symbol(name));
  }
  // Closes now (a no-op when nothing is open). Ignores keep_loaded().
  void close();
  // The destructor will leave the library mapped.
  void keep_loaded() { keep_ = true; }

  bool is_open() const { return handle_ != nullptr; }
  void* handle() const { return handle_; }
  const std::string& path() const { return path_; }
  // The last failure's text ("" after a success).
  const std::string& error() const { return error_; }

 private:
  void* handle_ = nullptr;
  bool keep_ = false;
  std::string path_;
  std::string error_;
};
