# C runtime start: clears .bss, sets the stack, $gp and the FPU (CU1 and
# FR = 1, which the o64 code's 64-bit FPU registers need), clears the
# result area's DONE and verdict words, and calls main(). A return from
# main() ends the test: 0 means every case passed.
        .set    noreorder
        .set    noat
        .section .text.start, "ax"
        .globl  _start
_start:
        lui     $29, %hi(_stack_top)
        addiu   $29, $29, %lo(_stack_top)
        lui     $28, %hi(_gp)
        addiu   $28, $28, %lo(_gp)
        mfc0    $8, $12                 # Status |= CU1 | FR
        lui     $9, 0x2400
        or      $8, $8, $9
        mtc0    $8, $12
        nop
        lui     $8, %hi(__bss_start)
        addiu   $8, $8, %lo(__bss_start)
        lui     $9, %hi(_end)
        addiu   $9, $9, %lo(_end)
1:      sltu    $10, $8, $9
        beqz    $10, 2f
        nop
        sd      $0, 0($8)
        b       1b
        addiu   $8, $8, 8
2:      lui     $8, 0xA030
        sw      $0, 0($8)
        sw      $0, 4($8)
        jal     main
        nop
        bnez    $2, 3f
        move    $4, $2
        li      $4, -1
3:      j       rom_finish
        nop

# rom_finish(verdict): GPR 30 = verdict, result word 1 = verdict, then the
# DONE word, then spin.
        .text
        .globl  rom_finish
rom_finish:
        move    $30, $4
        lui     $8, 0xA030
        sw      $30, 4($8)
        sync
        lui     $9, 0x444F
        ori     $9, $9, 0x4E45
        sw      $9, 0($8)
4:      j       4b
        nop
