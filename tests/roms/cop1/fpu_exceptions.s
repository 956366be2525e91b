# The FPU's own exceptions. A signalling compare on a NaN is an invalid
# operation: cause and flag V with the enable clear (the compare completes
# and gives 0), the floating-point exception with the enable set (cause V,
# no flag, the condition untouched, EPC at the compare; BD in a delay slot;
# also with EXL set). An encoding the FPU does not implement raises the
# unimplemented operation (cause E) whatever the enables.
        .include "rom_test.inc"
        .include "exc.inc"
        .set    noreorder
        .text
        .globl  _start

        .equ    CAUSE_V, 0x10000
        .equ    FLAG_V, 0x40
        .equ    ENABLE_V, 0x800
        .equ    COND, 0x800000

# Case \n: FCR31 reads \imm. Uses $9.
.macro FCR31_IS n, imm
        cfc1    $9, $31
        ROM_EXPECT_IMM \n, $9, \imm
.endm
# FCR31 = \imm. Uses $8.
.macro SET_FCR31 imm
        li      $8, \imm
        ctc1    $8, $31
.endm
# Cases \n to \n+3: \insn raises the floating-point exception at itself.
.macro RAISES_FPE n, insn:vararg
        EXC_ARM 2f
1:      \insn
2:      EXC_EXPECT \n, EXC_TAKEN, 1
        EXC_EXPECT \n+1, EXC_VECTOR, 0x180
        EXC_EXPECT \n+2, EXC_CAUSE, 0x3C
        EXC_EXPECT_ADDR \n+3, EXC_EPC, 1b
.endm

_start:
        EXC_START
        li      $8, 0x3F800000
        mtc1    $8, $f2                         # 1.0
        li      $8, 0x7FC00000
        mtc1    $8, $f4                         # NaN
        dli     $8, 0x3FF0000000000000
        dmtc1   $8, $f6                         # 1.0
        dli     $8, 0x7FF8000000000000
        dmtc1   $8, $f8                         # NaN

# ---- 1-6: the enable clear: cause and flag V, the result 0 ---------------
        SET_FCR31 COND
        EXC_ARM_EPC
        c.lt.s  $f2, $f4
        FCR31_IS 1, CAUSE_V | FLAG_V
        EXC_EXPECT 2, EXC_TAKEN, 0
        SET_FCR31 COND
        c.ngt.d $f8, $f6
        FCR31_IS 3, CAUSE_V | FLAG_V
        SET_FCR31 COND
        c.seq.s $f2, $f2                        # numbers: an ordinary result
        FCR31_IS 4, COND
        c.ult.s $f2, $f4                        # quiet: no invalid operation
        FCR31_IS 5, COND
        EXC_EXPECT 6, EXC_TAKEN, 0

# ---- 10-16: the enable set: the floating-point exception -------------------
        SET_FCR31 COND | ENABLE_V
        RAISES_FPE 10, c.le.d $f6, $f8
        FCR31_IS 14, COND | ENABLE_V | CAUSE_V
        SET_FCR31 ENABLE_V
        EXC_ARM 2f
        c.lt.s  $f2, $f2                        # numbers: nothing raised
2:      EXC_EXPECT 15, EXC_TAKEN, 0
        FCR31_IS 16, ENABLE_V

# ---- 20-24: in a delay slot --------------------------------------------------
        SET_FCR31 ENABLE_V
        EXC_ARM 2f
        li      $11, 0
1:      beq     $0, $0, 3f
        c.ngle.s $f4, $f2
2:      EXC_EXPECT 20, EXC_TAKEN, 1
        EXC_EXPECT 21, EXC_CAUSE, 0x8000003C
        EXC_EXPECT_ADDR 22, EXC_EPC, 1b
        FCR31_IS 23, ENABLE_V | CAUSE_V
        b       4f
        nop
3:      li      $11, 1
4:      ROM_EXPECT_IMM 24, $11, 0

# ---- 30-33: with EXL already set -------------------------------------------
        li      $8, STATUS_BOOT | 2
        mtc0    $8, $12
        SET_FCR31 ENABLE_V
        RAISES_FPE 30, c.sf.d $f8, $f8

# ---- 40-45: the unimplemented operation ---------------------------------------
        SET_FCR31 0x0003F003                    # every cause bit, rounding mode 3
        RAISES_FPE 40, .word 0x46800000 | (2 << 11) | (2 << 6)  # ADD.W $f2, $f2, $f0
        FCR31_IS 44, 0x00020003                 # the cause field is E only
        mfc1    $9, $f2
        ROM_EXPECT_IMM 45, $9, 0x3F800000       # no result written
        SET_FCR31 0
        EXC_ARM 2f
        .word   0x46000020                      # CVT.S.S
2:      EXC_EXPECT 46, EXC_TAKEN, 1

        ROM_PASS

        EXC_CODE
