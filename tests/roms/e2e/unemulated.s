# Jumps past the end of RDRAM, where there is nothing to execute: the only
# fetch the core cannot serve, so it stops the run.
        .include "rom_test.inc"
        .set    noreorder
        .text
        .globl  _start
_start:
        ROM_SETUP
        lui     $8, 0x8080
        jr      $8
        nop
        ROM_PASS
