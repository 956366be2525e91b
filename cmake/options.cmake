option(TARVANE_BUILD_TESTS "Build the test programs" ON)
option(TARVANE_BUILD_BENCH "Build the benchmarks" ON)
option(TARVANE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TARVANE_FUZZ "Build the libFuzzer targets (clang only)" OFF)
option(TARVANE_TSAN "Build with ThreadSanitizer (the run-loop tests and savestates taken by a parked thread)" OFF)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

set(TARVANE_WARNINGS -Wall -Wextra)
# GCC 12's optimiser reports false overlaps in std::string's operator+
# (libstdc++ inlined into "text" + string), nowhere in code of ours.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()

# Determinism: no contraction of a*b+c into FMA, rounding mode honoured,
# no fast-math anywhere.
add_compile_options(-ffp-contract=off -frounding-math -fno-strict-aliasing)

if(TARVANE_SANITIZE OR TARVANE_FUZZ)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${_san})
  # GCC 12 reports false "may be used uninitialized" warnings on globals
  # under the sanitizers' instrumentation.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  add_link_options(${_san})
endif()
if(TARVANE_FUZZ)
  add_compile_definitions(TARVANE_FUZZING=1)
  # Coverage instrumentation everywhere, so libFuzzer sees the branches of
  # the library a target tests, not only its harness; the harnesses add
  # -fsanitize=fuzzer for libFuzzer's main (fuzz/CMakeLists.txt).
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(TARVANE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
