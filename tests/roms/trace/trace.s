# A short program of known instructions for the trace logger's tests: the
# expected trace (trace.golden) was written by hand from this listing.
# Each line notes its address and word.
        .set    noreorder
        .set    noat
        .text
        .globl  _start
_start:
        lui     $29, 0x8030             # 80000400 3c1d8030
        addiu   $29, $29, -16           # 80000404 27bdfff0
        ori     $8, $0, 2               # 80000408 34080002
loop:
        addiu   $8, $8, -1              # 8000040c 2508ffff
        bne     $8, $0, loop            # 80000410 1500fffe
        sw      $8, 4($29)              # 80000414 afa80004 (delay slot)
        lw      $9, 4($29)              # 80000418 8fa90004
        sll     $10, $9, 2              # 8000041c 00095080
        lui     $12, 0x3fc0             # 80000420 3c0c3fc0 (1.5f)
        mtc1    $12, $f2                # 80000424 448c1000
        add.s   $f4, $f2, $f2           # 80000428 46021100
        jal     func                    # 8000042c 0c000110
        addu    $11, $10, $12           # 80000430 014c5821 (delay slot)
done:
        j       done                    # 80000434 0800010d
        addiu   $8, $8, 1               # 80000438 25080001 (delay slot; no idle loop)
        sync                            # 8000043c 0000000f (never runs)
func:
        jr      $31                     # 80000440 03e00008
        nop                             # 80000444 00000000 (delay slot)
