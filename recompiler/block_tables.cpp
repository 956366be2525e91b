// The block table and the invalid-page table, in the low arena.
#include "platform/low_arena.h"
#include "recompiler/records.h"

PageBlock** blocks = static_cast<PageBlock**>(low_arena_alloc(0x100000 * sizeof(PageBlock*)));
uint8_t* invalid_code = static_cast<uint8_t*>(low_arena_alloc(0x100000));
