// Inline code of the COP0 moves whose registers have plain write rules:
// MFC0 and DMFC0 read the 32-bit register sign-extended, MTC0 and DMTC0
// store rt's low word under the register's mask. Random (brought up to the
// count when read), Count, Compare, Status, Cause (whose writes check for
// interrupts and may move execution) and Context (a merge with the kept
// bits) stay with their operation.
#include "core/r4300/state.h"
#include "recompiler/decoder.h"
#include "recompiler/x86/generators.h"
#include "recompiler/x86/regcache.h"

namespace x86 {

namespace {

void gen_mfc0() {
  const OperandsRC0& f = cur_record->f.rc0;
  if (f.rd_number == CP0_RANDOM) {
    gen_delegate();
    return;
  }
  emit_instruction_start();
  const Reg t = rc_allocate_for_write(word_of(f.rt));
  mov_reg_m32(t, abs32(f.rd));
}

// The mask of the bits a write keeps; false for the read-only and missing
// registers (Random, BadVAddr, PRId, CacheErr, XContext, 7, 21-25, 31).
bool write_mask(unsigned reg, uint32_t& mask) {
  switch (reg) {
    case CP0_INDEX: mask = 0x8000003F; return true;
    case CP0_ENTRYLO0:
    case CP0_ENTRYLO1: mask = 0x3FFFFFFF; return true;
    case CP0_PAGEMASK: mask = 0x01FFE000; return true;
    case CP0_ENTRYHI: mask = 0xFFFFE0FF; return true;
    case CP0_ECC: mask = 0xFF; return true;
    case CP0_TAGLO: mask = 0x0FFFFFC0; return true;
    case CP0_TAGHI: mask = 0; return true;
    case CP0_WIRED:
    case CP0_EPC:
    case CP0_CONFIG:
    case CP0_LLADDR:
    case CP0_WATCHLO:
    case CP0_WATCHHI:
    case CP0_ERROREPC: mask = 0xFFFFFFFF; return true;
    default: return false;
  }
}

// Writes with side effects or a merge: the operation.
bool delegated(unsigned reg) {
  return reg == CP0_COUNT || reg == CP0_COMPARE || reg == CP0_STATUS || reg == CP0_CAUSE ||
         reg == CP0_CONTEXT;
}

void gen_mtc0() {
  const OperandsRC0& f = cur_record->f.rc0;
  const unsigned reg = f.rd_number & 31;
  if (delegated(reg)) {
    gen_delegate();
    return;
  }
  emit_instruction_start();
  uint32_t mask = 0;
  if (!write_mask(reg, mask)) return;  // a read-only or missing register: ignored
  if (mask == 0) {
    mov_m32_imm32(abs32(f.rd), 0);
    return;
  }
  const Reg v = rc_allocate(word_of(f.rt));
  if (mask == 0xFFFFFFFF) {
    mov_m32_reg(abs32(f.rd), v);
  } else {
    const Reg s = rc_allocate(nullptr);
    mov_reg_reg(s, v);
    alu_reg_imm32(AND, s, mask);
    mov_m32_reg(abs32(f.rd), s);
  }
  if (reg == CP0_WIRED) mov_m32_imm32(abs32(&r4300.cop0[CP0_RANDOM]), 31);
}

}  // namespace

void install_cop0_generators() {
  rc_generators[ID_MFC0] = rc_generators[ID_DMFC0] = gen_mfc0;
  rc_generators[ID_MTC0] = rc_generators[ID_DMTC0] = gen_mtc0;
}

}  // namespace x86
