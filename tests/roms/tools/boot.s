# Boot stub: ROM 0x40..0xFFF. The boot state copies it to SP DMEM and starts
# it at 0xA4000040. It moves the program from cartridge 0x10001000 to RDRAM
# 0x00000400 with one PI DMA, waits until the PI is idle and jumps to the
# program's entry point. The packer fills in the parameter block.
        .include "boot_stage.inc"
        .set    noreorder
        .set    noat
        .text
        BOOT_PARAMETER_BLOCK

start:
        BOOT_LOAD_PROGRAM
        lui     $11, %hi(boot_entry)
        lw      $11, %lo(boot_entry)($11)
        jr      $11
        nop
