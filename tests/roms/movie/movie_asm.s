# The movie ROM's VI interrupt handler and its COP0 helpers. The handler
# uses only k0 and k1, so the interrupted code is undisturbed.
        .set    noreorder
        .set    noat
        .text

# The four words copied to the general exception vector 0x80000180.
        .globl  movie_vector
movie_vector:
        lui     $26, %hi(handler)
        addiu   $26, $26, %lo(handler)
        jr      $26
        nop

# Only the VI is unmasked in the MI: acknowledge it (write VI_CURRENT) and
# count it in movie_vis.
handler:
        lui     $26, 0xA430
        lw      $27, 8($26)             # MI_INTR
        andi    $27, $27, 0x08
        beqz    $27, 1f
        nop
        lui     $26, 0xA440
        sw      $0, 0x10($26)           # VI_CURRENT
        lui     $26, %hi(movie_vis)
        lw      $27, %lo(movie_vis)($26)
        addiu   $27, $27, 1
        sw      $27, %lo(movie_vis)($26)
1:      eret
        nop

        .globl  movie_read_status
movie_read_status:
        mfc0    $2, $12
        jr      $31
        nop

        .globl  movie_write_status
movie_write_status:
        mtc0    $4, $12
        nop
        jr      $31
        nop
