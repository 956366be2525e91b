# Multiply and divide: signs, the 128-bit products of DMULT/DMULTU, the
# most negative number divided by -1 (LO = dividend, HI = 0), and division
# by zero, which leaves HI and LO as they were. Two instructions separate
# every MFHI/MFLO from the next multiply or divide.
        .include "rom_test.inc"
        .set    noreorder
        .set    noat
        .text
        .globl  _start

# Case \n: HI and LO hold \hi and \lo (cases \n and \n + 100).
.macro HILO n, hi, lo
        mfhi    $10
        mflo    $11
        ROM_EXPECT_IMM \n, $10, \hi
        ROM_EXPECT_IMM (\n + 100), $11, \lo
.endm
# HI and LO set to recognisable values.
.macro PRESET
        dli     $12, 0x1111111122222222
        mthi    $12
        dli     $12, 0x3333333344444444
        mtlo    $12
        nop
        nop
.endm

_start:
        ROM_SETUP
        li      $8, -2
        li      $9, 3
        mult    $8, $9
        HILO 1, -1, -6
        li      $8, -7
        li      $9, 5
        mult    $8, $9
        HILO 2, -1, -35
        li      $8, 0x80000000
        mult    $8, $8                          # (-2^31)^2 = 2^62
        HILO 3, 0x40000000, 0
        li      $8, -1
        mult    $8, $8
        HILO 4, 0, 1
        multu   $8, $8                          # 0xFFFFFFFF^2 = 0xFFFFFFFE00000001
        HILO 5, 0xFFFFFFFFFFFFFFFE, 1
        li      $8, 0x80000000
        li      $9, 2
        multu   $8, $9                          # 2^32: HI 1, LO 0
        HILO 6, 1, 0
        li      $8, 0x12345678
        li      $9, 0x9ABCDEF0
        multu   $8, $9                          # 0x0B00EA4E_242D2080
        HILO 7, 0x0B00EA4E, 0x242D2080
        # MULT of registers that are not sign-extended words: the low 64
        # bits of the product of the full registers, each half
        # sign-extended (the console takes the low words only).
        dli     $8, 0x0000000100000002
        li      $9, 3
        mult    $8, $9                          # 0x00000003_00000006
        HILO 30, 3, 6
        dli     $8, 0x00000000FFFFFFFF
        li      $9, 2
        mult    $8, $9                          # 0x00000001_FFFFFFFE
        HILO 31, 1, 0xFFFFFFFFFFFFFFFE
        dli     $8, 0x123456787FFFFFFF
        li      $9, 16
        mult    $9, $8                          # 0x23456787_FFFFFFF0
        HILO 32, 0x23456787, 0xFFFFFFFFFFFFFFF0

        # DIV and DIVU: quotient in LO, remainder (sign of the dividend) in HI.
        li      $8, -7
        li      $9, 2
        div     $0, $8, $9
        HILO 8, -1, -3
        li      $8, 7
        li      $9, -2
        div     $0, $8, $9
        HILO 9, 1, -3
        li      $8, 0xFFFFFFF9
        li      $9, 2
        divu    $0, $8, $9
        HILO 10, 1, 0x7FFFFFFC
        li      $8, 0x80000000
        li      $9, -1
        div     $0, $8, $9
        HILO 11, 0, 0xFFFFFFFF80000000
        divu    $0, $8, $9                      # 0x80000000 / 0xFFFFFFFF
        HILO 12, 0xFFFFFFFF80000000, 0
        PRESET
        div     $0, $8, $0
        HILO 13, 0x1111111122222222, 0x3333333344444444
        PRESET
        divu    $0, $8, $0
        HILO 14, 0x1111111122222222, 0x3333333344444444

        # 64-bit products.
        li      $8, -1
        dmult   $8, $8
        HILO 15, 0, 1
        dmultu  $8, $8                          # (2^64 - 1)^2
        HILO 16, 0xFFFFFFFFFFFFFFFE, 1
        dli     $8, 0x8000000000000000
        li      $9, 2
        dmult   $8, $9                          # -2^64
        HILO 17, -1, 0
        dmultu  $8, $9                          # 2^64
        HILO 18, 1, 0
        li      $8, -3
        li      $9, 5
        dmult   $8, $9
        HILO 19, -1, -15
        dli     $8, 0x123456789ABCDEF0
        dli     $9, 0x0FEDCBA987654321
        dmultu  $8, $9
        HILO 20, 0x0121FA00AD77D742, 0x2236D88FE5618CF0

        # 64-bit divisions.
        li      $8, -7
        li      $9, 2
        ddiv    $0, $8, $9
        HILO 21, -1, -3
        dli     $8, 0x8000000000000000
        li      $9, -1
        ddiv    $0, $8, $9
        HILO 22, 0, 0x8000000000000000
        li      $8, -1
        li      $9, 16
        ddivu   $0, $8, $9
        HILO 23, 0xF, 0x0FFFFFFFFFFFFFFF
        dli     $8, 0x8000000000000000
        li      $9, -1
        ddivu   $0, $8, $9                      # 2^63 / (2^64 - 1)
        HILO 24, 0x8000000000000000, 0
        PRESET
        ddiv    $0, $8, $0
        HILO 25, 0x1111111122222222, 0x3333333344444444
        PRESET
        ddivu   $0, $8, $0
        HILO 26, 0x1111111122222222, 0x3333333344444444

        # The moves keep all 64 bits.
        dli     $12, 0x8765432112345678
        mthi    $12
        mtlo    $0
        HILO 27, 0x8765432112345678, 0
        ROM_PASS
