# Prints a line through the cartridge-bus debug area, then spins.
        .include "rom_test.inc"
        .set    noreorder
        .text
        .globl  _start
_start:
        ROM_SETUP
        lui     $8, 0xB3FF
        li      $9, 0x48656C6C          # "Hell"
        sw      $9, 0x20($8)
        li      $9, 0x6F204953          # "o IS"
        sw      $9, 0x24($8)
        li      $9, 0x0A000000          # "\n"
        sw      $9, 0x28($8)
        li      $9, 9
        sw      $9, 0x14($8)            # print 9 bytes
        ROM_PASS
