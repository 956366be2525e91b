# The demo's interrupt handler. demo_vector is copied to the general
# exception vector 0x80000180; it jumps to demo_interrupt, which
# acknowledges the VI and SI interrupts, counts VIs and flags finished SI
# transfers, and returns. Only k0 and k1 are used, so nothing needs saving.
        .set    noreorder
        .set    noat
        .text
        .globl  demo_vector
        .globl  demo_vector_end
demo_vector:
        lui     $26, %hi(demo_interrupt)
        addiu   $26, $26, %lo(demo_interrupt)
        jr      $26
        nop
demo_vector_end:

demo_interrupt:
        lui     $26, 0xA430
        lw      $27, 8($26)             # MI_INTR
        andi    $27, $27, 0x08          # VI
        beqz    $27, 1f
        nop
        lui     $26, 0xA440
        sw      $0, 0x10($26)           # writing V_CURRENT acknowledges the VI
        lui     $26, %hi(demo_vi_ticks)
        lw      $27, %lo(demo_vi_ticks)($26)
        addiu   $27, $27, 1
        sw      $27, %lo(demo_vi_ticks)($26)
1:      lui     $26, 0xA430
        lw      $27, 8($26)
        andi    $27, $27, 0x02          # SI
        beqz    $27, 2f
        nop
        lui     $26, 0xA480
        sw      $0, 0x18($26)           # writing SI_STATUS acknowledges the SI
        lui     $26, %hi(demo_si_done)
        addiu   $27, $0, 1
        sw      $27, %lo(demo_si_done)($26)
2:      eret
        nop
