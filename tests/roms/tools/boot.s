# Boot stub: ROM 0x40..0xFFF. The boot state copies it to SP DMEM and starts
# it at 0xA4000040. It moves the program from cartridge 0x10001000 to RDRAM
# 0x00000400 with one PI DMA, waits until the PI is idle and jumps to the
# program's entry point. The packer fills in the parameter block.
        .set    noreorder
        .set    noat
        .text
        .globl  _boot
_boot:
        b       start
        nop
        .word   0x54564253              # "TVBS": marks the parameter block
boot_length:
        .word   0                       # program bytes to copy (even, > 0)
boot_entry:
        .word   0                       # entry point (KSEG0)

start:
        lui     $8, 0xA460              # PI registers
1:      lw      $9, 0x10($8)            # PI_STATUS: DMA busy | IO busy
        andi    $9, $9, 3
        bnez    $9, 1b
        nop
        li      $9, 0x00000400
        sw      $9, 0x00($8)            # PI_DRAM_ADDR
        li      $9, 0x10001000
        sw      $9, 0x04($8)            # PI_CART_ADDR
        lui     $10, %hi(boot_length)
        lw      $10, %lo(boot_length)($10)
        addiu   $10, $10, -1
        sw      $10, 0x0C($8)           # PI_WR_LEN: cartridge to RDRAM
2:      lw      $9, 0x10($8)
        andi    $9, $9, 3
        bnez    $9, 2b
        nop
        li      $9, 2
        sw      $9, 0x10($8)            # clear the PI interrupt
        lui     $11, %hi(boot_entry)
        lw      $11, %lo(boot_entry)($11)
        jr      $11
        nop
