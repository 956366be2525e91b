/*
 * Interprets the RSP's scalar instructions, handing coprocessor work to the cop0 and cop2
 * routines. su_run fetches a word from IMEM, puts it in rsp.inst and calls through primary_ops,
 * which may dispatch again through special_ops or regimm_ops. Handlers take no arguments: they
 * decode rsp.inst and work on the global rsp. Branches change only rsp.next_pc, which is how the
 * delay slot comes about. The tables are filled by a static constructor before su_run can use
 * them.
 */
#include "su.h"

#include "cop0.h"
#include "cop2.h"
#include "state.h"

namespace {

using Op = void (*)();

uint32_t rs_val() { return rsp.gpr[inst_rs()]; }
uint32_t rt_val() { return rsp.gpr[inst_rt()]; }
// Register 0 is written like any other and cleared after every instruction.
void set_rd(uint32_t v) { rsp.gpr[inst_rd()] = v; }
void set_rt(uint32_t v) { rsp.gpr[inst_rt()] = v; }

// The mask keeps the target word-aligned inside the 4 KB IMEM. The instruction after the branch is
// already chosen by su_run, so it still runs before the target.
void branch_to(uint32_t target) { rsp.next_pc = target & 0xFFC; }
void branch_if(bool taken) {
  // The offset counts words from the delay slot: at pc 0x100 an immediate of 0xFFFF gives 0x104 -
  // 4 = 0x100, a branch to itself.
  if (taken) branch_to(rsp.pc + 4 + (uint32_t(inst_simm()) << 2));
}
// The link register receives the address after the delay slot.
void link(uint32_t reg) { rsp.gpr[reg] = (rsp.pc + 8) & 0xFFC; }

// ---- data memory: big-endian, any alignment, wrapping at 4 KB ----
uint32_t address() { return rs_val() + uint32_t(inst_simm()); }
// Going byte by byte lets each address wrap by itself: four bytes from 0xFFE come from 0xFFE,
// 0xFFF, 0x000 and 0x001.
uint32_t load(uint32_t addr, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | dmem_read8(addr + i);
  return v;
}
void store(uint32_t addr, uint32_t v, int bytes) {
  // Runs from the last byte back, since the low byte of v belongs at the highest address.
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) dmem_write8(addr + i, uint8_t(v));
}

// ---- SPECIAL ----
void op_sll() { set_rd(rt_val() << inst_sa()); }
void op_srl() { set_rd(rt_val() >> inst_sa()); }
void op_sra() { set_rd(uint32_t(int32_t(rt_val()) >> inst_sa())); }
// The mask keeps the count in 0..31; a C++ shift of a 32-bit value by 32 or more is undefined.
void op_sllv() { set_rd(rt_val() << (rs_val() & 31)); }
void op_srlv() { set_rd(rt_val() >> (rs_val() & 31)); }
void op_srav() { set_rd(uint32_t(int32_t(rt_val()) >> (rs_val() & 31))); }
void op_jr() { branch_to(rs_val()); }
void op_jalr() {
  // Read before linking, because rd may be the same register as rs.
  const uint32_t target = rs_val();
  link(inst_rd());
  branch_to(target);
}
void op_break() { cop0_break(); }
// The RSP has no overflow exception: ADD and SUB are ADDU and SUBU.
void op_addu() { set_rd(rs_val() + rt_val()); }
void op_subu() { set_rd(rs_val() - rt_val()); }
void op_and() { set_rd(rs_val() & rt_val()); }
void op_or() { set_rd(rs_val() | rt_val()); }
void op_xor() { set_rd(rs_val() ^ rt_val()); }
void op_nor() { set_rd(~(rs_val() | rt_val())); }
void op_slt() { set_rd(int32_t(rs_val()) < int32_t(rt_val())); }
void op_sltu() { set_rd(rs_val() < rt_val()); }
void op_nop() {}

// ---- REGIMM: the linking forms link whether or not they branch ----
void op_bltz() { branch_if(int32_t(rs_val()) < 0); }
void op_bgez() { branch_if(int32_t(rs_val()) >= 0); }
void op_bltzal() {
  // Tested before linking, because rs may be register 31 itself.
  const bool taken = int32_t(rs_val()) < 0;
  link(31);
  branch_if(taken);
}
void op_bgezal() {
  const bool taken = int32_t(rs_val()) >= 0;
  link(31);
  branch_if(taken);
}

// ---- primary ----
Op special_ops[64];
Op regimm_ops[32];
void op_special() { special_ops[rsp.inst & 63](); }
void op_regimm() { regimm_ops[inst_rt()](); }
// branch_to drops everything above bit 11, so the opcode bits shifted along do no harm.
void op_j() { branch_to(rsp.inst << 2); }
void op_jal() {
  link(31);
  branch_to(rsp.inst << 2);
}
void op_beq() { branch_if(rs_val() == rt_val()); }
void op_bne() { branch_if(rs_val() != rt_val()); }
void op_blez() { branch_if(int32_t(rs_val()) <= 0); }
void op_bgtz() { branch_if(int32_t(rs_val()) > 0); }
void op_addiu() { set_rt(rs_val() + uint32_t(inst_simm())); }
void op_slti() { set_rt(int32_t(rs_val()) < inst_simm()); }
// The immediate is sign-extended first and then compared unsigned, so 0xFFFF stands for
// 0xFFFFFFFF.
void op_sltiu() { set_rt(rs_val() < uint32_t(inst_simm())); }
void op_andi() { set_rt(rs_val() & inst_uimm()); }
void op_ori() { set_rt(rs_val() | inst_uimm()); }
void op_xori() { set_rt(rs_val() ^ inst_uimm()); }
void op_lui() { set_rt(inst_uimm() << 16); }
void op_cop0() {
  switch (inst_rs()) {
    case 0x00: set_rt(cop0_read(inst_rd())); break;  // MFC0
    case 0x04: cop0_write(inst_rd(), rt_val()); break;  // MTC0
    default: break;
  }
}
// The narrow signed cast extends the sign: byte 0x80 becomes 0xFFFFFF80.
void op_lb() { set_rt(uint32_t(int8_t(load(address(), 1)))); }
void op_lh() { set_rt(uint32_t(int16_t(load(address(), 2)))); }
void op_lw() { set_rt(load(address(), 4)); }
void op_lbu() { set_rt(load(address(), 1)); }
void op_lhu() { set_rt(load(address(), 2)); }
void op_sb() { store(address(), rt_val(), 1); }
void op_sh() { store(address(), rt_val(), 2); }
void op_sw() { store(address(), rt_val(), 4); }

// Opcodes the RSP lacks (multiply, divide, doublewords, the other
// coprocessors, unaligned and linked forms) do nothing.
Op primary_ops[64];

struct Tables {
  Tables() {
    // Every slot gets a callable routine first, so dispatch needs no null check whatever the
    // instruction word holds.
    for (Op& o : primary_ops) o = op_nop;
    for (Op& o : special_ops) o = op_nop;
    for (Op& o : regimm_ops) o = op_nop;
    const struct { uint32_t code; Op op; } primary[] = {
        {0x00, op_special}, {0x01, op_regimm}, {0x02, op_j},     {0x03, op_jal},
        {0x04, op_beq},     {0x05, op_bne},    {0x06, op_blez},  {0x07, op_bgtz},
        {0x08, op_addiu},   {0x09, op_addiu},  {0x0A, op_slti},  {0x0B, op_sltiu},
        {0x0C, op_andi},    {0x0D, op_ori},    {0x0E, op_xori},  {0x0F, op_lui},
        {0x10, op_cop0},    {0x12, cop2_op},   {0x20, op_lb},    {0x21, op_lh},
        {0x23, op_lw},      {0x24, op_lbu},    {0x25, op_lhu},   {0x28, op_sb},
        {0x29, op_sh},      {0x2B, op_sw},     {0x32, lwc2_op},  {0x3A, swc2_op},
    };
    for (const auto& p : primary) primary_ops[p.code] = p.op;
    const struct { uint32_t code; Op op; } special[] = {
        {0x00, op_sll},  {0x02, op_srl},  {0x03, op_sra},  {0x04, op_sllv}, {0x06, op_srlv},
        {0x07, op_srav}, {0x08, op_jr},   {0x09, op_jalr}, {0x0D, op_break}, {0x20, op_addu},
        {0x21, op_addu}, {0x22, op_subu}, {0x23, op_subu}, {0x24, op_and},  {0x25, op_or},
        {0x26, op_xor},  {0x27, op_nor},  {0x2A, op_slt},  {0x2B, op_sltu},
    };
    for (const auto& p : special) special_ops[p.code] = p.op;
    regimm_ops[0x00] = op_bltz;
    regimm_ops[0x01] = op_bgez;
    regimm_ops[0x10] = op_bltzal;
    regimm_ops[0x11] = op_bgezal;
  }
};
const Tables tables;

}  // namespace

uint64_t su_run(uint64_t budget) {
  rsp.pc = *rsp_info.sp_pc & 0xFFC;
  rsp.next_pc = (rsp.pc + 4) & 0xFFC;
  // Bit 0 of SP_STATUS is read only here; inside the loop a halt takes effect through rsp.halted.
  rsp.halted = (*rsp_info.sp_status & 1) != 0;
  const uint32_t* imem = reinterpret_cast<const uint32_t*>(rsp_info.imem);
  uint64_t n = 0;
  rsp.loading_reg = -1;  // a halted RSP has no load in flight
  while (!rsp.halted && n < budget) {
    rsp.inst = imem[rsp.pc >> 2];
    // Passes the previous instruction's load on to this one. It has to happen before the handler
    // runs, since lwc2_op overwrites loading_reg and loading_before.
    rsp.loaded_reg = rsp.loading_reg;
    if (rsp.loaded_reg >= 0) rsp.loaded_before = rsp.loading_before;
    rsp.loading_reg = -1;
    const uint32_t pc = rsp.pc;
    rsp.pc = rsp.next_pc;
    rsp.next_pc = (rsp.next_pc + 4) & 0xFFC;
    // Branches see their own address in rsp.pc for the target.
    const uint32_t after = rsp.pc;
    rsp.pc = pc;
    primary_ops[rsp.inst >> 26]();
    // Moves on to the address saved before the handler ran; a taken branch shows up one
    // instruction later, through next_pc.
    rsp.pc = after;
    rsp.gpr[0] = 0;
    ++n;
  }
  *rsp_info.sp_pc = rsp.pc;
  rsp_instructions += n;
  return n;
}
