# Pipeline check: boots through our stub, runs from RDRAM, passes.
        .include "rom_test.inc"
        .set    noreorder
        .text
        .globl  _start
_start:
        ROM_SETUP
        li      $8, 40
        li      $9, 2
        addu    $10, $8, $9
        ROM_EXPECT_IMM 1, $10, 42
        ROM_PASS
