# The exceptions instructions raise: the twelve traps (taken and not), BREAK,
# the reserved instruction for encodings the console reserves, coprocessor
# unusable for coprocessor 2, each at the instruction itself, in a delay
# slot (BD, EPC at the branch, the branch not completed) and with EXL
# already set.
        .include "rom_test.inc"
        .include "exc.inc"
        .set    noreorder
        .text
        .globl  _start


# Case \n: \insn raises the exception with Cause \cause (0: runs on), with
# EPC at it. The handler resumes after it. Operands must not be $8-$10.
.macro RAISES n, cause, insn:vararg
        EXC_ARM 2f
1:      \insn
2:
.if \cause
        EXC_EXPECT \n, EXC_TAKEN, 1
        EXC_EXPECT \n, EXC_VECTOR, 0x180
        EXC_EXPECT \n, EXC_CAUSE, \cause
        EXC_EXPECT_ADDR \n, EXC_EPC, 1b
        EXC_EXPECT \n, EXC_STATUS, STATUS_BOOT | 2
.else
        EXC_EXPECT \n, EXC_TAKEN, 0
.endif
.endm

# The same in the delay slot of a taken branch: BD set, EPC at the branch,
# and the branch does not reach its target.
.macro RAISES_IN_SLOT n, cause, insn:vararg
        EXC_ARM 2f
        li      $11, 0
1:      beq     $0, $0, 3f
        \insn
2:      EXC_EXPECT \n, EXC_TAKEN, 1
        EXC_EXPECT \n, EXC_CAUSE, 0x80000000 | \cause
        EXC_EXPECT_ADDR \n, EXC_EPC, 1b
        b       4f
        nop
3:      li      $11, 1
4:      ROM_EXPECT_IMM \n, $11, 0
.endm

_start:
        EXC_START
        li      $16, 5
        li      $17, -3
        li      $18, 5
        dli     $19, 0x100000000                # low word 0
        li      $20, 0
        li      $21, 0x10000                    # above a zero-extended immediate

# ---- 1-24: the traps, taken and not (64-bit operands) ------------------
        RAISES  1, 0x34, tge $16, $18
        RAISES  2, 0, tge $17, $16
        RAISES  3, 0x34, tgeu $17, $16          # unsigned: -3 is large
        RAISES  4, 0, tgeu $16, $17
        RAISES  5, 0x34, tlt $17, $16
        RAISES  6, 0, tlt $16, $18
        RAISES  7, 0x34, tltu $16, $17
        RAISES  8, 0, tltu $17, $16
        RAISES  9, 0x34, teq $16, $18
        RAISES  10, 0, teq $19, $20             # equal low words only
        RAISES  11, 0x34, tne $19, $20
        RAISES  12, 0, tne $16, $18
        RAISES  13, 0x34, tgei $16, 5
        RAISES  14, 0, tgei $17, -2
        RAISES  15, 0x34, tgeiu $17, -3         # the immediate is sign-extended
        RAISES  16, 0, tgeiu $16, -1
        RAISES  25, 0, tgeiu $21, -1            # 0x10000 < 0xFFFFFFFFFFFFFFFF
        RAISES  17, 0x34, tlti $17, -2
        RAISES  18, 0, tlti $16, 5
        RAISES  19, 0x34, tltiu $16, -1
        RAISES  20, 0, tltiu $17, 5
        RAISES  26, 0x34, tltiu $21, -1
        RAISES  21, 0x34, teqi $17, -3
        RAISES  22, 0, teqi $19, 0
        RAISES  23, 0x34, tnei $19, 0
        RAISES  24, 0, tnei $16, 5

# ---- 30-31: BREAK ------------------------------------------------------
        RAISES  30, 0x24, break
        RAISES  31, 0x24, break 0x3FF, 0x3FF    # the code field is ignored

# ---- 40-49: reserved encodings ------------------------------------------
        RAISES  40, 0x28, .word 0x70000000      # opcode 28
        RAISES  41, 0x28, .word 0x00000001      # SPECIAL 1
        RAISES  42, 0x28, .word 0x00000035      # SPECIAL 53
        RAISES  43, 0x28, .word 0x04050000      # REGIMM 5
        RAISES  44, 0x28, .word 0x4C000000      # COP3: MIPS III has no coprocessor 3
        RAISES  45, 0x28, .word 0xCC000000      # LWC3
        RAISES  46, 0x28, .word 0x40400000      # CFC0
        RAISES  47, 0x28, .word 0x42000010      # RFE
        RAISES  48, 0x28, .word 0x44600000      # COP1 format 3
        RAISES  49, 0, .word 0x42000003         # a COP0 function the console ignores

# ---- 50-55: coprocessor 2 and COP1 with CU1 clear ------------------------
        RAISES  50, 0x2000002C, .word 0x48000000  # COP2
        RAISES  51, 0x2000002C, .word 0xC8000000  # LWC2
        RAISES  52, 0x2000002C, .word 0xF8000000  # SDC2
        li      $8, STATUS_BOOT | 0x40000000    # CU2: no coprocessor behind it
        mtc0    $8, $12
        EXC_ARM 1f
        .word   0x48000000
1:      EXC_EXPECT 53, EXC_CAUSE, 0x28
        li      $8, STATUS_BOOT & ~0x20000000   # CU1 clear
        mtc0    $8, $12
        EXC_ARM 1f
        .word   0x44600000                      # a reserved COP1 format
1:      EXC_EXPECT 54, EXC_CAUSE, 0x1000002C
        EXC_ARM 1f
        .word   0x46800000                      # ADD.W, unimplemented
1:      EXC_EXPECT 55, EXC_CAUSE, 0x1000002C
        li      $8, STATUS_BOOT
        mtc0    $8, $12

# ---- 60-64: in a delay slot -----------------------------------------------
        RAISES_IN_SLOT 60, 0x34, teq $16, $18
        RAISES_IN_SLOT 61, 0x34, tlti $17, 0
        RAISES_IN_SLOT 62, 0x24, break
        RAISES_IN_SLOT 63, 0x28, .word 0x70000000
        RAISES_IN_SLOT 64, 0x2000002C, .word 0x48000000

# ---- 70-73: with EXL already set -----------------------------------------
# The general vector again; EPC is written again, as every exception of
# this emulation does.
        li      $8, STATUS_BOOT | 2
        mtc0    $8, $12
        EXC_ARM 2f
1:      teq     $16, $18
2:      EXC_EXPECT 70, EXC_TAKEN, 1
        EXC_EXPECT 71, EXC_VECTOR, 0x180
        EXC_EXPECT 72, EXC_CAUSE, 0x34
        EXC_EXPECT_ADDR 73, EXC_EPC, 1b
        mfc0    $9, $12                         # the handler's ERET cleared EXL
        ROM_EXPECT_IMM 74, $9, STATUS_BOOT

        ROM_PASS

        EXC_CODE
