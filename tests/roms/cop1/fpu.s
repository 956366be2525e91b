# FPU through machine code: arithmetic and conversions in the four rounding
# modes, NaN, infinities, denormals and out-of-range values, compares and
# BC1 branches, the control registers, loads and stores, and both FR
# register layouts. Expected values are the IEEE results with the 64-bit
# intermediate rounding of the FPU emulation (double rounding on D).
#
# The host test also expects "div_s by 0\ndiv_d by 0\n" on standard output
# (cases 60-61 run with the divide-by-zero enable bit).
        .include "rom_test.inc"
        .set    noreorder
        .text
        .globl  _start

        .equ    STATUS_CU1, 0x20000000
        .equ    STATUS_FR, 0x04000000
        .equ    BUFFER, 0x80200000

# Single register \f from a 32-bit pattern, double from a 64-bit one.
.macro SETS f, imm
        li      $8, \imm
        mtc1    $8, \f
.endm
.macro SETD f, imm
        dli     $8, \imm
        dmtc1   $8, \f
.endm
# Case \n: single register \f holds the 32-bit pattern \imm.
.macro CHKS n, f, imm
        mfc1    $9, \f
        dsll32  $9, $9, 0
        dsrl32  $9, $9, 0
        ROM_EXPECT_IMM \n, $9, \imm
.endm
# Case \n: double register \f holds the 64-bit pattern \imm.
.macro CHKD n, f, imm
        dmfc1   $9, \f
        ROM_EXPECT_IMM \n, $9, \imm
.endm
# FCR31 = \v (rounding mode in bits 0-1).
.macro FCR v
        li      $8, \v
        ctc1    $8, $31
.endm
# Case \n: the compare condition (FCR31 bit 23) is \c.
.macro CHKC n, c
        cfc1    $9, $31
        srl     $9, $9, 23
        andi    $9, $9, 1
        ROM_EXPECT_IMM \n, $9, \c
.endm

# Cases \n to \n+2 in rounding mode \m: $f2 / $f4, CVT.W.S of $f6 and $f8.
.macro MODE3 n, m, quotient, w6, w8
        FCR     \m
        div.s   $f10, $f2, $f4
        CHKS    \n, $f10, \quotient
        cvt.w.s $f12, $f6
        CHKS    (\n + 1), $f12, \w6
        cvt.w.s $f12, $f8
        CHKS    (\n + 2), $f12, \w8
.endm

_start:
        ROM_SETUP
        mfc0    $8, $12
        li      $9, STATUS_CU1 | STATUS_FR
        or      $8, $8, $9
        li      $9, ~1                          # interrupts off
        and     $8, $8, $9
        mtc0    $8, $12
        nop

# ---- 1-12: DIV.S 1/3, CVT.W.S 2.7 and -2.7 by rounding mode -------------
        SETS    $f2, 0x3F800000                 # 1.0
        SETS    $f4, 0x40400000                 # 3.0
        SETS    $f6, 0x402CCCCD                 # 2.7
        SETS    $f8, 0xC02CCCCD                 # -2.7
        MODE3   1, 0, 0x3EAAAAAB, 3, 0xFFFFFFFD
        MODE3   4, 1, 0x3EAAAAAA, 2, 0xFFFFFFFE
        MODE3   7, 2, 0x3EAAAAAB, 3, 0xFFFFFFFE
        MODE3   10, 3, 0x3EAAAAAA, 2, 0xFFFFFFFD

# ---- 13-17: double arithmetic ---------------------------------------------
        SETD    $f14, 0x3FF0000000000000        # 1.0
        SETD    $f16, 0x3CA0000800000000        # 2^-53 + 2^-70
        FCR     0
        add.d   $f18, $f14, $f16                # 64-bit tie, then to even
        CHKD    13, $f18, 0x3FF0000000000000
        FCR     2
        add.d   $f18, $f14, $f16
        CHKD    14, $f18, 0x3FF0000000000001
        SETD    $f16, 0x4000000000000000        # 2.0
        FCR     1
        sqrt.d  $f18, $f16
        CHKD    15, $f18, 0x3FF6A09E667F3BCC
        FCR     0
        sqrt.d  $f18, $f16
        CHKD    16, $f18, 0x3FF6A09E667F3BCD
        FCR     3
        sub.d   $f18, $f14, $f14                # exact zero is -0 rounding down
        CHKD    17, $f18, 0x8000000000000000

# ---- 18-23: fixed-mode conversions leave the mode alone -------------------
        FCR     2
        SETS    $f6, 0x40200000                 # 2.5
        round.w.s $f12, $f6
        CHKS    18, $f12, 2
        SETS    $f6, 0x40600000                 # 3.5
        round.w.s $f12, $f6
        CHKS    19, $f12, 4
        trunc.w.s $f12, $f8                     # -2.7
        CHKS    20, $f12, 0xFFFFFFFE
        SETD    $f16, 0xC320000000000001        # -(2^51 + 0.5)
        floor.l.d $f18, $f16
        CHKD    21, $f18, 0xFFF7FFFFFFFFFFFF
        cfc1    $9, $31
        ROM_EXPECT_IMM 22, $9, 2
        SETS    $f6, 0x40200000                 # 2.5, rounded up
        cvt.w.s $f12, $f6
        CHKS    23, $f12, 3
        FCR     0

# ---- 24-36: NaN, infinities, denormals, range limits, sign operations -----
        SETS    $f6, 0x7FC00000                 # NaN
        cvt.w.s $f12, $f6
        CHKS    24, $f12, 0x80000000
        SETD    $f16, 0x7FF0000000000000        # +inf
        trunc.l.d $f18, $f16
        CHKD    25, $f18, 0x8000000000000000
        SETS    $f6, 0x4F000000                 # 2^31
        cvt.w.s $f12, $f6
        CHKS    26, $f12, 0x80000000
        SETD    $f16, 0x3690000000000000        # 2^-150
        cvt.s.d $f12, $f16
        CHKS    27, $f12, 0
        SETS    $f6, 0x00000001                 # smallest denormal
        cvt.d.s $f18, $f6
        CHKD    28, $f18, 0x36A0000000000000
        SETS    $f6, 0x01000001                 # 2^24 + 1
        cvt.s.w $f12, $f6
        CHKS    29, $f12, 0x4B800000
        FCR     2
        SETD    $f16, 0x0020000000000001        # 2^53 + 1
        cvt.d.l $f18, $f16
        CHKD    30, $f18, 0x4340000000000001
        FCR     0
        SETD    $f16, 0x7FFFFFFFFFFFFFFF
        cvt.s.l $f12, $f16
        CHKS    31, $f12, 0x5F000000
        SETS    $f6, 0x00000001
        ceil.w.s $f12, $f6
        CHKS    32, $f12, 1
        SETS    $f6, 0xFF800001                 # signalling NaN
        abs.s   $f12, $f6
        CHKS    33, $f12, 0x7FC00001
        SETD    $f16, 0
        neg.d   $f18, $f16
        CHKD    34, $f18, 0x8000000000000000
        mov.s   $f12, $f6
        CHKS    35, $f12, 0xFF800001
        SETS    $f6, 0x7FC00002
        SETS    $f10, 0x7FC00001
        add.s   $f12, $f6, $f10                 # the larger payload wins
        CHKS    36, $f12, 0x7FC00002

# ---- 37-45: compares -------------------------------------------------------
        SETS    $f14, 0x7FC00000                # NaN
        c.olt.s $f2, $f4
        CHKC    37, 1
        c.olt.s $f4, $f2
        CHKC    38, 0
        c.ule.s $f14, $f2
        CHKC    39, 1
        c.eq.s  $f14, $f14
        CHKC    40, 0
        c.un.s  $f2, $f14
        CHKC    41, 1
        c.seq.s $f2, $f2                        # ordered: no stop
        CHKC    42, 1
        c.f.s   $f2, $f2
        CHKC    43, 0
        SETD    $f16, 0x3FF0000000000000
        c.le.d  $f16, $f16
        CHKC    44, 1
        SETD    $f18, 0x7FF0000000000001        # signalling NaN
        c.ult.d $f16, $f18
        CHKC    45, 1

# ---- 46-54: BC1 branches ---------------------------------------------------
        c.eq.s  $f2, $f2                        # true
        li      $10, 0
        bc1t    1f
        addiu   $10, $10, 1                     # delay slot runs
        ROM_FAIL 46
1:      ROM_EXPECT_IMM 47, $10, 1
        bc1f    2f
        nop
        b       3f
        nop
2:      ROM_FAIL 48
3:      c.eq.s  $f2, $f4                        # false
        li      $10, 0
        bc1tl   4f
        addiu   $10, $10, 1                     # skipped
        ROM_EXPECT_IMM 49, $10, 0
        b       5f
        nop
4:      ROM_FAIL 50
5:      bc1fl   6f
        addiu   $10, $10, 1                     # runs
        ROM_FAIL 51
6:      ROM_EXPECT_IMM 52, $10, 1
        # The condition is read after the delay slot.
        c.eq.s  $f2, $f4                        # false
        bc1t    7f
        c.eq.s  $f2, $f2                        # true by the time it counts
        ROM_FAIL 53
7:      bc1t    8f                              # true now
        c.eq.s  $f2, $f4                        # false again
        b       9f
        nop
8:      ROM_FAIL 54
9:

# ---- 55-61: control registers and moves -----------------------------------
        cfc1    $9, $0
        ROM_EXPECT_IMM 55, $9, 0x511
        li      $9, 0x1234
        cfc1    $9, $5                          # no such register: unchanged
        ROM_EXPECT_IMM 56, $9, 0x1234
        li      $8, 0x81000000
        ctc1    $8, $31
        cfc1    $9, $31
        ROM_EXPECT_IMM 57, $9, 0xFFFFFFFF81000000
        FCR     0
        SETS    $f6, 0x80000001
        mfc1    $9, $f6
        ROM_EXPECT_IMM 58, $9, 0xFFFFFFFF80000001
        SETD    $f16, 0xFEDCBA9876543210
        CHKD    59, $f16, 0xFEDCBA9876543210
        FCR     0x400                           # report division by zero
        SETS    $f6, 0
        div.s   $f12, $f2, $f6
        CHKS    60, $f12, 0x7F800000
        SETD    $f16, 0x8000000000000000        # -0
        SETD    $f14, 0x3FF0000000000000
        div.d   $f18, $f14, $f16
        CHKD    61, $f18, 0xFFF0000000000000
        FCR     0

# ---- 62-67: loads and stores ----------------------------------------------
        li      $11, BUFFER
        SETD    $f20, 0x0123456789ABCDEF
        sdc1    $f20, 0($11)
        ld      $9, 0($11)
        ROM_EXPECT_IMM 62, $9, 0x0123456789ABCDEF
        lw      $9, 0($11)                      # big-endian: high word first
        ROM_EXPECT_IMM 63, $9, 0x01234567
        swc1    $f20, 8($11)
        lwu     $9, 8($11)
        ROM_EXPECT_IMM 64, $9, 0x89ABCDEF
        lwc1    $f22, 4($11)
        CHKS    65, $f22, 0x89ABCDEF
        ldc1    $f24, 0($11)
        CHKD    66, $f24, 0x0123456789ABCDEF
        SETD    $f21, 0x5555555555555555        # FR = 1: odd registers are separate
        CHKD    67, $f20, 0x0123456789ABCDEF

# ---- 68-75: FR = 0 pairs registers ----------------------------------------
        mfc0    $8, $12
        li      $9, ~STATUS_FR
        and     $8, $8, $9
        mtc0    $8, $12
        nop
        SETS    $f0, 0x22222222
        SETS    $f1, 0x11111111                 # high half of the $f0 pair
        CHKD    68, $f0, 0x1111111122222222
        CHKS    69, $f1, 0x11111111
        SETD    $f2, 0x3FF0000000000000
        SETD    $f4, 0x4000000000000000
        add.d   $f6, $f2, $f4
        CHKD    70, $f6, 0x4008000000000000
        CHKS    71, $f7, 0x40080000
        ldc1    $f8, 0($11)
        CHKS    72, $f9, 0x01234567
        CHKS    73, $f8, 0x89ABCDEF
        mfc0    $8, $12
        li      $9, STATUS_FR
        or      $8, $8, $9
        mtc0    $8, $12
        nop
        CHKD    74, $f0, 0x1111111122222222     # word 0
        CHKD    75, $f1, 0x3FF0000000000000     # word 1 held the $f2 pair

        ROM_PASS
