# Fails on purpose: case 3 with actual 42 and expected 43, so a runner can
# check that it reports a failing ROM and its detail words.
        .include "rom_test.inc"
        .set    noreorder
        .text
        .globl  _start
_start:
        ROM_SETUP
        li      $10, 42
        ROM_EXPECT_IMM 1, $10, 42
        ROM_EXPECT_IMM 2, $10, 42
        ROM_EXPECT_IMM 3, $10, 43
        ROM_PASS
