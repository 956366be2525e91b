# Code runs from every place the console executes from: RDRAM through
# KSEG0 and KSEG1, the RSP data and instruction memories through both, and
# the cartridge ROM through both. Each call of the probe routine must run
# it (delay slot included) and charge the count exactly like the call from
# KSEG0. Uncached code sees uncached stores into it at once, and an
# exception raised there (also in a delay slot) records the uncached EPC.
        .include "rom_test.inc"
        .include "exc.inc"
        .set    noreorder
        .text
        .globl  _start

        .equ    TO_KSEG1, 0x20000000            # KSEG0 address + this: KSEG1
        .equ    TO_ROM1, 0x30000C00             # link address + this: cartridge, KSEG1
        .equ    TO_ROM0, 0x10000C00             # link address + this: cartridge, KSEG0
        .equ    DMEM1, 0xA4000800
        .equ    DMEM0, 0x84000800
        .equ    IMEM1, 0xA4001800
        .equ    IMEM0, 0x84001800
        .equ    PATCH1, 0xA0200000              # a copy in RDRAM, uncached

# Calls the routine at $25 with $2 = $3 = 0; $21 = the counts the call
# took. Uses $20.
.macro MEASURE
        li      $2, 0
        li      $3, 0
        beq     $0, $0, 1f                      # brings the count up to date
        nop
1:      mfc0    $20, $9
        jalr    $25
        nop
        mfc0    $21, $9
        subu    $21, $21, $20
.endm
# Cases \n and \n+1: the routine at $25 ran with its delay slot; case \n+2:
# it took $22 counts (the KSEG0 call's).
.macro CALL n
        MEASURE
        ROM_EXPECT_IMM \n, $2, 1
        ROM_EXPECT_IMM \n+1, $3, 1
        ROM_EXPECT \n+2, $21, $22
.endm

# $25 = the address of \label plus \offset.
.macro AT label, offset
        la      $25, \label
        li      $8, \offset
        addu    $25, $25, $8
.endm

# Copies the probe routine to the address \dest (uncached). Uses $8-$11.
.macro COPY_PROBE dest
        la      $8, probe
        la      $9, probe_end
        li      $10, \dest
1:      lw      $11, 0($8)
        sw      $11, 0($10)
        addiu   $8, $8, 4
        bne     $8, $9, 1b
        addiu   $10, $10, 4
.endm

# Case \n: the recorded EPC is the KSEG1 address of \label.
.macro EXPECT_EPC_KSEG1 n, label
        lui     $9, EXC_AREA_HI
        lwu     $9, EXC_EPC($9)
        la      $10, \label
        li      $11, TO_KSEG1
        or      $10, $10, $11
        dsll32  $10, $10, 0
        dsrl32  $10, $10, 0
        ROM_EXPECT \n, $9, $10
.endm

# Calls \label through KSEG1, the next exception resuming at the KSEG1
# sys_back. Uses $8, $9, $25.
.macro CALL_KSEG1 label
        la      $8, sys_back
        li      $9, TO_KSEG1
        or      $8, $8, $9
        lui     $9, EXC_AREA_HI
        sw      $8, EXC_RESUME($9)
        sw      $0, EXC_TAKEN($9)
        AT      \label, TO_KSEG1
        jalr    $25
        nop
.endm

_start:
        EXC_START

# ---- 1-3: KSEG0, the reference count ------------------------------------
        la      $25, probe
        MEASURE
        move    $22, $21
        ROM_EXPECT_IMM 1, $2, 1
        ROM_EXPECT_IMM 2, $3, 1
        sltiu   $8, $22, 1                      # some counts were charged
        ROM_EXPECT_IMM 3, $8, 0

# ---- 4-6: RDRAM through KSEG1 -------------------------------------------
        AT      probe, TO_KSEG1
        CALL    4

# ---- 7-18: the RSP memories through KSEG1 and KSEG0 -----------------------
        COPY_PROBE DMEM1
        COPY_PROBE IMEM1
        li      $25, DMEM1
        CALL    7
        li      $25, DMEM0
        CALL    10
        li      $25, IMEM1
        CALL    13
        li      $25, IMEM0
        CALL    16

# ---- 19-24: the cartridge ROM through KSEG1 and KSEG0 ---------------------
        AT      probe, TO_ROM1
        CALL    19
        AT      probe, TO_ROM0
        CALL    22

# ---- 25-27: uncached stores into uncached code ---------------------------
        COPY_PROBE PATCH1
        li      $25, PATCH1
        CALL    25
        li      $8, 0x24420005                  # addiu $2, $2, 5
        li      $9, PATCH1
        sw      $8, 0($9)
        jalr    $25
        li      $2, 0
        ROM_EXPECT_IMM 28, $2, 5
        li      $9, IMEM1                       # the same in the RSP memory
        sw      $8, 0($9)
        li      $25, IMEM1
        jalr    $25
        li      $2, 0
        ROM_EXPECT_IMM 29, $2, 5

# ---- 30-37: an exception in uncached code, also in a delay slot -----------
        CALL_KSEG1 sys_probe
        EXC_EXPECT 30, EXC_TAKEN, 1
        EXC_EXPECT 31, EXC_VECTOR, 0x180
        EXC_EXPECT 32, EXC_CAUSE, 0x20
        EXPECT_EPC_KSEG1 33, sys_probe

        CALL_KSEG1 sys_probe_delay
        EXC_EXPECT 34, EXC_TAKEN, 1
        EXC_EXPECT 35, EXC_CAUSE, 0x80000020
        EXPECT_EPC_KSEG1 36, sys_probe_delay

        ROM_PASS

# Position-independent routines, run from every segment.
probe:
        addiu   $2, $2, 1
        jr      $31
        addiu   $3, $3, 1
probe_end:

sys_probe:
        syscall
sys_back:
        jr      $31
        nop
sys_probe_delay:
        beq     $0, $0, sys_back
        syscall

        EXC_CODE
