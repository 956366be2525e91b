// The decoding tables: identifiers, operand forms, the NOP-on-r0 rule and the
// choice of branch variants.
#include "recompiler/decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/emu/run_state.h"
#include "core/r4300/pure_interp.h"
#include "core/r4300/state.h"
#include "mips_encode.h"
#include "paths.h"

namespace {

// Decodes words as the block decoder does, inside a KSEG0 block.
class DecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_pure_ = pure_interpreter;
    saved_rc_ = recompiler_mode;
    pure_interpreter = 0;
    recompiler_mode = 0;
    block_.start = 0x80001000;
    block_.end = 0x80002000;
  }
  void TearDown() override {
    pure_interpreter = saved_pure_;
    recompiler_mode = saved_rc_;
    for (auto& g : rc_generators) g = nullptr;
  }
  const InstrRecord& decode(uint32_t word, uint32_t addr = 0x80001100, bool slot_nop = false) {
    rec_ = InstrRecord{};
    rec_.addr = addr;
    cur_record = &rec_;
    cur_word = word;
    cur_block = &block_;
    delay_slot_is_nop = slot_nop;
    decode_current();
    return rec_;
  }
  std::string id_of(uint32_t word, uint32_t addr = 0x80001100, bool slot_nop = false) {
    return instr_id_name(decode(word, addr, slot_nop).id);
  }

  PageBlock block_{};
  InstrRecord rec_{};
  uint32_t saved_pure_ = 0, saved_rc_ = 0;
};

// One word for every index value of every table, with non-zero registers.
std::vector<uint32_t> table_walk() {
  std::vector<uint32_t> words;
  for (uint32_t op = 0; op < 64; ++op) words.push_back(op << 26 | 0x00A53000);
  for (uint32_t f = 0; f < 64; ++f) words.push_back(0x00A53000 | f);                   // SPECIAL
  for (uint32_t rt = 0; rt < 32; ++rt) words.push_back(1u << 26 | 5u << 21 | rt << 16);  // REGIMM
  for (uint32_t rs = 0; rs < 32; ++rs) words.push_back(16u << 26 | rs << 21 | 0x00031000);  // COP0
  for (uint32_t rs : {16u, 31u})
    for (uint32_t f = 0; f < 64; ++f) words.push_back(16u << 26 | rs << 21 | f);  // functions
  for (uint32_t rs = 0; rs < 32; ++rs) words.push_back(17u << 26 | rs << 21 | 0x00031000);  // COP1
  for (uint32_t rt = 0; rt < 32; ++rt) words.push_back(0x45000003 | rt << 16);         // BC1
  for (uint32_t fmt : {16u, 17u, 20u, 21u})
    for (uint32_t f = 0; f < 64; ++f) words.push_back(17u << 26 | fmt << 21 | 0x000318C0 | f);
  return words;
}

TEST_F(DecoderTest, EveryEncodingDecodesToAKnownIdentifier) {
  // A hole in a table would crash here.
  for (uint32_t w : table_walk()) {
    const InstrRecord& r = decode(w);
    ASSERT_LT(r.id, uint32_t(ID_COUNT)) << std::hex << w;
  }
}

// The distinct words of every built test ROM (boot stub, program and
// data), read as the console does, big-endian; empty without the MIPS
// toolchain.
std::vector<uint32_t> test_rom_words(size_t* roms) {
  std::vector<uint32_t> words;
  *roms = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(testpaths::built_roms(), ec)) {
    if (e.path().extension() != ".z64") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::vector<unsigned char> bytes(std::filesystem::file_size(e.path(), ec));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    for (size_t i = 0x40; i + 4 <= bytes.size(); i += 4) {
      const uint32_t w = uint32_t(bytes[i]) << 24 | uint32_t(bytes[i + 1]) << 16 |
                         uint32_t(bytes[i + 2]) << 8 | bytes[i + 3];
      if (words.empty() || w != words.back()) words.push_back(w);  // a run of one word once
    }
    ++*roms;
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

// The family of a branch variant (plain, out-of-page and idle).
uint32_t family_of(uint32_t id) {
  return id >= ID_FIRST_JUMP && id < ID_JR ? ID_FIRST_JUMP + (id - ID_FIRST_JUMP) / 3 * 3 : id;
}

// The block decoder and the pure interpreter's own dispatch name the same
// operation for every word: a wrong entry in either table shows here. The
// decoder turns a write to GPR 0 into NOP; such a word is compared again
// with its rt and rd fields made non-zero.
TEST_F(DecoderTest, DecoderAgreesWithThePureInterpretersDispatch) {
  size_t roms = 0;
  std::vector<uint32_t> words = test_rom_words(&roms);
  const size_t from_roms = words.size();
  const std::vector<uint32_t> walk = table_walk();
  words.insert(words.end(), walk.begin(), walk.end());
  std::vector<std::string> wrong;
  for (uint32_t w : words) {
    uint32_t word = w;
    uint32_t got = family_of(decode(word).id);
    if (got == ID_NOP && pure_instr_id(word) != ID_NOP) {
      word |= 1u << 16 | 1u << 11;
      got = family_of(decode(word).id);
    }
    const uint32_t want = pure_instr_id(word);
    if (got != want || !pure_op(want)) {
      char line[96];
      std::snprintf(line, sizeof line, "%08x: decoder %s, pure interpreter %s%s", word,
                    instr_id_name(got), instr_id_name(want), pure_op(want) ? "" : " (no operation)");
      wrong.push_back(line);
    }
  }
  std::string report;
  for (size_t i = 0; i < wrong.size() && i < 20; ++i) report += wrong[i] + "\n";
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " words disagree:\n" << report;
  std::printf("[ NOTE     ] %zu distinct words from %zu built test ROMs and %zu table entries compared\n",
              from_roms, roms, walk.size());
}

TEST_F(DecoderTest, IdentifiersOfRepresentativeWords) {
  struct Case {
    uint32_t word;
    const char* id;
  };
  const Case cases[] = {
      {mips::addi(2, 1, 5), "ADDIU"},       {mips::addiu(2, 1, 5), "ADDIU"},
      {mips::add(3, 1, 2), "ADDU"},         {mips::addu(3, 1, 2), "ADDU"},
      {0x00221822, "SUBU"},                 {0x00221823, "SUBU"},   // SUB, SUBU
      {0x0022182C, "DADDU"},                {0x0022182D, "DADDU"},  // DADD, DADDU
      {0x0022182E, "DSUBU"},                {0x0022182F, "DSUBU"},  // DSUB, DSUBU
      {0x60220005, "DADDIU"},               {0x64220005, "DADDIU"},  // DADDI, DADDIU
      {0x0000000D, "BREAK"},
      {0x00220034, "TEQ"},                  {0x00220030, "TGE"},
      {0x00220036, "TNE"},                  {0x00000001, "RESERVED"},  // SPECIAL 1
      {0x04280005, "TGEI"},                 {0x042E0005, "TNEI"},
      {0x04250005, "RESERVED"},             // REGIMM 5
      {0xD0220000, "LLD"},                  {0xF0220000, "SCD"},
      {0xF0020000, "SCD"},                  // SCD r0 still stores
      {0x48000000, "COP2"},                 {0xC8000000, "COP2"},  // COP2, LWC2
      {0x4C000000, "RESERVED"},             {0xCC000000, "RESERVED"},  // COP3, LWC3
      {0x7C000000, "RESERVED"},             // opcode 31
      {0xBC220000, "NOP"},                  // CACHE
      {0x40220800, "DMFC0"},                {0x40A20800, "DMTC0"},
      {0x40400000, "RESERVED"},             {0x42000010, "RESERVED"},  // CFC0, RFE
      {0x42000000, "NOP"},                  {0x42000019, "NOP"},  // undefined COP0 functions
      {0x43E00018, "ERET"},                 // any rs from 16 on selects the functions
      {0x44600000, "RESERVED_COP1"},        {0x46600000, "RESERVED_COP1"},  // formats 3, 19
      {mips::syscall_word, "SYSCALL"},           {0x0000000F, "SYNC"},
      {mips::eret, "ERET"},                 {0x42000001, "TLBR"},
      {0x42000008, "TLBP"},                 {0x42000003, "NOP"},
      {0x44820800, "MTC1"},                 {0x44A20800, "DMTC1"},
      {0x46020840, "ADD_S"},                {0x46220840, "ADD_D"},
      {0x46000861, "CVT_D_S"},              {0x46200860, "CVT_S_D"},
      {0x46000860, "FPU_UNIMPLEMENTED"},    {0x46200861, "FPU_UNIMPLEMENTED"},  // CVT.S.S, CVT.D.D
      {0x46800860, "CVT_S_W"},              {0x46A00861, "CVT_D_L"},
      {0x46800840, "FPU_UNIMPLEMENTED"},    // ADD.W
      {0x46020830, "C_F"},                  {0x46220830, "C_F"},  // C.F.S and C.F.D share
      {0x4602083C, "C_LT_S"},               {0x4622083F, "C_NGT_D"},
      {0xC4220010, "LWC1"},                 {0xFC220010, "SD"},
  };
  for (const Case& c : cases) EXPECT_EQ(id_of(c.word), c.id) << std::hex << c.word;
}

TEST_F(DecoderTest, WritesToR0BecomeNop) {
  struct Case {
    uint32_t word;
    const char* id;
  };
  const Case cases[] = {
      {mips::addiu(0, 1, 5), "NOP"},      {mips::addiu(1, 0, 5), "ADDIU"},
      {mips::lw(0, 0, 1), "NOP"},         {mips::lui(0, 1), "NOP"},
      {mips::sc(0, 0, 1), "NOP"},         {mips::sw(0, 0, 1), "SW"},
      {mips::addu(0, 1, 2), "NOP"},       {0x00000000, "NOP"},  // SLL r0, r0, 0
      {0x00200011, "MTHI"},               {0x00000010, "NOP"},  // MTHI r1; MFHI r0
      {mips::jalr(0, 1), "JALR"},         {0x00220018, "MULT"},  // MULT writes HI/LO only
      {mips::mfc0(0, 12), "NOP"},         {mips::mtc0(0, 12), "MTC0"},
      {0x44006000, "NOP"},                {0x44806000, "MTC1"},  // MFC1 r0; MTC1 r0
  };
  for (const Case& c : cases) EXPECT_EQ(id_of(c.word), c.id) << std::hex << c.word;
}

TEST_F(DecoderTest, OperandForms) {
  int64_t* g = r4300.gpr;
  const InstrRecord& i = decode(mips::i_form(35, 7, 9, -8));  // LW r9, -8(r7)
  EXPECT_EQ(i.f.i.rs, &g[7]);
  EXPECT_EQ(i.f.i.rt, &g[9]);
  EXPECT_EQ(i.f.i.immediate, -8);

  const InstrRecord& r = decode(mips::r_form(3, 4, 5, 17, 0));  // SLL r5, r4, 17
  EXPECT_EQ(r.f.r.rs, &g[3]);
  EXPECT_EQ(r.f.r.rt, &g[4]);
  EXPECT_EQ(r.f.r.rd, &g[5]);
  EXPECT_EQ(r.f.r.sa, 17);

  const InstrRecord& c0 = decode(mips::mtc0(6, 11));
  EXPECT_EQ(c0.f.rc0.rt, &g[6]);
  EXPECT_EQ(c0.f.rc0.rd, &r4300.cop0[11]);
  EXPECT_EQ(c0.f.rc0.rd_number, 11);

  const InstrRecord& c1 = decode(0x44867800);  // MTC1 r6, f15
  EXPECT_EQ(c1.f.r.rt, &g[6]);
  EXPECT_EQ(c1.f.r.rd, &g[15]);
  EXPECT_EQ(c1.f.r.rd_number, 15);

  const InstrRecord& f = decode(0x46241942);  // MUL.D f5, f3, f4
  EXPECT_EQ(f.f.f.ft, 4);
  EXPECT_EQ(f.f.f.fs, 3);
  EXPECT_EQ(f.f.f.fd, 5);

  const InstrRecord& lf = decode(0xD4E4FFF8);  // LDC1 f4, -8(r7)
  EXPECT_EQ(lf.f.lf.base, 7);
  EXPECT_EQ(lf.f.lf.ft, 4);
  EXPECT_EQ(lf.f.lf.offset, -8);

  EXPECT_EQ(decode(0x0000054F).f.raw[0], 21);  // SYNC keeps bits 6-10
  EXPECT_EQ(decode(mips::jal(0x80123450)).f.j.inst_index, 0x0123450u >> 2);
}

TEST_F(DecoderTest, BranchVariants) {
  const uint32_t mid = 0x80001100, last = 0x80001FFC;
  EXPECT_EQ(id_of(mips::beq(0, 0, -1), mid, true), "BEQ_IDLE");
  EXPECT_EQ(id_of(mips::beq(0, 0, -1), mid, false), "BEQ");
  EXPECT_EQ(id_of(mips::beq(1, 2, 4), mid), "BEQ");
  EXPECT_EQ(id_of(mips::beq(1, 2, 0x400), mid), "BEQ_OUT");      // past the page end
  EXPECT_EQ(id_of(mips::beq(1, 2, -0x80), mid), "BEQ_OUT");      // before the page start
  EXPECT_EQ(id_of(mips::bne(1, 2, -4), last), "BNE_OUT");        // last word of the page
  EXPECT_EQ(id_of(0x45010003, mid), "BC1T");                     // BC1T +3
  EXPECT_EQ(id_of(0x4503FFFF, mid, true), "BC1TL_IDLE");
  EXPECT_EQ(id_of(mips::bltzal(3, 0x700), mid), "BLTZAL_OUT");

  // J and JAL records always hold the out-of-page operation unless idle.
  EXPECT_EQ(id_of(mips::j(0x80001200), mid), "J_OUT");
  EXPECT_EQ(id_of(mips::j(mid), mid, true), "J_IDLE");
  EXPECT_EQ(id_of(mips::jal(mid), mid, false), "JAL_OUT");

  pure_interpreter = 1;
  EXPECT_EQ(id_of(mips::beq(1, 2, 0x400), mid), "BEQ");
  EXPECT_EQ(id_of(mips::bne(1, 2, -4), last), "BNE");
}

// The generator follows the ordinary rules even where the J record does not.
std::vector<uint32_t> generated;
template <uint32_t Id>
void record_generator() {
  generated.push_back(Id);
}

TEST_F(DecoderTest, JumpGeneratorsFollowTheTargetRules) {
  rc_generators[ID_J] = record_generator<ID_J>;
  rc_generators[ID_J_OUT] = record_generator<ID_J_OUT>;
  rc_generators[ID_J_IDLE] = record_generator<ID_J_IDLE>;
  rc_generators[ID_ADDIU] = record_generator<ID_ADDIU>;
  recompiler_mode = 1;
  generated.clear();
  decode(mips::j(0x80001200), 0x80001100);  // inside the page
  decode(mips::j(0x80001200), 0x80001FFC);  // last word of the page
  decode(mips::j(0x80001100), 0x80001100, true);
  decode(mips::addiu(0, 1, 1));  // NOP: no code
  decode(mips::addiu(2, 1, 1));
  EXPECT_EQ(generated, (std::vector<uint32_t>{ID_J, ID_J_OUT, ID_J_IDLE, ID_ADDIU}));
}

TEST_F(DecoderTest, RecordIsJump) {
  struct Case {
    uint32_t word;
    bool jump;
  };
  const Case cases[] = {
      {mips::j(0x80000000), true},   {mips::jal(0x80000000), true}, {mips::jr(31), true},
      {mips::jalr(31, 4), true},     {mips::beq(0, 0, -1), true},   {mips::beql(1, 2, 3), true},
      {mips::bltzal(4, 2), true},    {0x45020002, true},            // BC1FL
      {mips::eret, false},           {mips::syscall_word, false},        {mips::addiu(1, 2, 3), false},
      {mips::addiu(0, 2, 3), false}, {0x00220034, false},           // TEQ
  };
  InstrRecord r{};
  r.addr = 0x80001100;
  for (const Case& c : cases) {
    cur_record = &r;
    cur_block = &block_;
    cur_word = c.word;
    recompiler_mode = 1;  // restored by the test, no code generated
    EXPECT_EQ(record_is_jump(), c.jump) << std::hex << c.word;
    EXPECT_EQ(recompiler_mode, 1u);
    recompiler_mode = 0;
  }
}

TEST_F(DecoderTest, DelaySlotDecoding) {
  const uint32_t words[] = {mips::beq(1, 2, 8), mips::addiu(3, 3, 1), mips::beq(1, 2, 8),
                            mips::jr(31)};
  InstrRecord recs[4]{};
  recs[0].addr = 0x80001100;
  recs[2].addr = 0x80001108;

  cur_block = &block_;
  cur_record = &recs[0];
  cur_word_ptr = &words[0];
  cur_word = words[0];
  flush_countdown = 0;
  decode_delay_slot();
  EXPECT_EQ(cur_record, &recs[1]);
  EXPECT_EQ(recs[1].addr, 0x80001104u);
  EXPECT_STREQ(instr_id_name(recs[1].id), "ADDIU");
  EXPECT_EQ(flush_countdown, 2u);

  // A jump in a delay slot is ignored.
  cur_record = &recs[2];
  cur_word_ptr = &words[2];
  decode_delay_slot();
  EXPECT_STREQ(instr_id_name(recs[3].id), "NOP");
}

}  // namespace
