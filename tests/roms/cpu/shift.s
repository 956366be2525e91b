# Shifts by 0, 1, 31, 32 and 63: 32-bit shifts work on the low word and
# sign-extend, variable amounts are masked (rs & 31, rs & 63).
        .include "rom_test.inc"
        .set    noreorder
        .set    noat
        .text
        .globl  _start

# Case \n: \insn $10, $8, \sa gives \expected.
.macro SHI n, insn, sa, expected
        \insn   $10, $8, \sa
        ROM_EXPECT_IMM \n, $10, \expected
.endm
# Case \n: \insn $10, $8, $9 with $9 = \amount gives \expected.
.macro SHV n, insn, amount, expected
        li      $9, \amount
        \insn   $10, $8, $9
        ROM_EXPECT_IMM \n, $10, \expected
.endm

_start:
        ROM_SETUP
        dli     $8, 0xFFFFFFFF80000001
        SHI 1, sll, 0, 0xFFFFFFFF80000001
        SHI 2, sll, 1, 0x2
        SHI 3, sll, 31, 0xFFFFFFFF80000000
        SHI 4, srl, 0, 0xFFFFFFFF80000001
        SHI 5, srl, 1, 0x40000000
        SHI 6, srl, 31, 0x1
        SHI 7, sra, 0, 0xFFFFFFFF80000001
        SHI 8, sra, 1, 0xFFFFFFFFC0000000
        SHI 9, sra, 31, -1
        SHV 10, sllv, 0, 0xFFFFFFFF80000001
        SHV 11, sllv, 31, 0xFFFFFFFF80000000
        SHV 12, sllv, 32, 0xFFFFFFFF80000001    # 32 & 31 = 0
        SHV 13, sllv, 63, 0xFFFFFFFF80000000
        SHV 14, srlv, 33, 0x40000000
        SHV 15, srlv, 31, 0x1
        SHV 16, srav, 63, -1
        SHV 17, srav, 1, 0xFFFFFFFFC0000000
        dli     $8, 0x123456780000FFFF          # upper word ignored
        SHI 18, sll, 16, 0xFFFFFFFFFFFF0000
        SHI 19, srl, 4, 0xFFF
        SHV 20, sllv, 48, 0xFFFFFFFFFFFF0000

        dli     $8, 0x8000000000000001
        SHI 21, dsll, 0, 0x8000000000000001
        SHI 22, dsll, 1, 0x2
        SHI 23, dsll, 31, 0x80000000
        SHI 24, dsrl, 1, 0x4000000000000000
        SHI 25, dsrl, 31, 0x100000000
        SHI 26, dsra, 1, 0xC000000000000000
        SHI 27, dsra, 31, 0xFFFFFFFF00000000
        SHI 28, dsll32, 0, 0x100000000
        SHI 29, dsll32, 31, 0x8000000000000000
        SHI 30, dsrl32, 0, 0x80000000
        SHI 31, dsrl32, 31, 0x1
        SHI 32, dsra32, 0, 0xFFFFFFFF80000000
        SHI 33, dsra32, 31, -1
        SHV 34, dsllv, 0, 0x8000000000000001
        SHV 35, dsllv, 31, 0x80000000
        SHV 36, dsllv, 32, 0x100000000
        SHV 37, dsllv, 63, 0x8000000000000000
        SHV 38, dsllv, 64, 0x8000000000000001   # 64 & 63 = 0
        SHV 39, dsrlv, 32, 0x80000000
        SHV 40, dsrlv, 63, 0x1
        SHV 41, dsrav, 32, 0xFFFFFFFF80000000
        SHV 42, dsrav, 63, -1
        SHV 43, dsrav, 31, 0xFFFFFFFF00000000
        ROM_PASS
