# A signalling compare with a NaN operand: the condition bit is cleared,
# the message printed and the run stopped after the compare completes.
# GPR 20 holds the compare's address. Reaching DONE is a failure.
        .include "rom_test.inc"
        .set    noreorder
        .text
        .globl  _start
_start:
        ROM_SETUP
        mfc0    $8, $12
        li      $9, 0x24000000                  # CU1 | FR
        or      $8, $8, $9
        li      $9, ~1
        and     $8, $8, $9
        mtc0    $8, $12
        nop
        li      $8, 0x3F800000
        mtc1    $8, $f2                         # 1.0
        li      $8, 0x7FC00000
        mtc1    $8, $f4                         # NaN
        c.eq.s  $f2, $f2                        # condition set
        la      $20, compare
compare:
        c.lt.s  $f2, $f4
        li      $21, 1                          # must not run
        ROM_FAIL 1
