# Jumps into a hole of the address space: the fetch stops the run.
        .include "rom_test.inc"
        .set    noreorder
        .text
        .globl  _start
_start:
        ROM_SETUP
        lui     $8, 0xA500
        jr      $8
        nop
        ROM_PASS
