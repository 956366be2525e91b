# Boot stage that sets the RDRAM up itself on a cold boot, as the boot code
# of current homebrew SDKs does: ROM 0x40..0xFFF, started from SP DMEM at
# 0xA4000040 with the parameter block of our boot stub (boot.s).
#
# Cold boot (RI_SELECT reads 0):
#  1. RDRAM interface: current calibration, select and operating mode.
#  2. Broadcast to every chip: the Delay and RefRow registers, Mode with DE
#     clear (each chip's chain output low, so only the first chip still
#     without an ID hears per-chip accesses) and ID 0x1FF.
#  3. While a chip answers at ID 0x1FF: give it the next 2 MB (ID 0, 2,
#     ...), find the least current at which data written as 0xFFFFFFFF
#     reads back whole, run it at 1.5 times that with DE set (which brings
#     the next chip in), and check its DeviceType (an 18 Mbit part, 2 MB)
#     and Manufacturer registers.
#  4. Refresh on for every chip found; IMEM cleared by an SP DMA from
#     RDRAM just above the memory found (nothing answers there); the first
#     megabyte cleared by one SP DMA of 256 rows of 4 KB out of IMEM (its
#     last word and the word after it were set to 0xFFFFFFFF before).
# Then, cold or warm: the program is copied from cartridge 0x10001000 to
# RDRAM 0x400 by PI DMA, and on a cold boot the memory size goes to RDRAM
# 0x318 (after the copy, which the boot state may rewrite it in) and per
# chip four words to 0x320 + 16 * n: DeviceType, Manufacturer, the least
# full current, the current set. A chip that never reads back, a device
# type of another size or more than four chips stop the stage with its
# failure number in DMEM 0xFFC.
        .include "boot_stage.inc"
        .set    noreorder
        .set    noat
        .text
        BOOT_PARAMETER_BLOCK

        .equ    RI, 0xA4700000
        .equ    SP, 0xA4040000
        .equ    CHIPS, 0xA3F00000       # per-chip registers: ID << 10 | reg << 2
        .equ    BROADCAST, 0xA3F80000
        .equ    MODE_DE, 0x02000000
        .equ    ID_1FF, 0xFC808080      # ID bits 0-5 at 26-31, 6 at 23, 7 at 15, 8 at 7
        .equ    DEVICE_2MB, 0xB0190000  # DeviceType AND 0xF0FF0000 of an 18 Mbit part
        .equ    MAX_CHIPS, 4

# $16 chips found, $17 next ID (MB), $18 record pointer (DMEM), $19 refresh mask
start:
        move    $16, $0
        lui     $8, %hi(RI)
        lw      $9, 0x0C($8)            # RI_SELECT: 0 on a cold boot
        bnez    $9, load
        nop

        li      $9, 0x40
        sw      $9, 0x04($8)            # RI_CONFIG: automatic current calibration
        jal     delay
        li      $4, 8000
        sw      $0, 0x08($8)            # RI_CURRENT_LOAD: calibrate now
        li      $9, 0x14
        sw      $9, 0x0C($8)            # RI_SELECT: transmit 1, receive 4
        sw      $0, 0x00($8)            # RI_MODE: reset
        jal     delay
        li      $4, 4
        li      $9, 0x0E
        sw      $9, 0x00($8)            # RI_MODE: standby mode 2, stop T and R active
        jal     delay
        li      $4, 32

        lui     $10, %hi(BROADCAST)
        li      $9, 0x18082838
        sw      $9, 0x08($10)           # Delay
        sw      $0, 0x14($10)           # RefRow
        sw      $0, 0x0C($10)           # Mode: DE clear
        li      $9, ID_1FF
        sw      $9, 0x04($10)           # DeviceId 0x1FF

        move    $17, $0
        la      $18, records
        move    $19, $0
next_chip:
        li      $11, CHIPS | 0x1FF << 10
        lw      $9, 0x00($11)           # DeviceType of the next chip, 0 when none
        beqz    $9, chips_done
        li      $4, 3
        slti    $9, $16, MAX_CHIPS
        beqz    $9, fail
        sll     $9, $17, 26
        sw      $9, 0x04($11)           # DeviceId: the next ID
        lui     $11, %hi(CHIPS)
        sll     $9, $17, 10
        or      $11, $11, $9            # its registers
        lui     $12, 0xA000
        sll     $9, $17, 20
        or      $12, $12, $9            # its first data word (uncached)

        move    $20, $0                 # current
1:      jal     mode_value
        move    $4, $20
        sw      $2, 0x0C($11)
        li      $9, -1
        sw      $9, 0($12)
        lw      $10, 0($12)
        beq     $10, $9, 2f
        addiu   $20, $20, 1
        slti    $9, $20, 64
        bnez    $9, 1b
        nop
        b       fail
        li      $4, 1
2:      addiu   $20, $20, -1            # the least current that reads back whole
        srl     $21, $20, 1
        addu    $21, $21, $20           # run it at 1.5 times that
        slti    $9, $21, 64
        bnez    $9, 3f
        nop
        li      $21, 63
3:      jal     mode_value
        move    $4, $21
        sw      $2, 0x0C($11)

        lw      $13, 0x00($11)          # DeviceType
        lw      $14, 0x24($11)          # Manufacturer
        lui     $9, 0xF0FF
        and     $9, $9, $13
        lui     $10, %hi(DEVICE_2MB)
        bne     $9, $10, fail
        li      $4, 2
        sw      $13, 0($18)
        sw      $14, 4($18)
        sw      $20, 8($18)
        sw      $21, 12($18)
        addiu   $18, $18, 16
        li      $9, 1
        sllv    $9, $9, $16
        or      $19, $19, $9
        addiu   $16, $16, 1
        b       next_chip
        addiu   $17, $17, 2

chips_done:
        beqz    $16, fail
        li      $4, 4
        lui     $8, %hi(RI)
        li      $9, 0x00063634          # refresh on, clean/dirty delays 0x34/0x36
        sll     $10, $19, 19            # the chips that refresh
        or      $9, $9, $10
        sw      $9, 0x10($8)            # RI_REFRESH

        lui     $8, 0xA010              # marks both sides of the first megabyte's end
        li      $9, -1
        sw      $9, -4($8)
        sw      $9, 0($8)
        lui     $8, %hi(SP)
        li      $9, 0x1000
        sw      $9, 0x00($8)            # SP_MEM_ADDR: IMEM
        sll     $9, $17, 20
        sw      $9, 0x04($8)            # SP_DRAM_ADDR: just above the memory found
        li      $9, 0xFFF
        sw      $9, 0x08($8)            # SP_RD_LEN: 4 KB into IMEM
        jal     sp_wait
        nop
        li      $9, 0x1000
        sw      $9, 0x00($8)
        sw      $0, 0x04($8)            # RDRAM 0
        li      $9, 0xFF << 12 | 0xFFF
        sw      $9, 0x0C($8)            # SP_WR_LEN: 256 rows of 4 KB from IMEM
        jal     sp_wait
        nop

load:
        BOOT_LOAD_PROGRAM

        beqz    $16, run                # warm boot: RDRAM as it was
        lui     $8, 0xA000
        sll     $9, $17, 20
        sw      $9, 0x318($8)           # memory size
        la      $10, records
        sll     $11, $16, 4
        addu    $11, $11, $10
3:      lw      $9, 0($10)
        sw      $9, 0x320($8)
        addiu   $10, $10, 4
        bne     $10, $11, 3b
        addiu   $8, $8, 4
run:
        lui     $11, %hi(boot_entry)
        lw      $11, %lo(boot_entry)($11)
        jr      $11
        nop

fail:
        lui     $8, 0xA400
        sw      $4, 0xFFC($8)
4:      b       4b
        nop

# $2 = Mode for current $4 with DE set: the current's complement, bits 0-5
# at 6, 14, 22, 7, 15 and 23. Uses $9, $24 and $25.
mode_value:
        xori    $4, $4, 0x3F
        lui     $2, %hi(MODE_DE)
        la      $24, current_bits
1:      beqz    $4, 2f
        lbu     $25, 0($24)
        andi    $9, $4, 1
        sllv    $9, $9, $25
        or      $2, $2, $9
        srl     $4, $4, 1
        b       1b
        addiu   $24, $24, 1
2:      jr      $31
        nop
# Spins $4 times.
delay:
        addiu   $4, $4, -1
        bnez    $4, delay
        nop
        jr      $31
        nop

# Waits while SP DMA is busy ($8 = SP).
sp_wait:
        lw      $9, 0x18($8)            # SP_DMA_BUSY
        bnez    $9, sp_wait
        nop
        jr      $31
        nop

current_bits:
        .byte   6, 14, 22, 7, 15, 23
        .align  3
records:
        .space  16 * MAX_CHIPS
