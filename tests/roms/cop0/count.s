# Count and Compare timing in counts: 2 counts per instruction charged at
# branches, Count writes, Compare interrupts (ahead, equal to the count,
# across a Count write) and the VI period from V_SYNC.
        .include "rom_test.inc"
        .include "exc.inc"
        .set    noreorder
        .text
        .globl  _start

        .equ    TIMER_ON, STATUS_BOOT | 0x8001   # IM7, IE

# Case \n: 0 <= \reg - \base < \range (32-bit); on failure the detail words
# hold the offset found and the range. Uses $9, $10.
.macro EXPECT_WITHIN n, reg, base, range
        subu    $9, \reg, \base
        dsll32  $9, $9, 0
        dsrl32  $9, $9, 0
        sltiu   $10, $9, \range
        bne     $10, $0, .Lwithin\@
        nop
        ROM_EXPECT_IMM \n, $9, \range
.Lwithin\@:
.endm

# Waits for the VI interrupt bit in MI_INTR by polling, leaves the count of
# the poll in $12 and acknowledges it. Uses $9, $10.
.macro WAIT_VI
        lui     $9, 0xA430
.Lvi\@: lw      $10, 8($9)
        andi    $10, $10, 8
        beq     $10, $0, .Lvi\@
        nop
        mfc0    $12, $9
        lui     $9, 0xA440
        sw      $0, 0x10($9)
.endm

_start:
        EXC_START

# ---- 1: straight-line code is charged 2 counts per instruction ----------
        beq     $0, $0, 1f                       # count charged up to 1f
        nop
1:      mfc0    $8, $9
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        beq     $0, $0, 2f                       # charges mfc0 .. delay slot: 13 instructions
        nop
2:      mfc0    $9, $9
        subu    $9, $9, $8
        ROM_EXPECT_IMM 1, $9, 26

# ---- 2: MFC0 Count does not charge straight-line code -------------------
        beq     $0, $0, 1f
        nop
1:      mfc0    $8, $9
        nop
        nop
        mfc0    $9, $9
        ROM_EXPECT 2, $9, $8

# ---- 3: a Count write is charged from the write on -----------------------
        li      $8, 0x100
        mtc0    $8, $9
        nop
        nop
        nop
        nop
        beq     $0, $0, 1f                       # mtc0 .. delay slot: 7 instructions
        nop
1:      mfc0    $9, $9
        ROM_EXPECT_IMM 3, $9, 0x10E

# ---- 4-7: Compare 1000 counts ahead --------------------------------------
        EXC_ARM_EPC
        beq     $0, $0, 1f
        nop
1:      mfc0    $12, $9
        addiu   $12, $12, 1000
        mtc0    $12, $11
        li      $8, TIMER_ON
        mtc0    $8, $12
        li      $11, 0
        lui     $9, EXC_AREA_HI
.Lw4:   lw      $10, EXC_TAKEN($9)
        beq     $10, $0, .Lw4
        addiu   $11, $11, 1                      # loop turns: 3 instructions, 6 counts
        lui     $9, EXC_AREA_HI
        lw      $13, EXC_COUNT($9)
        EXPECT_WITHIN 4, $13, $12, 24            # handler count, a loop turn and the stub after Compare
        li      $14, 160
        EXPECT_WITHIN 5, $11, $14, 12            # about 1000 / 6 turns
        EXC_EXPECT 6, EXC_CAUSE, 0x8000
        EXC_EXPECT_ADDR 7, EXC_EPC, .Lw4

# ---- 8-10: Compare written equal to the count is due at once -------------
        EXC_ARM .Lr8
        li      $8, TIMER_ON
        beq     $0, $0, 1f
        nop
1:      mfc0    $12, $9
        addiu   $12, $12, 4                      # the count when the write syncs
        mtc0    $12, $11
        mtc0    $8, $12
.Le8:   nop
        nop
.Lr8:   EXC_EXPECT 8, EXC_TAKEN, 1
        EXC_EXPECT 9, EXC_CAUSE, 0x8000
        EXC_EXPECT_ADDR 10, EXC_EPC, .Le8
# ... and does not come again before the count has gone round. (IP7 is
# dropped by writing 0 to Cause, which this emulation accepts; writing
# Compare would re-arm the timer.)
        mtc0    $0, $13
        EXC_ARM_EPC
        li      $8, TIMER_ON
        mtc0    $8, $12
        li      $10, 100000                      # 600000 counts
1:      addiu   $10, $10, -1
        bne     $10, $0, 1b
        nop
        EXC_EXPECT 11, EXC_TAKEN, 0
        li      $8, STATUS_BOOT
        mtc0    $8, $12

# ---- 12-13: Compare keeps its count across a Count write ----------------
        EXC_ARM_EPC
        lui     $12, 0x0020
        mtc0    $12, $11                          # Compare = 0x00200000 (clears IP7)
        addiu   $8, $12, -600
        mtc0    $8, $9                            # Count = Compare - 600
        li      $8, TIMER_ON
        mtc0    $8, $12
        lui     $9, EXC_AREA_HI
.Lw12:  lw      $10, EXC_TAKEN($9)
        beq     $10, $0, .Lw12
        nop
        lui     $9, EXC_AREA_HI
        lw      $13, EXC_COUNT($9)
        EXPECT_WITHIN 12, $13, $12, 24
        EXC_EXPECT 13, EXC_CAUSE, 0x8000
        mtc0    $12, $11

# ---- 14-16: VI period: (V_SYNC + 1) x 1500 counts, 500000 for V_SYNC 0 ---
        WAIT_VI                                   # acknowledges a VI from earlier
        WAIT_VI
        move    $13, $12
        WAIT_VI
        li      $14, 500000 - 16
        addu    $14, $14, $13
        EXPECT_WITHIN 14, $12, $14, 32
        li      $8, 524
        lui     $9, 0xA440
        sw      $8, 0x18($9)                      # V_SYNC, used from the next VI on
        WAIT_VI
        move    $13, $12
        WAIT_VI
        li      $14, 787500 - 16
        addu    $14, $14, $13
        EXPECT_WITHIN 15, $12, $14, 32
        WAIT_VI
        subu    $14, $12, $13                     # still 787500 after it
        li      $13, 2 * 787500 - 16
        EXPECT_WITHIN 16, $14, $13, 32

        ROM_PASS

        EXC_CODE
