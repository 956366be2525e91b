# Integer arithmetic and logic: 32-bit results sign-extended from the low
# word, ADD/ADDI/SUB/DADD/DADDI/DSUB wrap like their unsigned twins (no
# overflow exception), zero-extended logic immediates, 64-bit compares, and
# GPR 0 staying zero.
        .include "rom_test.inc"
        .set    noreorder
        .set    noat
        .text
        .globl  _start
_start:
        ROM_SETUP
        li      $8, 0x7FFFFFFF
        li      $9, 1
        dli     $11, 0xFFFFFFFF80000000
        dli     $12, 0x123456787FFFFFFF         # not a sign-extended word

        # 32-bit adds and subtracts.
        add     $10, $8, $9
        ROM_EXPECT_IMM 1, $10, 0xFFFFFFFF80000000
        addu    $10, $8, $9
        ROM_EXPECT_IMM 2, $10, 0xFFFFFFFF80000000
        addi    $10, $8, 1
        ROM_EXPECT_IMM 3, $10, 0xFFFFFFFF80000000
        addiu   $10, $8, 1
        ROM_EXPECT_IMM 4, $10, 0xFFFFFFFF80000000
        addiu   $10, $12, 1                     # only the low word counts
        ROM_EXPECT_IMM 5, $10, 0xFFFFFFFF80000000
        addiu   $10, $9, -2
        ROM_EXPECT_IMM 6, $10, -1
        sub     $10, $11, $9
        ROM_EXPECT_IMM 7, $10, 0x7FFFFFFF
        subu    $10, $11, $9
        ROM_EXPECT_IMM 8, $10, 0x7FFFFFFF
        subu    $10, $9, $8
        ROM_EXPECT_IMM 9, $10, 0xFFFFFFFF80000002

        # 64-bit adds and subtracts.
        dli     $13, 0x7FFFFFFFFFFFFFFF
        dadd    $10, $13, $9
        ROM_EXPECT_IMM 10, $10, 0x8000000000000000
        daddu   $10, $13, $9
        ROM_EXPECT_IMM 11, $10, 0x8000000000000000
        daddi   $10, $13, 1
        ROM_EXPECT_IMM 12, $10, 0x8000000000000000
        dli     $14, 0xFFFFFFFF
        daddiu  $10, $14, 1                     # no 32-bit sign extension
        ROM_EXPECT_IMM 13, $10, 0x100000000
        daddiu  $10, $9, -2
        ROM_EXPECT_IMM 14, $10, -1
        dsub    $10, $0, $9
        ROM_EXPECT_IMM 15, $10, -1
        dsubu   $10, $11, $13                   # 0xFFFFFFFF80000000 - 0x7FFF...F
        ROM_EXPECT_IMM 16, $10, 0x7FFFFFFF80000001

        # Logic: immediates are zero-extended, LUI sign-extends.
        li      $15, -1
        andi    $10, $15, 0xFFFF
        ROM_EXPECT_IMM 17, $10, 0xFFFF
        ori     $10, $0, 0x8000
        ROM_EXPECT_IMM 18, $10, 0x8000
        xori    $10, $15, 0xFFFF
        ROM_EXPECT_IMM 19, $10, 0xFFFFFFFFFFFF0000
        lui     $10, 0x8000
        ROM_EXPECT_IMM 20, $10, 0xFFFFFFFF80000000
        lui     $10, 0x7FFF
        ROM_EXPECT_IMM 21, $10, 0x7FFF0000
        dli     $16, 0xF0F0F0F00F0F0F0F
        dli     $17, 0xFF00FF00FF00FF00
        and     $10, $16, $17
        ROM_EXPECT_IMM 22, $10, 0xF000F0000F000F00
        or      $10, $16, $17
        ROM_EXPECT_IMM 23, $10, 0xFFF0FFF0FF0FFF0F
        xor     $10, $16, $17
        ROM_EXPECT_IMM 24, $10, 0x0FF00FF0F00FF00F
        nor     $10, $16, $17
        ROM_EXPECT_IMM 25, $10, 0x000F000F00F000F0
        nor     $10, $0, $0
        ROM_EXPECT_IMM 26, $10, -1

        # Compares on the full 64 bits; SLTIU sign-extends its immediate.
        dli     $18, 0x100000000
        slt     $10, $9, $18                    # low words alone would say 1 < 0
        ROM_EXPECT_IMM 27, $10, 1
        sltu    $10, $9, $18
        ROM_EXPECT_IMM 28, $10, 1
        slt     $10, $15, $9                    # -1 < 1 signed
        ROM_EXPECT_IMM 29, $10, 1
        sltu    $10, $15, $9                    # not unsigned
        ROM_EXPECT_IMM 30, $10, 0
        slt     $10, $9, $9
        ROM_EXPECT_IMM 31, $10, 0
        slti    $10, $15, 0
        ROM_EXPECT_IMM 32, $10, 1
        slti    $10, $18, 0x7FFF
        ROM_EXPECT_IMM 33, $10, 0
        sltiu   $10, $9, -1                     # 1 < 0xFFFFFFFFFFFFFFFF
        ROM_EXPECT_IMM 34, $10, 1
        sltiu   $10, $15, -1
        ROM_EXPECT_IMM 35, $10, 0
        sltiu   $10, $18, 5
        ROM_EXPECT_IMM 36, $10, 0
        # The immediate 0x8000 is -32768 sign-extended, then compared
        # unsigned on 64 bits: 0xFFFFFFFFFFFF8000 and its neighbours.
        dli     $1, 0xFFFFFFFFFFFF8000
        sltiu   $10, $1, -32768                 # equal
        ROM_EXPECT_IMM 120, $10, 0
        sltiu   $10, $1, -32767                 # below 0xFFFFFFFFFFFF8001
        ROM_EXPECT_IMM 121, $10, 1
        sltiu   $10, $1, 32767                  # far above 0x7FFF
        ROM_EXPECT_IMM 122, $10, 0
        daddiu  $1, $1, -1                      # 0xFFFFFFFFFFFF7FFF
        sltiu   $10, $1, -32768
        ROM_EXPECT_IMM 123, $10, 1
        daddiu  $1, $1, 2                       # 0xFFFFFFFFFFFF8001
        sltiu   $10, $1, -32768
        ROM_EXPECT_IMM 124, $10, 0
        li      $1, 0x8000                      # a small number below it
        sltiu   $10, $1, -32768
        ROM_EXPECT_IMM 125, $10, 1
        dli     $1, 0x00000000FFFF8000          # the same low word, 64 bits apart
        sltiu   $10, $1, -32768
        ROM_EXPECT_IMM 126, $10, 1

        # Writes to GPR 0 are lost.
        addiu   $0, $0, 5
        ROM_EXPECT_IMM 37, $0, 0
        lui     $0, 0x1234
        or      $10, $0, $0
        ROM_EXPECT_IMM 38, $10, 0
        lw      $0, 0($29)
        ROM_EXPECT_IMM 39, $0, 0

        # CACHE and SYNC do nothing but move on.
        li      $10, 7
        cache   0x10, 0($29)
        sync
        ROM_EXPECT_IMM 40, $10, 7

        ROM_PASS
