# Changes of flow between pages and around interrupts: JAL, JALR (rd other
# than 31), J and a conditional branch into other pages and JR back; JR to
# a point of its own page, forwards and backwards; BC1F, BC1T and their
# likely forms; idle loops (BEQ and J to themselves with an empty slot)
# left by a Compare interrupt; MTC0 writes of Cause and Status that make an
# interrupt pending and enable it.
        .include "rom_test.inc"
        .include "exc.inc"
        .set    noreorder
        .set    noat
        .text
        .globl  _start

# Case \n: \branch to 1f with the TAIL of the CPU branch ROM: $10 is 1
# when taken, 3 when not taken, 2 when a likely slot was skipped.
.macro BC1_CASE n, branch, expected
        li      $10, 0
        \branch 1f
        addiu   $10, $10, 1
        addiu   $10, $10, 2
1:      ROM_EXPECT_IMM \n, $10, \expected
.endm

_start:
        EXC_START
        # 1-2: JAL into another page, JR back; the slot runs before the call.
        li      $4, 5
        jal     far_add7
        addiu   $4, $4, 1
ret1:   ROM_EXPECT_IMM 1, $2, 13
        EXPECT_ADDR 2, $31, ret1
        # 3-4: JALR with rd = 14; the slot changes the target register,
        # which was read before it.
        la      $12, far_ret14
        li      $4, 1
        jalr    $14, $12
        addiu   $12, $12, 8
        ROM_EXPECT_IMM 3, $2, 8
        la      $13, far_ret14 + 8
        ROM_EXPECT 4, $12, $13
        # 5: J into another page, J back.
        li      $10, 0
        j       far_jump
        addiu   $10, $10, 1
back_from_far:
        ROM_EXPECT_IMM 5, $10, 3
        # 6: a taken BEQ into another page, a BNE not taken there.
        li      $10, 0
        beq     $0, $0, far_branch
        addiu   $10, $10, 1
        nop
back_from_branch:
        ROM_EXPECT_IMM 6, $10, 7
        # 7-8: JR forwards and backwards in this page, a loaded value live
        # across the jump.
        la      $12, 2f
        li      $8, 40
        lw      $9, 0($29)
        jr      $12
        addiu   $8, $8, 2
        li      $8, 0
2:      ROM_EXPECT_IMM 7, $8, 42
        la      $12, 3f
        li      $10, 0
3:      addiu   $10, $10, 1
        slti    $11, $10, 4
        beq     $11, $0, 4f
        nop
        jr      $12
        nop
4:      ROM_EXPECT_IMM 8, $10, 4
        # 9-12: BC1T/BC1F after compares that set and clear the condition;
        # the likely forms skip their slot when not taken.
        li      $8, 0x3F800000
        mtc1    $8, $f0
        mtc1    $8, $f1
        c.eq.s  $f0, $f1
        BC1_CASE 9, bc1t, 1
        BC1_CASE 10, bc1fl, 2
        c.lt.s  $f0, $f1
        BC1_CASE 11, bc1f, 1
        BC1_CASE 12, bc1tl, 2
        # 13-14: an idle BEQ loop left by the Compare interrupt.
        EXC_ARM after_idle_beq
        mfc0    $8, $9
        addiu   $8, $8, 3000
        mtc0    $8, $11
        li      $8, STATUS_BOOT | 0x8001
        mtc0    $8, $12
idle_beq:
        beq     $0, $0, idle_beq
        nop
after_idle_beq:
        EXC_EXPECT 13, EXC_TAKEN, 1
        EXC_EXPECT_ADDR 14, EXC_EPC, idle_beq
        # 15-16: an idle J loop, the same way.
        EXC_ARM after_idle_j
        mfc0    $8, $9
        addiu   $8, $8, 5000
        mtc0    $8, $11
        li      $8, STATUS_BOOT | 0x8001
        mtc0    $8, $12
idle_j:
        j       idle_j
        nop
after_idle_j:
        EXC_EXPECT 15, EXC_TAKEN, 1
        EXC_EXPECT_ADDR 16, EXC_EPC, idle_j
        # 17-19: a software interrupt made pending with interrupts off is
        # taken right after the MTC0 that enables it.
        li      $8, STATUS_BOOT
        mtc0    $8, $12
        EXC_ARM_EPC
        li      $8, 0x100
        mtc0    $8, $13
        li      $8, STATUS_BOOT | 0x0101
        mtc0    $8, $12
enabled:
        nop
        EXC_EXPECT 17, EXC_TAKEN, 1
        EXC_EXPECT_ADDR 18, EXC_EPC, enabled
        EXC_EXPECT 19, EXC_CAUSE, 0x00008100
        mtc0    $0, $13
        # 20-21: a plain COP0 register round trip (EPC) and a masked one
        # (EntryHi keeps 0xFFFFE0FF).
        li      $8, 0x12345678
        mtc0    $8, $14
        mfc0    $9, $14
        ROM_EXPECT_IMM 20, $9, 0x12345678
        li      $8, -1
        mtc0    $8, $10
        mfc0    $9, $10
        ROM_EXPECT_IMM 21, $9, 0xFFFFFFFFFFFFE0FF
        ROM_PASS

        EXC_CODE

# Routines in pages of their own.
        .balign 4096
far_add7:
        jr      $31
        addiu   $2, $4, 7
far_ret14:
        jr      $14
        addiu   $2, $4, 7

far_jump:
        j       back_from_far
        addiu   $10, $10, 2

        .balign 4096
far_branch:
        bne     $0, $0, far_branch
        addiu   $10, $10, 2
        b       back_from_branch
        addiu   $10, $10, 4
