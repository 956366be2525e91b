# TLB mapping: even and odd pages, page masks, the global bit and the
# ASID, TLBP/TLBR/TLBWR, clean and invalid pages, code run from a mapped
# page and a fetch miss in a delay slot.
        .include "rom_test.inc"
        .include "exc.inc"
        .set    noreorder
        .text
        .globl  _start

        .equ    V, 2
        .equ    D, 4
        .equ    G, 1

# Entry \index from EntryHi \hi, physical pages \p0 / \p1 with flags \f0 /
# \f1, and PageMask \mask. Uses $8.
.macro TLB_SET index, hi, p0, f0, p1, f1, mask=0
        li      $8, \index
        mtc0    $8, $0
        li      $8, \hi
        mtc0    $8, $10
        li      $8, ((\p0 >> 12) << 6) | \f0
        mtc0    $8, $2
        li      $8, ((\p1 >> 12) << 6) | \f1
        mtc0    $8, $3
        li      $8, \mask
        mtc0    $8, $5
        tlbwi
.endm

# Case \n: TLBP with EntryHi \hi gives Index \index. Uses $8, $9.
.macro PROBE n, hi, index
        li      $8, \hi
        mtc0    $8, $10
        tlbp
        mfc0    $9, $0
        dsll32  $9, $9, 0
        dsrl32  $9, $9, 0
        ROM_EXPECT_IMM \n, $9, \index
.endm

_start:
        ROM_SETUP
        EXC_INSTALL
        li      $8, 0x34000000
        mtc0    $8, $12

# ---- 1-4: 4 KB even and odd pages ---------------------------------------
        TLB_SET 0, 0x00010000, 0x00100000, V|D, 0x00102000, V|D
        li      $9, 0x12345678
        lui     $10, 0xA010
        sw      $9, 0x10($10)                   # physical 0x00100010
        lui     $11, 0x0001
        lw      $12, 0x10($11)                  # virtual 0x00010010
        ROM_EXPECT 1, $12, $9
        li      $9, 0x0BADCAFE
        sw      $9, 0x1004($11)                 # virtual 0x00011004 = physical 0x00102004
        lw      $12, 0x2004($10)
        ROM_EXPECT 2, $12, $9
        EXC_ARM .Lr3
        lui     $11, 0x0001
.Lld3:  lw      $12, 0x2000($11)                # past the odd page
        nop
.Lr3:   EXC_EXPECT 3, EXC_VECTOR, 0
        EXC_EXPECT 4, EXC_BADVADDR, 0x00012000

# ---- 5-7: 16 KB pages ----------------------------------------------------
        TLB_SET 1, 0x00020000, 0x00110000, V|D, 0x00120000, V|D, 0x6000
        li      $9, 0x11112222
        lui     $10, 0xA011
        sw      $9, 0x3FFC($10)                 # last word of the even page
        lui     $11, 0x0002
        lw      $12, 0x3FFC($11)
        ROM_EXPECT 5, $12, $9
        li      $9, 0x33334444
        lui     $10, 0xA012
        sw      $9, 0($10)                      # first word of the odd page
        lui     $11, 0x0002
        lw      $12, 0x4000($11)
        ROM_EXPECT 6, $12, $9
        EXC_ARM .Lr7
        lui     $11, 0x0002
        lw      $12, 0x8000($11)                # past the pair
        nop
.Lr7:   EXC_EXPECT 7, EXC_TAKEN, 1

# ---- 8-12: ASID and global bit -----------------------------------------
        TLB_SET 2, 0x00400005, 0x00130000, V|D, 0x00131000, V       # ASID 5
        TLB_SET 3, 0x00800009, 0x00132000, V|G, 0x00133000, V|G     # global
        TLB_SET 4, 0x00A00001, 0x00134000, V|G, 0x00135000, V       # G in one half only
        PROBE   8, 0x00400005, 2
        PROBE   9, 0x00400006, 0x80000002        # other ASID: no match, low bits kept
        PROBE   10, 0x00800001, 3
        PROBE   11, 0x00A00002, 0x80000003
        # The lookup tables do not check the ASID: another current ASID
        # still reaches entry 2's pages.
        li      $8, 0x00000006
        mtc0    $8, $10
        li      $9, 0x5A5A5A5A
        lui     $10, 0xA013
        sw      $9, 0x20($10)
        lui     $11, 0x0040
        lw      $12, 0x20($11)
        ROM_EXPECT 12, $12, $9

# ---- 13-16: TLBR ---------------------------------------------------------
        li      $8, 0x80000003                   # Index AND 31
        mtc0    $8, $0
        mtc0    $0, $10
        tlbr
        mfc0    $9, $10
        ROM_EXPECT_IMM 13, $9, 0x00800009
        mfc0    $9, $2
        ROM_EXPECT_IMM 14, $9, ((0x00132000 >> 12) << 6) | V | G
        li      $8, 4
        mtc0    $8, $0
        tlbr
        mfc0    $9, $2                           # global only when both halves say so
        ROM_EXPECT_IMM 15, $9, ((0x00134000 >> 12) << 6) | V
        mfc0    $9, $5
        ROM_EXPECT_IMM 16, $9, 0

# ---- 17-21: a clean page refuses stores: TLB store miss, general vector --
        lui     $11, 0x0040
        lw      $12, 0x1000($11)                # reads work
        EXC_ARM .Lr17
.Lst17: sw      $12, 0x1008($11)
        nop
.Lr17:  EXC_EXPECT 17, EXC_TAKEN, 1
        EXC_EXPECT 18, EXC_VECTOR, 0x180
        EXC_EXPECT 19, EXC_CAUSE, 12
        EXC_EXPECT_ADDR 20, EXC_EPC, .Lst17
        EXC_EXPECT 21, EXC_BADVADDR, 0x00401008

# ---- 22-24: an invalid page misses through the general vector -----------
        TLB_SET 5, 0x00C00000, 0x00136000, D, 0x00137000, V|D
        EXC_ARM .Lr22
        lui     $11, 0x00C0
.Lld22: lw      $12, 0x40($11)
        nop
.Lr22:  EXC_EXPECT 22, EXC_VECTOR, 0x180
        EXC_EXPECT 23, EXC_CAUSE, 8
        EXC_EXPECT_ADDR 24, EXC_EPC, .Lld22

# ---- 25: code run from a mapped page -----------------------------------
        la      $8, mapped_code
        lui     $9, 0x8014                       # physical 0x00140000
        lw      $10, 0($8)
        sw      $10, 0($9)
        lw      $10, 4($8)
        sw      $10, 4($9)
        lw      $10, 8($8)
        sw      $10, 8($9)
        TLB_SET 6, 0x00600000, 0x00140000, V, 0x00141000, 0
        li      $2, 0
        lui     $8, 0x0060
        jalr    $8
        nop
        ROM_EXPECT_IMM 25, $2, 0x77

# ---- 26-30: a fetch miss in a delay slot --------------------------------
# 0x00600FFC holds a branch whose delay slot lies in the invalid odd page.
        lui     $9, 0x8014
        sw      $0, 0xFF8($9)                    # nop
        li      $10, 0x10000010                  # beq $0, $0, +16 words
        sw      $10, 0xFFC($9)
        EXC_ARM .Lr26
        lui     $8, 0x0060
        ori     $8, $8, 0x0FF8
        jr      $8
        nop
.Lr26:  EXC_EXPECT 26, EXC_VECTOR, 0x180         # the odd page is in the entry
        EXC_EXPECT 27, EXC_CAUSE, 0x80000008
        EXC_EXPECT 28, EXC_EPC, 0x00600FFC
        EXC_EXPECT 29, EXC_BADVADDR, 0x00601000
        EXC_EXPECT 30, EXC_TAKEN, 1

# ---- 31-32: rewriting an entry unmaps its old pages ---------------------
        lui     $11, 0x0001
        lw      $12, 0x10($11)                   # still mapped
        TLB_SET 0, 0x00E00000, 0, 0, 0, 0
        EXC_ARM .Lr31
        lui     $11, 0x0001
        lw      $12, 0x10($11)
        nop
.Lr31:  EXC_EXPECT 31, EXC_TAKEN, 1
        EXC_EXPECT 32, EXC_VECTOR, 0

# ---- 33-34: TLBWR stays above Wired ------------------------------------
        li      $8, 10
        mtc0    $8, $6
        li      $8, 0x00F00000
        mtc0    $8, $10
        li      $8, ((0x00150000 >> 12) << 6) | V
        mtc0    $8, $2
        mtc0    $0, $3
        tlbwr
        tlbp
        mfc0    $9, $0
        sltiu   $10, $9, 10
        ROM_EXPECT_IMM 33, $10, 0
        sltiu   $10, $9, 32
        ROM_EXPECT_IMM 34, $10, 1

        ROM_PASS

mapped_code:
        li      $2, 0x77
        jr      $31
        nop

        EXC_CODE
