# The COP0 moves and registers a program may use: DMFC0 and DMTC0 on the 32
# bits COP0 keeps, the software interrupt bits of Cause (raised when Status
# lets them through, also from a delay slot and after ERET with EXL set),
# Random between Wired and 31 agreeing with TLBWR, ERET with ERL, and the
# write masks of LLAddr, ErrorEPC, ECC, XContext and Index.
        .include "rom_test.inc"
        .include "exc.inc"
        .set    noreorder
        .text
        .globl  _start


# Case \n: COP0 register \reg reads \imm after MTC0 of \value. Uses $8, $9.
.macro WRITE_READ n, reg, value, imm
        li      $8, \value
        mtc0    $8, \reg
        mfc0    $9, \reg
        ROM_EXPECT_IMM \n, $9, \imm
.endm

_start:
        EXC_START

# ---- 1-4: DMFC0 and DMTC0 -----------------------------------------------
        dli     $8, 0x123456789ABCDEF0
        dmtc0   $8, $14                         # EPC: the low word
        dmfc0   $9, $14
        ROM_EXPECT_IMM 1, $9, 0xFFFFFFFF9ABCDEF0
        mfc0    $9, $14
        ROM_EXPECT_IMM 2, $9, 0xFFFFFFFF9ABCDEF0
        dli     $8, 0xFFFFFFFF12345678
        dmtc0   $8, $14
        dmfc0   $9, $14
        ROM_EXPECT_IMM 3, $9, 0x12345678
        li      $8, 0x1000
        dmtc0   $8, $11                         # Compare, through DMTC0
        mfc0    $9, $11
        ROM_EXPECT_IMM 4, $9, 0x1000

# ---- 10-13: Cause takes only IP0 and IP1 ----------------------------------
        mfc0    $16, $13
        li      $8, -1
        mtc0    $8, $13
        mfc0    $17, $13
        andi    $9, $17, 0x300
        ROM_EXPECT_IMM 10, $9, 0x300
        li      $10, 0x8000007C                 # BD and the exception code stay
        and     $9, $17, $10
        and     $11, $16, $10
        ROM_EXPECT 11, $9, $11
        li      $8, 0x200
        mtc0    $8, $13
        mfc0    $9, $13
        andi    $9, $9, 0x300
        ROM_EXPECT_IMM 12, $9, 0x200
        mtc0    $0, $13
        mfc0    $9, $13
        andi    $9, $9, 0x300
        ROM_EXPECT_IMM 13, $9, 0

# ---- 20-25: a software interrupt, taken after the write -------------------
        EXC_ARM 1f                              # Cause holds the SYSCALL's code
        syscall
1:      li      $8, STATUS_BOOT | 0x0101        # IM0, IE
        mtc0    $8, $12
        EXC_ARM_EPC
        li      $8, 0x100
        mtc0    $8, $13
.Lsw20: nop
        EXC_EXPECT 20, EXC_TAKEN, 1
        EXC_EXPECT 21, EXC_VECTOR, 0x180
        lui     $9, EXC_AREA_HI
        lwu     $9, EXC_CAUSE($9)
        andi    $9, $9, 0x37C                   # IP0 and IP1, the code: 0
        ROM_EXPECT_IMM 22, $9, 0x100
        EXC_EXPECT_ADDR 23, EXC_EPC, .Lsw20
        EXC_EXPECT 24, EXC_STATUS, STATUS_BOOT | 0x0103
        mtc0    $0, $13                         # IE is off now: clear IP0
        mfc0    $9, $13
        andi    $9, $9, 0x300
        ROM_EXPECT_IMM 25, $9, 0

# ---- 30-33: raised in a delay slot: taken at the branch target --------------
        li      $8, STATUS_BOOT | 0x0201        # IM1, IE
        mtc0    $8, $12
        EXC_ARM_EPC
        li      $8, 0x200
        beq     $0, $0, .Lsw30
        mtc0    $8, $13
        nop
.Lsw30: nop
        EXC_EXPECT 30, EXC_TAKEN, 1
        lui     $9, EXC_AREA_HI
        lwu     $9, EXC_CAUSE($9)
        li      $10, 0x8000037C
        and     $9, $9, $10                     # BD clear
        ROM_EXPECT_IMM 31, $9, 0x200
        EXC_EXPECT_ADDR 32, EXC_EPC, .Lsw30
        mtc0    $0, $13

# ---- 35-38: held while EXL is set, taken at the ERET's return address --------
        li      $8, STATUS_BOOT | 0x0103        # IM0, IE and EXL
        mtc0    $8, $12
        EXC_ARM_EPC
        li      $8, 0x100
        mtc0    $8, $13
        nop
        nop
        EXC_EXPECT 35, EXC_TAKEN, 0
        la      $8, .Lsw35
        mtc0    $8, $14
        nop
        eret
        nop
.Lsw35: nop
        EXC_EXPECT 36, EXC_TAKEN, 1
        EXC_EXPECT_ADDR 37, EXC_EPC, .Lsw35
        mtc0    $0, $13
        mfc0    $9, $12                         # the handler turned IE off
        ROM_EXPECT_IMM 38, $9, STATUS_BOOT | 0x0100
        li      $8, STATUS_BOOT
        mtc0    $8, $12

# ---- 40-46: Random ----------------------------------------------------------
        mtc0    $0, $6                          # Wired 0
        mfc0    $16, $1
        mfc0    $17, $1
        sltiu   $9, $16, 32
        ROM_EXPECT_IMM 40, $9, 1
        xor     $9, $16, $17                    # it moves from one read to the next
        sltu    $9, $0, $9
        ROM_EXPECT_IMM 41, $9, 1
        li      $8, 16                          # Wired 16: 16 to 31, 64 reads
        mtc0    $8, $6
        li      $18, 64
        li      $19, 0                          # reads outside the range
1:      mfc0    $16, $1
        sltiu   $9, $16, 16
        addu    $19, $19, $9
        sltiu   $9, $16, 32
        xori    $9, $9, 1
        addu    $19, $19, $9
        addiu   $18, $18, -1
        bnez    $18, 1b
        nop
        ROM_EXPECT_IMM 42, $19, 0
        li      $8, 31                          # Wired 31: always 31
        mtc0    $8, $6
        mfc0    $16, $1
        ROM_EXPECT_IMM 43, $16, 31
        # Wired 30: a read and the TLBWR right after it take the two values
        # 30 and 31 in turn. Entries 30 and 31 are first given other pages.
        mtc0    $0, $2
        mtc0    $0, $3
        mtc0    $0, $5
        li      $8, 30
        mtc0    $8, $0
        li      $8, 0x00E00000
        mtc0    $8, $10
        tlbwi
        li      $8, 31
        mtc0    $8, $0
        li      $8, 0x00E02000
        mtc0    $8, $10
        tlbwi
        li      $8, 30
        mtc0    $8, $6
        li      $8, 0x00C00000
        mtc0    $8, $10
        mfc0    $16, $1
        tlbwr
        tlbp
        mfc0    $9, $0
        li      $10, 61
        subu    $10, $10, $16
        ROM_EXPECT 44, $9, $10
        sltiu   $9, $16, 30
        ROM_EXPECT_IMM 45, $9, 0
        mtc0    $0, $6

# ---- 50-56: ERET with ERL returns to ErrorEPC and clears ERL only -----------
        la      $8, .Lerl50
        mtc0    $8, $30
        la      $8, .Lbad50
        mtc0    $8, $14
        li      $8, STATUS_BOOT | 4
        mtc0    $8, $12
        nop
        eret
        nop
.Lbad50:
        ROM_FAIL 50
.Lerl50:
        mfc0    $9, $12
        ROM_EXPECT_IMM 51, $9, STATUS_BOOT
        mfc0    $9, $14
        EXPECT_ADDR 52, $9, .Lbad50
        la      $8, .Lerl53
        mtc0    $8, $30
        li      $8, STATUS_BOOT | 6             # ERL and EXL
        mtc0    $8, $12
        nop
        eret
        nop
        ROM_FAIL 53
.Lerl53:
        mfc0    $9, $12
        ROM_EXPECT_IMM 54, $9, STATUS_BOOT | 2
        li      $8, STATUS_BOOT
        mtc0    $8, $12

# ---- 60-66: write masks -------------------------------------------------------
        WRITE_READ 60, $17, 0xDEADDEAD, 0xFFFFFFFFDEADDEAD   # LLAddr
        WRITE_READ 61, $30, 0x80001234, 0xFFFFFFFF80001234   # ErrorEPC
        WRITE_READ 62, $26, 0xFFFFFFFF, 0xFF                 # ECC: 8 bits
        WRITE_READ 63, $26, 0x12345600, 0
        mfc0    $16, $20                        # XContext: BadVPN2 and R only
        li      $8, -1
        mtc0    $8, $20
        mfc0    $9, $20
        ROM_EXPECT 64, $9, $16
        WRITE_READ 65, $0, 40, 40               # Index: six bits
        WRITE_READ 66, $0, 0x7FFFFFC5, 5

        ROM_PASS

        EXC_CODE
