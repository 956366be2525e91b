# Branches and jumps: taken and not taken with their delay slots, the
# likely forms nullifying the slot when not taken, 64-bit conditions, the
# link registers (link branches link whether or not they branch, also on
# GPR 31 itself), and JR / JALR reading their target before the delay slot.
        .include "rom_test.inc"
        .set    noreorder
        .set    noat
        .text
        .globl  _start

# After a branch to 1f: the delay slot adds 1, the fall-through adds 2,
# so $10 is 1 when taken, 3 when not taken, 2 when a likely slot was skipped.
.macro LINK31 rt
        .word   0x07E00002 | (\rt << 16)
.endm

.macro TAIL n, expected
        addiu   $10, $10, 1
        addiu   $10, $10, 2
1:      ROM_EXPECT_IMM \n, $10, \expected
.endm

# Cases \n and \n+1: LINK31 \rt with GPR 31 = \before ends TAIL with
# \expected and links.
.macro LINK31_CASE n, before, rt, expected
        li $31, \before;  li $10, 0
2:      LINK31  \rt;  TAIL \n, \expected
        la      $11, 2b + 8
        ROM_EXPECT \n+1, $31, $11
.endm

_start:
        ROM_SETUP
        li      $8, 5
        li      $9, 5
        li      $15, -1
        dli     $16, 0x100000000                # low word 0
        dli     $17, 0x80000000                 # positive as 64 bits
        dli     $18, 0xFFFFFFFF00000000         # negative, low word 0

        li $10, 0;  beq   $8, $9, 1f;   TAIL 1, 1
        li $10, 0;  beq   $8, $0, 1f;   TAIL 2, 3
        li $10, 0;  beq   $16, $0, 1f;  TAIL 3, 3      # 64-bit compare
        li $10, 0;  bne   $16, $0, 1f;  TAIL 4, 1
        li $10, 0;  bne   $8, $9, 1f;   TAIL 5, 3
        li $10, 0;  blez  $0, 1f;       TAIL 6, 1
        li $10, 0;  blez  $18, 1f;      TAIL 7, 1
        li $10, 0;  blez  $17, 1f;      TAIL 8, 3
        li $10, 0;  bgtz  $17, 1f;      TAIL 9, 1
        li $10, 0;  bgtz  $0, 1f;       TAIL 10, 3
        li $10, 0;  bltz  $18, 1f;      TAIL 11, 1
        li $10, 0;  bltz  $17, 1f;      TAIL 12, 3
        li $10, 0;  bgez  $0, 1f;       TAIL 13, 1
        li $10, 0;  bgez  $15, 1f;      TAIL 14, 3

        # Likely forms: the slot runs only when the branch is taken.
        li $10, 0;  beql  $8, $9, 1f;   TAIL 20, 1
        li $10, 0;  beql  $8, $0, 1f;   TAIL 21, 2
        li $10, 0;  bnel  $8, $0, 1f;   TAIL 22, 1
        li $10, 0;  bnel  $8, $9, 1f;   TAIL 23, 2
        li $10, 0;  blezl $15, 1f;      TAIL 24, 1
        li $10, 0;  blezl $8, 1f;       TAIL 25, 2
        li $10, 0;  bgtzl $8, 1f;       TAIL 26, 1
        li $10, 0;  bgtzl $18, 1f;      TAIL 27, 2
        li $10, 0;  bltzl $15, 1f;      TAIL 28, 1
        li $10, 0;  bltzl $0, 1f;       TAIL 29, 2
        li $10, 0;  bgezl $0, 1f;       TAIL 30, 1
        li $10, 0;  bgezl $18, 1f;      TAIL 31, 2

        # Link branches write GPR 31 = branch + 8 whether or not they branch.
        li $31, 0;  li $10, 0
2:      bltzal  $15, 1f;  TAIL 40, 1
        la      $11, 2b + 8
        ROM_EXPECT 41, $31, $11
        li $31, 0;  li $10, 0
2:      bltzal  $8, 1f;   TAIL 42, 3
        la      $11, 2b + 8
        ROM_EXPECT 43, $31, $11
        li $31, 0;  li $10, 0
2:      bgezal  $0, 1f;   TAIL 44, 1
        la      $11, 2b + 8
        ROM_EXPECT 45, $31, $11
        li $31, 0;  li $10, 0
2:      bgezal  $15, 1f;  TAIL 46, 3
        la      $11, 2b + 8
        ROM_EXPECT 47, $31, $11
        li $31, 0;  li $10, 0
2:      bltzall $15, 1f;  TAIL 48, 1
        la      $11, 2b + 8
        ROM_EXPECT 49, $31, $11
        li $31, 0;  li $10, 0
2:      bltzall $0, 1f;   TAIL 50, 2
        la      $11, 2b + 8
        ROM_EXPECT 51, $31, $11
        li $31, 0;  li $10, 0
2:      bgezall $8, 1f;   TAIL 52, 1
        la      $11, 2b + 8
        ROM_EXPECT 53, $31, $11
        li $31, 0;  li $10, 0
2:      bgezall $15, 1f;  TAIL 54, 2
        la      $11, 2b + 8
        ROM_EXPECT 55, $31, $11

        # With rs = GPR 31 the condition tests the value from before the
        # link, and the branch links all the same. The assembler refuses
        # these forms: LINK31 16, 17, 18, 19 is BLTZAL, BGEZAL, BLTZALL,
        # BGEZALL $31 to 1f after TAIL's two words.
        LINK31_CASE 80, -1, 16, 1               # BLTZAL, taken
        LINK31_CASE 82, 1, 16, 3                # not taken
        LINK31_CASE 84, 0, 17, 1                # BGEZAL
        LINK31_CASE 86, 1, 18, 2                # BLTZALL, not taken: slot skipped
        LINK31_CASE 88, -1, 19, 2               # BGEZALL
        LINK31_CASE 90, 0, 19, 1

        # J and JAL with their slots.
        li $10, 0;  j     1f;           TAIL 60, 1
        li $10, 0
2:      jal     1f;                     TAIL 61, 1
        la      $11, 2b + 8
        ROM_EXPECT 62, $31, $11

        # JR and JALR take the target from rs before the slot; JALR links
        # into rd after it (the slot still sees the old rd).
        la      $12, 1f
        li $10, 0;  jr $12;  addiu $12, $12, 4
        addiu   $10, $10, 2
1:      ROM_EXPECT_IMM 63, $10, 0
        la      $12, 1f
        li      $13, 77
        li $10, 0
2:      jalr    $13, $12
        move    $14, $13                        # slot: the old value
        addiu   $10, $10, 2
1:      ROM_EXPECT_IMM 64, $14, 77
        la      $11, 2b + 8
        ROM_EXPECT 65, $13, $11
        ROM_EXPECT_IMM 66, $10, 0

        # A counted loop: the slot runs on every turn, the last one included.
        li      $8, 10
        li      $9, 0
3:      addiu   $8, $8, -1
        bnez    $8, 3b
        addiu   $9, $9, 1
        ROM_EXPECT_IMM 67, $9, 10

        # A subroutine call and return.
        li      $2, 0
        jal     add_five
        li      $4, 37
        ROM_EXPECT_IMM 68, $2, 42
        ROM_PASS

add_five:
        jr      $31
        addiu   $2, $4, 5
