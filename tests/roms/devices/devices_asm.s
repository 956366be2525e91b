# Coprocessor 0 access and the interrupt handler of the device test
# programs.
        .set    noreorder
        .set    noat
        .text

        .globl  read_count
read_count:
        mfc0    $2, $9
        jr      $31
        nop

        .globl  read_status
read_status:
        mfc0    $2, $12
        jr      $31
        nop

        .globl  write_status
write_status:
        mtc0    $4, $12
        nop
        jr      $31
        nop

        .globl  read_cause
read_cause:
        mfc0    $2, $13
        jr      $31
        nop

# Copies the four words of `vector` to 0x80000180.
        .globl  install_handler
install_handler:
        lui     $8, %hi(vector)
        addiu   $8, $8, %lo(vector)
        lui     $9, 0xA000
        ori     $9, $9, 0x0180
        li      $10, 4
1:      lw      $11, 0($8)
        sw      $11, 0($9)
        addiu   $8, $8, 4
        addiu   $10, $10, -1
        bnez    $10, 1b
        addiu   $9, $9, 4
        jr      $31
        nop

vector:
        lui     $26, %hi(handler)
        addiu   $26, $26, %lo(handler)
        jr      $26
        nop

# Counts the interrupt, keeps Cause, acknowledges SI and PI, returns. Only
# k0 and k1 are used, so the interrupted code is undisturbed.
handler:
        lui     $26, 0xA031
        lw      $27, 0($26)
        addiu   $27, $27, 1
        sw      $27, 0($26)
        mfc0    $27, $13
        sw      $27, 4($26)
        lui     $26, 0xA480
        sw      $0, 0x18($26)
        lui     $26, 0xA460
        li      $27, 2
        sw      $27, 0x10($26)
        eret
