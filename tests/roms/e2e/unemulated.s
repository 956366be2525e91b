# Runs into BREAK, which the emulator does not emulate: the core stops.
        .include "rom_test.inc"
        .set    noreorder
        .text
        .globl  _start
_start:
        ROM_SETUP
        li      $8, 1
        break
        ROM_PASS
