#include "platform/low_arena.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr uintptr_t kHint = 0x40000000;           // 1 GiB
constexpr uintptr_t kLimit = 0x80000000;          // 2 GiB
constexpr size_t kDataSize = size_t(192) << 20;   // data part
constexpr size_t kCodeSize = size_t(768) << 20;   // executable part: code buffers and records
constexpr size_t kTotal = kDataSize + kCodeSize;

// A simple allocator over one region: a bump pointer plus exact-size free
// lists (buffers here are freed and re-requested in the same few sizes).
struct Region {
  uint8_t* base = nullptr;
  size_t size = 0;
  size_t used = 0;
  size_t align = 64;
  std::map<size_t, std::vector<uint8_t*>> free_lists;

  void* alloc(size_t n, const char* what) {
    n = (n + align - 1) & ~(align - 1);
    if (n == 0) n = align;
    auto it = free_lists.find(n);
    if (it != free_lists.end() && !it->second.empty()) {
      uint8_t* p = it->second.back();
      it->second.pop_back();
      std::memset(p, 0, n);
      return p;
    }
    if (used + n > size) {
      std::fprintf(stderr, "low arena: %s part exhausted (%zu bytes requested, %zu of %zu in use)\n",
                   what, n, used, size);
      std::abort();
    }
    uint8_t* p = base + used;
    used += n;
    return p;  // fresh anonymous pages are zero
  }
  void free(void* p, size_t n) {
    if (!p) return;
    n = (n + align - 1) & ~(align - 1);
    if (n == 0) n = align;
    free_lists[n].push_back(static_cast<uint8_t*>(p));
  }
};

// Everything lives in one function-local object so the arena works from
// any other file's static initialisers, whatever their order.
struct Arena {
  std::mutex lock;
  Region data;
  Region code;
  bool ready = false;
};
Arena& arena() {
  static Arena a;
  return a;
}

void reserve() {
  // MAP_FIXED_NOREPLACE never clobbers an existing mapping; try a few
  // places below 2 GiB before giving up.
  for (uintptr_t hint = kHint; hint + kTotal <= kLimit; hint += 0x8000000) {
    void* p = mmap(reinterpret_cast<void*>(hint), kTotal, PROT_READ | PROT_WRITE | PROT_EXEC,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED) continue;
    if (reinterpret_cast<uintptr_t>(p) + kTotal > kLimit) {
      munmap(p, kTotal);
      continue;
    }
    uint8_t* b = static_cast<uint8_t*>(p);
    // The data part need not be executable.
    mprotect(b, kDataSize, PROT_READ | PROT_WRITE);
    arena().data.base = b;
    arena().data.size = kDataSize;
    arena().data.align = 64;
    arena().code.base = b + kDataSize;
    arena().code.size = kCodeSize;
    arena().code.align = 16;
    arena().ready = true;
    return;
  }
  std::fprintf(stderr,
               "Tarvane: the kernel refused to map %zu MiB below 2 GiB (%s); "
               "the emulator needs a low arena for its processor state and code.\n",
               kTotal >> 20, std::strerror(errno));
  std::exit(1);
}

void ensure() {
  if (!arena().ready) reserve();
}

}  // namespace

void low_arena_init() {
  std::lock_guard<std::mutex> l(arena().lock);
  ensure();
}

void* low_arena_alloc(size_t size) {
  std::lock_guard<std::mutex> l(arena().lock);
  ensure();
  return arena().data.alloc(size, "data");
}

void low_arena_free(void* p, size_t size) {
  std::lock_guard<std::mutex> l(arena().lock);
  arena().data.free(p, size);
}

void* exec_alloc(size_t size) {
  std::lock_guard<std::mutex> l(arena().lock);
  ensure();
  return arena().code.alloc(size, "code");
}

void* exec_grow(void* p, size_t old_size, size_t new_size) {
  void* q = exec_alloc(new_size);
  if (p) {
    std::memcpy(q, p, old_size < new_size ? old_size : new_size);
    exec_free(p, old_size);
  }
  return q;
}

void exec_free(void* p, size_t size) {
  std::lock_guard<std::mutex> l(arena().lock);
  arena().code.free(p, size);
}

bool in_low_arena(const void* p) {
  auto a = reinterpret_cast<const uint8_t*>(p);
  return arena().ready && a >= arena().data.base && a < arena().data.base + kTotal;
}
