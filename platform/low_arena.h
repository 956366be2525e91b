// Low arena: one reservation below 2 GiB holding everything generated code
// names by absolute 32-bit address (processor state, RDRAM, handler tables,
// block tables, instruction records, code buffers).
#pragma once
#include <cstddef>
#include <cstdint>

// Reserves the arena on first use. Prints a clear message and exits with
// status 1 when the kernel refuses a mapping below 2 GiB.
void low_arena_init();

// Zeroed, 64-byte aligned memory from the data part (read/write).
void* low_arena_alloc(size_t size);
void low_arena_free(void* p, size_t size);

// Memory from the executable part (read/write/execute), 16-byte aligned.
void* exec_alloc(size_t size);
// Grows a buffer by allocate-copy-free; returns the new address.
void* exec_grow(void* p, size_t old_size, size_t new_size);
void exec_free(void* p, size_t size);

// True when p lies inside the arena (so its address fits in 31 bits).
bool in_low_arena(const void* p);

// Typed helper: one zeroed T in the arena.
template <class T> T* low_arena_new() {
  return static_cast<T*>(low_arena_alloc(sizeof(T)));
}
