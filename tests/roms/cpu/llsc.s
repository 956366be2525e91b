# LL/SC with the LL bit: SC stores and reports 1 only while the bit is set,
# clears it, and an exception return clears it too. SYSCALL leaves EPC at
# the SYSCALL itself with exception code 8.
        .include "rom_test.inc"
        .set    noreorder
        .set    noat
        .text
        .globl  _start

        .equ    VECTOR, 0x80000180
_start:
        ROM_SETUP
        # The exception handler: EPC and Cause to $20 and $21, return after
        # the faulting instruction.
        la      $8, handler
        la      $9, handler_end
        li      $10, VECTOR
1:      lw      $11, 0($8)
        sw      $11, 0($10)
        addiu   $8, $8, 4
        bne     $8, $9, 1b
        addiu   $10, $10, 4

        la      $8, cell
        li      $9, 41
        sw      $9, 0($8)
        ll      $12, 0($8)
        ROM_EXPECT_IMM 1, $12, 41
        addiu   $12, $12, 1
        sc      $12, 0($8)
        ROM_EXPECT_IMM 2, $12, 1
        lw      $13, 0($8)
        ROM_EXPECT_IMM 3, $13, 42
        # The bit is gone after a successful SC.
        li      $12, 99
        sc      $12, 0($8)
        ROM_EXPECT_IMM 4, $12, 0
        lw      $13, 0($8)
        ROM_EXPECT_IMM 5, $13, 42
        # LL sign-extends like LW.
        li      $9, 0x80000001
        sw      $9, 0($8)
        ll      $12, 0($8)
        ROM_EXPECT_IMM 6, $12, 0xFFFFFFFF80000001

        # An exception between LL and SC makes the SC fail.
        li      $20, 0
        li      $21, 0
        ll      $12, 0($8)
2:      syscall
        li      $12, 7
        sc      $12, 0($8)
        ROM_EXPECT_IMM 7, $12, 0
        lw      $13, 0($8)
        ROM_EXPECT_IMM 8, $13, 0xFFFFFFFF80000001
        la      $11, 2b
        ROM_EXPECT 9, $20, $11
        andi    $21, $21, 0x7C
        ROM_EXPECT_IMM 10, $21, 0x20

        # LLD and SCD: the doubleword forms.
        la      $8, cell
        dli     $9, 0x0123456789ABCDEF
        sd      $9, 0($8)
        lld     $12, 0($8)
        ROM_EXPECT 20, $12, $9
        daddiu  $12, $12, 1
        scd     $12, 0($8)
        ROM_EXPECT_IMM 21, $12, 1
        ld      $13, 0($8)
        ROM_EXPECT_IMM 22, $13, 0x0123456789ABCDF0
        dli     $12, 0x5555555555555555
        scd     $12, 0($8)                      # the bit is gone
        ROM_EXPECT_IMM 23, $12, 0
        ld      $13, 0($8)
        ROM_EXPECT_IMM 24, $13, 0x0123456789ABCDF0
        # LLD in a delay slot, SCD after it; an LL bit from LL serves SCD.
        beq     $0, $0, 1f
        lld     $12, 0($8)
1:      ROM_EXPECT_IMM 25, $12, 0x0123456789ABCDF0
        dli     $12, -2
        scd     $12, 0($8)
        ROM_EXPECT_IMM 26, $12, 1
        ll      $12, 4($8)
        dli     $12, 0x1122334455667788
        scd     $12, 0($8)
        ROM_EXPECT_IMM 27, $12, 1
        ld      $13, 0($8)
        ROM_EXPECT_IMM 28, $13, 0x1122334455667788
        # An exception between LLD and SCD makes the SCD fail.
        lld     $12, 0($8)
        syscall
        li      $12, 7
        scd     $12, 0($8)
        ROM_EXPECT_IMM 29, $12, 0
        ld      $13, 0($8)
        ROM_EXPECT_IMM 30, $13, 0x1122334455667788
        ROM_PASS

handler:
        mfc0    $20, $14
        mfc0    $21, $13
        addiu   $26, $20, 4
        mtc0    $26, $14
        nop
        nop
        eret
handler_end:

        .data
        .balign 8
cell:   .word   0, 0
