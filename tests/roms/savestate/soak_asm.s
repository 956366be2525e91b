# The soak program's interrupt handler and its COP0, COP1 and TLB helpers.
# The handler uses only k0 and k1, so the interrupted code is undisturbed.
        .set    noreorder
        .set    noat
        .text

# The four words copied to the general exception vector 0x80000180.
        .globl  soak_vector
soak_vector:
        lui     $26, %hi(handler)
        addiu   $26, $26, %lo(handler)
        jr      $26
        nop

# MI device interrupt `bit`: acknowledged by writing `value` to the
# register at `reg`, counted in soak_counts word `counter`; with `busy`
# also the "SI transfer is running" mark cleared.
.macro MI_DEVICE bit, reg, value, counter, busy=0
        lui     $26, 0xA430
        lw      $27, 8($26)             # MI_INTR
        andi    $26, $27, \bit
        beqz    $26, 1f
        nop
        li      $26, \reg
        li      $27, \value
        sw      $27, 0($26)
        lui     $26, %hi(soak_counts)
        lw      $27, %lo(soak_counts + \counter)($26)
        addiu   $27, $27, 1
        sw      $27, %lo(soak_counts + \counter)($26)
        .if     \busy
        sw      $0, %lo(soak_counts + 24)($26)
        .endif
1:
.endm

# Counters at soak_counts: 0 VI, 4 timer, 8 SI, 12 PI, 16 AI; word 20 is
# the timer period, word 24 "an SI transfer is running".
handler:
        mfc0    $26, $13
        andi    $26, $26, 0x8000        # IP7: the timer
        beqz    $26, 2f
        nop
        lui     $27, %hi(soak_counts)
        lw      $26, %lo(soak_counts + 4)($27)
        addiu   $26, $26, 1
        sw      $26, %lo(soak_counts + 4)($27)
        lw      $27, %lo(soak_counts + 20)($27)
        mfc0    $26, $9
        addu    $26, $26, $27           # next timer: now + period
        mtc0    $26, $11                # also clears IP7
        sll     $26, $27, 5             # the period wanders: xorshift, 20000-85535
        xor     $27, $27, $26
        srl     $26, $27, 7
        xor     $27, $27, $26
        andi    $27, $27, 0xFFFF
        addiu   $27, $27, 20000
        lui     $26, %hi(soak_counts)
        sw      $27, %lo(soak_counts + 20)($26)
2:      MI_DEVICE 0x08, 0xA4400010, 0, 0        # VI: write VI_CURRENT
        MI_DEVICE 0x02, 0xA4800018, 0, 8, 1     # SI: write SI_STATUS
        MI_DEVICE 0x10, 0xA4600010, 2, 12       # PI: clear the interrupt in PI_STATUS
        MI_DEVICE 0x04, 0xA450000C, 0, 16       # AI: write AI_STATUS
        eret
        nop

        .globl  soak_read_count
soak_read_count:
        mfc0    $2, $9
        jr      $31
        nop

        .globl  soak_write_count
soak_write_count:
        mtc0    $4, $9
        jr      $31
        nop

        .globl  soak_write_compare
soak_write_compare:
        mtc0    $4, $11
        jr      $31
        nop

        .globl  soak_read_status
soak_read_status:
        mfc0    $2, $12
        jr      $31
        nop

        .globl  soak_write_status
soak_write_status:
        mtc0    $4, $12
        nop
        jr      $31
        nop

# soak_fcr31(value): FCR31 = value (the rounding mode in bits 0-1).
        .globl  soak_fcr31
soak_fcr31:
        ctc1    $4, $31
        jr      $31
        nop

# soak_fr0_mix(seed, rounds) with FR = 0 for a while: the odd single
# registers are the high halves of the even double registers. Each round
# writes singles 1 and 2, converts, reads the double register 0 and 2 back
# and folds them into the result. Interrupts stay enabled, so a savestate
# may be taken in the middle; FR = 1 again at the end.
        .globl  soak_fr0_mix
soak_fr0_mix:
        mfc0    $8, $12
        lui     $9, 0x0400
        nor     $9, $9, $0
        and     $9, $8, $9
        mtc0    $9, $12                 # FR = 0
        nop
        move    $2, $4
1:      mtc1    $2, $f1                 # high half of double register 0
        addiu   $10, $2, 77
        mtc1    $10, $f0                # its low half
        mtc1    $2, $f2
        cvt.s.w $f3, $f2                # single 3: high half of double register 2
        dmfc1   $11, $f0
        mfc1    $12, $f3
        xor     $2, $2, $12
        dsrl32  $13, $11, 0
        addu    $2, $2, $13
        addu    $2, $2, $11
        sll     $13, $2, 7
        xor     $2, $2, $13
        addiu   $5, $5, -1
        bnez    $5, 1b
        nop
        mtc0    $8, $12                 # FR back as it was
        nop
        jr      $31
        nop

# soak_tlb_set(index, entry_hi, entry_lo0, entry_lo1): TLBWI with PageMask 0.
        .globl  soak_tlb_set
soak_tlb_set:
        mtc0    $4, $0
        mtc0    $5, $10
        mtc0    $6, $2
        mtc0    $7, $3
        mtc0    $0, $5
        nop
        tlbwi
        jr      $31
        nop

# soak_tlb_random(entry_hi, entry_lo0, entry_lo1): TLBWR above the wired
# entries.
        .globl  soak_tlb_random
soak_tlb_random:
        mtc0    $4, $10
        mtc0    $5, $2
        mtc0    $6, $3
        mtc0    $0, $5
        nop
        tlbwr
        jr      $31
        nop

        .globl  soak_write_wired
soak_write_wired:
        mtc0    $4, $6
        jr      $31
        nop
