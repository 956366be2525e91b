#include "platform/dynlib.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// The C library's own file, found from one of its functions.
std::string libc_path() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&strlen), &info) || !info.dli_fname) return {};
  std::error_code ec;
  return std::filesystem::canonical(info.dli_fname, ec).string();
}

TEST(DynamicLibrary, LoadsByAbsolutePathAndFindsSymbols) {
  std::string path = libc_path();
  ASSERT_FALSE(path.empty());
  DynamicLibrary lib;
  ASSERT_TRUE(lib.open(path)) << lib.error();
  EXPECT_TRUE(lib.is_open());
  EXPECT_EQ(lib.path(), path);
  auto fn = lib.function<size_t (*)(const char*)>("strlen");
  ASSERT_NE(fn, nullptr) << lib.error();
  EXPECT_EQ(fn("four"), 4u);

  EXPECT_EQ(lib.symbol("no_such_symbol_in_libc"), nullptr);
  EXPECT_NE(lib.error().find("no_such_symbol_in_libc"), std::string::npos) << lib.error();

  // By handle, as the plug-in host looks entries up.
  EXPECT_EQ(library_symbol(lib.handle(), "strlen"), lib.symbol("strlen"));
  EXPECT_EQ(library_symbol(lib.handle(), "no_such_symbol_in_libc"), nullptr);
  EXPECT_EQ(library_symbol(nullptr, "strlen"), nullptr);

  DynamicLibrary moved = std::move(lib);
  EXPECT_FALSE(lib.is_open());
  EXPECT_NE(moved.symbol("strlen"), nullptr);
  moved.close();
  EXPECT_FALSE(moved.is_open());
  EXPECT_EQ(moved.symbol("strlen"), nullptr);
}

TEST(DynamicLibrary, BareNamesNeverUseTheSearchPath) {
  // "libc.so.6" is on every search path; as a bare name it means a file in
  // the current directory, which does not exist.
  DynamicLibrary lib;
  EXPECT_FALSE(lib.open("libc.so.6"));
  EXPECT_FALSE(lib.error().empty());
  EXPECT_FALSE(lib.open("/nonexistent/dir/plugin.so"));
  EXPECT_NE(lib.error().find("/nonexistent/dir/plugin.so"), std::string::npos) << lib.error();
  EXPECT_FALSE(lib.open(""));
}

TEST(DynamicLibrary, DestructorClosesUnlessKept) {
  // A small system library nobody else loads: libanl sits beside libc.
  std::string path = std::filesystem::path(libc_path()).parent_path() / "libanl.so.1";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " not present";
  if (dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) GTEST_SKIP() << "already loaded by the process";

  { DynamicLibrary lib; ASSERT_TRUE(lib.open(path)) << lib.error(); }
  EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "closed by the destructor";

  { DynamicLibrary lib; ASSERT_TRUE(lib.open(path)); lib.keep_loaded(); }
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(h, nullptr) << "kept loaded";
  if (h) dlclose(h);  // drops only the reference taken just now
}

}  // namespace
