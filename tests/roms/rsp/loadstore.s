# RSP vector loads and stores at every misalignment, across the end of data
# memory (addresses 0xFF0 + m, m = 0..15, wrap to 0x000).
#
# The main processor runs three RSP programs. Before each it fills data
# memory with the pattern byte(i) = (7 i + 1) & 0xFF, copies the program
# into instruction memory and starts it (SP STATUS: clear halt and broke);
# the task runs to its BREAK inside that write. It then copies data memory
# to RDRAM 0x00310000 + 0x1000 k for program k, and the test checks the
# bytes against its own model of each instruction.
#
#   program 0, loads: for LBV, LSV, LLV, LDV, LQV, LRV, LPV, LUV, LHV, LFV
#     (element 0) and m = 0..15: v0 cleared, loaded from 0xFF0 + m, stored
#     with SQV at 0x020 + 16 (16 op + m); then LTV for m = 0, 3, 8, 13:
#     v0-v7 cleared, LTV v0[e0] from 0xFF0 + m, v0-v7 stored at
#     0xA20 + 128 j.
#   program 1, stores SBV, SSV, SLV, SDV, SQV, SRV; program 2, SPV, SUV,
#     SHV, SFV, SWV and STV (m = 0, 3, 8, 13): v1 (and v1-v7 for STV) =
#     the pattern from 0x020 (+ 16 per register), then for each case the
#     window 0xFF0-0x00F cleared, the store of v1[e0] at 0xFF0 + m, and
#     the window copied to 0x100 + 32 n (case n).
        .include "rom_test.inc"
        .set    noreorder
        .set    noat
        .text
        .globl  _start

        .equ    SP_DMEM, 0xA4000000
        .equ    SP_IMEM, 0xA4001000
        .equ    SP_STATUS, 0xA4040010
        .equ    SP_PC, 0xA4080000
        .equ    OUT, 0xA0310000

# ---- RSP instructions binutils does not know ----
.macro VXOR vd, vs, vt
        .word   0x4A00002C | (\vt << 16) | (\vs << 11) | (\vd << 6)
.endm
.macro LWC2 fn, vt, base, off
        .word   (0x32 << 26) | (\base << 21) | (\vt << 16) | (\fn << 11) | (\off & 0x7F)
.endm
.macro SWC2 fn, vt, base, off
        .word   (0x3A << 26) | (\base << 21) | (\vt << 16) | (\fn << 11) | (\off & 0x7F)
.endm
        .equ    LQV, 4
        .equ    SQV, 4

# ---- main processor ----
_start:
        ROM_SETUP
        li      $16, 0                  # program number
        la      $17, programs
        lui     $18, %hi(OUT)
next_program:
        # data memory pattern
        lui     $8, %hi(SP_DMEM)
        li      $9, 0                   # byte index
fill:
        li      $10, 0
        li      $11, 4
fill_word:
        sll     $12, $9, 3
        subu    $12, $12, $9            # 7 i
        addiu   $12, $12, 1
        andi    $12, $12, 0xFF
        sll     $10, $10, 8
        or      $10, $10, $12
        addiu   $11, $11, -1
        bnez    $11, fill_word
        addiu   $9, $9, 1
        sw      $10, 0($8)
        slti    $12, $9, 0x1000
        bnez    $12, fill
        addiu   $8, $8, 4
        # the program into instruction memory
        lw      $13, 0($17)             # start
        lw      $14, 4($17)             # end
        li      $8, SP_IMEM
copy_code:
        lw      $10, 0($13)
        sw      $10, 0($8)
        addiu   $13, $13, 4
        bne     $13, $14, copy_code
        addiu   $8, $8, 4
        # run it from 0: clear halt and broke
        lui     $8, %hi(SP_PC)
        sw      $0, %lo(SP_PC)($8)
        lui     $8, %hi(SP_STATUS)
        li      $10, 0x5
        sw      $10, %lo(SP_STATUS)($8)
        # data memory out
        lui     $8, %hi(SP_DMEM)
        li      $9, 0x400
copy_out:
        lw      $10, 0($8)
        sw      $10, 0($18)
        addiu   $8, $8, 4
        addiu   $9, $9, -1
        bnez    $9, copy_out
        addiu   $18, $18, 4
        addiu   $16, $16, 1
        slti    $12, $16, 3
        bnez    $12, next_program
        addiu   $17, $17, 8
        ROM_PASS

        .align  2
programs:
        .word   rsp_loads, rsp_loads_end
        .word   rsp_stores1, rsp_stores1_end
        .word   rsp_stores2, rsp_stores2_end

# ---- RSP programs (position independent: branches only) ----
# $1 output pointer, $2 = m, $3 = address 0xFF0 + m, $4 scratch.

.macro LOADS fn
        li      $2, 0
1:      addiu   $3, $2, 0xFF0
        VXOR    0, 0, 0
        LWC2    \fn, 0, 3, 0
        SWC2    SQV, 0, 1, 0
        addiu   $1, $1, 16
        addiu   $2, $2, 1
        slti    $4, $2, 16
        bnez    $4, 1b
        nop
.endm

.macro LTV_CASE m
        VXOR    0, 0, 0
        VXOR    1, 1, 1
        VXOR    2, 2, 2
        VXOR    3, 3, 3
        VXOR    4, 4, 4
        VXOR    5, 5, 5
        VXOR    6, 6, 6
        VXOR    7, 7, 7
        li      $3, 0xFF0 + \m
        LWC2    11, 0, 3, 0
        SWC2    SQV, 0, 1, 0
        SWC2    SQV, 1, 1, 1
        SWC2    SQV, 2, 1, 2
        SWC2    SQV, 3, 1, 3
        SWC2    SQV, 4, 1, 4
        SWC2    SQV, 5, 1, 5
        SWC2    SQV, 6, 1, 6
        SWC2    SQV, 7, 1, 7
        addiu   $1, $1, 128
.endm

# One store case at $3: window cleared (v0 is zero), the store, the window
# copied out through v8.
.macro STORE_CASE fn, vt
        li      $5, 0xFF0
        SWC2    SQV, 0, 5, 0
        SWC2    SQV, 0, 0, 0
        SWC2    \fn, \vt, 3, 0
        LWC2    LQV, 8, 5, 0
        SWC2    SQV, 8, 1, 0
        LWC2    LQV, 8, 0, 0
        SWC2    SQV, 8, 1, 1
        addiu   $1, $1, 32
.endm

.macro STORES fn
        li      $2, 0
1:      addiu   $3, $2, 0xFF0
        STORE_CASE \fn, 1
        addiu   $2, $2, 1
        slti    $4, $2, 16
        bnez    $4, 1b
        nop
.endm

.macro STV_CASE m
        li      $3, 0xFF0 + \m
        STORE_CASE 11, 0
.endm

# v1-v7 from the pattern at 0x020 on, v0 zero.
.macro SOURCE
        li      $5, 0x20
        LWC2    LQV, 1, 5, 0
        LWC2    LQV, 2, 5, 1
        LWC2    LQV, 3, 5, 2
        LWC2    LQV, 4, 5, 3
        LWC2    LQV, 5, 5, 4
        LWC2    LQV, 6, 5, 5
        LWC2    LQV, 7, 5, 6
        VXOR    0, 0, 0
        li      $1, 0x100
.endm

        .align  3
rsp_loads:
        li      $1, 0x20
        LOADS   0
        LOADS   1
        LOADS   2
        LOADS   3
        LOADS   4
        LOADS   5
        LOADS   6
        LOADS   7
        LOADS   8
        LOADS   9
        LTV_CASE 0
        LTV_CASE 3
        LTV_CASE 8
        LTV_CASE 13
        break
        nop
rsp_loads_end:

rsp_stores1:
        SOURCE
        STORES  0
        STORES  1
        STORES  2
        STORES  3
        STORES  4
        STORES  5
        break
        nop
rsp_stores1_end:

rsp_stores2:
        SOURCE
        STORES  6
        STORES  7
        STORES  8
        STORES  9
        STORES  10
        # STV reads v0-v7 of the group: v0 is zero, v1-v7 the pattern
        STV_CASE 0
        STV_CASE 3
        STV_CASE 8
        STV_CASE 13
        break
        nop
rsp_stores2_end:
