// What a call prints on standard output or standard error, for tests of the
// program's console lines.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

template <class Fn>
std::string stdout_of(Fn&& fn) {
  testing::internal::CaptureStdout();
  fn();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

template <class Fn>
std::string stderr_of(Fn&& fn) {
  testing::internal::CaptureStderr();
  fn();
  std::fflush(stderr);
  return testing::internal::GetCapturedStderr();
}
