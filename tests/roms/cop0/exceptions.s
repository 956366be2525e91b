# Exceptions from every source the emulation raises, with their vector and
# EPC, Cause, BadVAddr, Status, Context and EntryHi, also from delay slots.
        .include "rom_test.inc"
        .include "exc.inc"
        .set    noreorder
        .text
        .globl  _start

        .equ    MI_INTR, 0xA4300008
        .equ    MI_MASK, 0xA430000C
        .equ    VI_CURRENT, 0xA4400010

_start:
        EXC_START

# ---- 1-6: SYSCALL -----------------------------------------------------
        EXC_ARM .Lr1
.Lsys1: syscall
        nop
.Lr1:   EXC_EXPECT 1, EXC_TAKEN, 1
        EXC_EXPECT 2, EXC_VECTOR, 0x180
        EXC_EXPECT 3, EXC_CAUSE, 0x20
        EXC_EXPECT_ADDR 4, EXC_EPC, .Lsys1
        EXC_EXPECT 5, EXC_STATUS, STATUS_BOOT | 2
        mfc0    $9, $12                         # ERET cleared EXL
        ROM_EXPECT_IMM 6, $9, STATUS_BOOT

# ---- 10-14: SYSCALL in the delay slot of a taken branch ----------------
        EXC_ARM .Lr10
        li      $11, 0
.Lbr10: beq     $0, $0, .Lt10
        syscall
.Lt10:  li      $11, 1                          # the branch must not complete
.Lr10:  ROM_EXPECT_IMM 10, $11, 0
        EXC_EXPECT 11, EXC_TAKEN, 1
        EXC_EXPECT 12, EXC_VECTOR, 0x180
        EXC_EXPECT 13, EXC_CAUSE, 0x80000020
        EXC_EXPECT_ADDR 14, EXC_EPC, .Lbr10

# ---- 15-16: JAL whose delay slot raises does not link ------------------
        EXC_ARM .Lr15
        li      $31, 0
.Ljal15:
        jal     .Lt15
        syscall
.Lt15:  nop
.Lr15:  ROM_EXPECT_IMM 15, $31, 0
        EXC_EXPECT_ADDR 16, EXC_EPC, .Ljal15

# ---- 20-28: coprocessor unusable (CU1 clear) ---------------------------
        li      $8, STATUS_BOOT & ~0x20000000
        mtc0    $8, $12
        EXC_ARM .Lr20
.Lcu20: mfc1    $9, $f0
        nop
.Lr20:  EXC_EXPECT 20, EXC_VECTOR, 0x180
        EXC_EXPECT 21, EXC_CAUSE, 0x1000002C
        EXC_EXPECT_ADDR 22, EXC_EPC, .Lcu20
        EXC_ARM .Lr23
        lui     $8, 0x8020
.Lcu23: lwc1    $f2, 0($8)                      # FPU loads check CU1 too
        nop
.Lr23:  EXC_EXPECT 23, EXC_CAUSE, 0x1000002C
        EXC_EXPECT_ADDR 24, EXC_EPC, .Lcu23
        EXC_ARM .Lr25
.Lbr25: bne     $0, $0, .Lr25                   # not taken: still a delay slot
        mfc1    $9, $f0
        nop
.Lr25:  EXC_EXPECT 25, EXC_TAKEN, 1
        EXC_EXPECT 26, EXC_CAUSE, 0x9000002C
        EXC_EXPECT_ADDR 27, EXC_EPC, .Lbr25
        li      $8, STATUS_BOOT
        mtc0    $8, $12
        EXC_EXPECT 28, EXC_STATUS, (STATUS_BOOT & ~0x20000000) | 2

# ---- 30-36: TLB miss on a load, refill vector --------------------------
        EXC_ARM .Lr30
        lui     $8, 0x0040
.Lld30: lw      $9, 0x10($8)
        nop
.Lr30:  EXC_EXPECT 30, EXC_VECTOR, 0
        EXC_EXPECT 31, EXC_CAUSE, 8
        EXC_EXPECT_ADDR 32, EXC_EPC, .Lld30
        EXC_EXPECT 33, EXC_BADVADDR, 0x00400010
        EXC_EXPECT 34, EXC_ENTRYHI, 0x00400000
        EXC_EXPECT 35, EXC_CONTEXT, 0x00002000  # BadVPN2 in bits 4-22
        EXC_EXPECT 36, EXC_STATUS, STATUS_BOOT | 2

# ---- 40-43: TLB miss on a store ---------------------------------------
        EXC_ARM .Lr40
        lui     $8, 0x1234
.Lst40: sw      $9, 0x5678($8)
        nop
.Lr40:  EXC_EXPECT 40, EXC_VECTOR, 0
        EXC_EXPECT 41, EXC_CAUSE, 12
        EXC_EXPECT_ADDR 42, EXC_EPC, .Lst40
        EXC_EXPECT 43, EXC_BADVADDR, 0x12345678

# ---- 45-48: TLB miss on a store in a delay slot ------------------------
        EXC_ARM .Lr45
        lui     $8, 0x0040
        li      $11, 0
.Lbr45: beq     $0, $0, .Lt45
        sd      $9, 0x18($8)
.Lt45:  li      $11, 1
.Lr45:  ROM_EXPECT_IMM 45, $11, 0
        EXC_EXPECT 46, EXC_CAUSE, 0x8000000C
        EXC_EXPECT_ADDR 47, EXC_EPC, .Lbr45
        EXC_EXPECT 48, EXC_BADVADDR, 0x00400018

# ---- 50-53: a miss inside an entry's range takes the general vector ----
# Entry 1 covers 0x00700000-0x00701FFF with both pages invalid.
        li      $8, 1
        mtc0    $8, $0
        lui     $8, 0x0070
        mtc0    $8, $10
        mtc0    $0, $2
        mtc0    $0, $3
        mtc0    $0, $5
        tlbwi
        EXC_ARM .Lr50
        lui     $8, 0x0070
.Lld50: lbu     $9, 0x1001($8)
        nop
.Lr50:  EXC_EXPECT 50, EXC_VECTOR, 0x180
        EXC_EXPECT 51, EXC_CAUSE, 8
        EXC_EXPECT_ADDR 52, EXC_EPC, .Lld50
        EXC_EXPECT 53, EXC_BADVADDR, 0x00701001

# ---- 55-58: TLB miss on an instruction fetch ---------------------------
        EXC_ARM .Lr55
        lui     $8, 0x0050
        jr      $8
        nop
.Lr55:  EXC_EXPECT 55, EXC_VECTOR, 0
        EXC_EXPECT 56, EXC_CAUSE, 8
        EXC_EXPECT 57, EXC_EPC, 0x00500000
        EXC_EXPECT 58, EXC_BADVADDR, 0x00500000

# ---- 60-66: Compare interrupt ------------------------------------------
        EXC_ARM_EPC
        beq     $0, $0, 1f                      # brings the count up to date
        nop
1:      mfc0    $12, $9
        addiu   $12, $12, 1000
        mtc0    $12, $11
        li      $8, STATUS_BOOT | 0x8001         # IM7, IE
        mtc0    $8, $12
        lui     $9, EXC_AREA_HI
.Lw60:  lw      $10, EXC_TAKEN($9)
        beq     $10, $0, .Lw60
        nop
        EXC_EXPECT 60, EXC_VECTOR, 0x180
        EXC_EXPECT 61, EXC_CAUSE, 0x8000
        EXC_EXPECT_ADDR 62, EXC_EPC, .Lw60
        EXC_EXPECT 63, EXC_STATUS, STATUS_BOOT | 0x8003
        lui     $9, EXC_AREA_HI                 # taken within a loop turn of Compare
        lw      $9, EXC_COUNT($9)
        subu    $9, $9, $12
        sltiu   $9, $9, 16
        ROM_EXPECT_IMM 64, $9, 1
        mfc0    $9, $12
        ROM_EXPECT_IMM 65, $9, STATUS_BOOT | 0x8000  # IE cleared by the handler
        mtc0    $12, $11                        # writing Compare clears IP7
        mfc0    $9, $13
        andi    $9, $9, 0x8000
        ROM_EXPECT_IMM 66, $9, 0

# ---- 70-73: MI interrupt (VI) ------------------------------------------
        EXC_ARM .Lr70
        li      $8, 0x80                        # set the VI mask
        lui     $9, %hi(MI_MASK)
        sw      $8, %lo(MI_MASK)($9)
        li      $8, STATUS_BOOT | 0x0401         # IM2, IE
        mtc0    $8, $12
.Lw70:  beq     $0, $0, .Lw70                   # idle loop: skips to the next event
        nop
.Lr70:  EXC_EXPECT 70, EXC_VECTOR, 0x180
        EXC_EXPECT 71, EXC_CAUSE, 0x400
        EXC_EXPECT_ADDR 72, EXC_EPC, .Lw70
        lui     $9, %hi(MI_INTR)
        lw      $9, %lo(MI_INTR)($9)
        andi    $9, $9, 0x08
        ROM_EXPECT_IMM 73, $9, 0x08

# ---- 75-78: enabling interrupts in a delay slot: taken at the target ---
# The VI interrupt is still pending (not acknowledged).
        EXC_ARM .Lr75
        li      $8, STATUS_BOOT | 0x0401
.Lbr75: beq     $0, $0, .Lt75
        mtc0    $8, $12
        nop
.Lt75:  nop
        nop
.Lr75:  EXC_EXPECT 75, EXC_TAKEN, 1
        EXC_EXPECT 76, EXC_CAUSE, 0x400          # BD clear
        EXC_EXPECT_ADDR 77, EXC_EPC, .Lt75
        lui     $9, %hi(VI_CURRENT)             # acknowledge, mask off
        sw      $0, %lo(VI_CURRENT)($9)
        li      $8, 0x40
        lui     $9, %hi(MI_MASK)
        sw      $8, %lo(MI_MASK)($9)
        mfc0    $9, $13
        andi    $9, $9, 0x400
        ROM_EXPECT_IMM 78, $9, 0

# ---- 80-81: ERET clears the LL bit ------------------------------------
        la      $8, llword
        ll      $9, 0($8)
        sc      $9, 0($8)
        ROM_EXPECT_IMM 80, $9, 1
        ll      $9, 0($8)
        EXC_ARM .Lr81
        syscall
.Lr81:  sc      $9, 0($8)
        ROM_EXPECT_IMM 81, $9, 0

        ROM_PASS

        EXC_CODE

        .data
        .align  3
llword: .word   0x55
