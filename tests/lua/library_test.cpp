// The libraries as scripts see them: memory of every width and address
// kind, registers, the bit functions, emu, input, joypad and savestate.
#include <cmath>

#include "core/emu/emu_thread.h"
#include "lua_fixture.h"
#include "recompiler/blocks.h"
#include "savestate/savestate.h"
#include "settings/settings.h"

namespace {

// RDRAM starts with the console bytes 01 23 45 67 89 AB CD EF, and its
// last word is 11 22 33 44.
class Library : public LuaTest, public ::testing::WithParamInterface<Snippet> {
 protected:
  // Fills memory and registers with values whose parts all differ, so that a wrong width, byte
  // order or register shows in the printed text. The fixture's rows rely on these numbers.
  void SetUp() override {
    LuaTest::SetUp();
    const uint8_t first[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    // The bytes are stored one at a time at their console addresses, so the 32-bit read at 0 gives
    // 0x01234567.
    for (uint32_t i = 0; i < 8; ++i) store8(rdram, i, first[i]);
    store32(rdram, kRdramSize - 4, 0x11223344);
    // The stack pointer is sign-extended to 64 bits as the CPU keeps addresses, so its upper half
    // reads FFFFFFFF.
    r4300.gpr[29] = int64_t(0xFFFFFFFF801FFFF0ull);
    r4300.gpr[8] = 0x0123456789ABCDEFll;
    r4300.hi = -2;
    r4300.cop0[CP0_STATUS] = 0x34000000;
    r4300.fcr31 = 0x01000800;
    const float f0 = 1.5f;
    // fpr_s and fpr_d hold pointers to where a register lies as a float or a double, so the values
    // are copied to what they point at.
    std::memcpy(r4300.fpr_s[0], &f0, 4);
    const double f2 = -0.25;
    std::memcpy(r4300.fpr_d[2], &f2, 8);
    const float f31 = 3.0f;
    std::memcpy(r4300.fpr_s[31], &f31, 4);
    r4300.interp_addr = 0x80001234;
    // The pure interpreter is chosen because the script can read the program counter only in an
    // interpreter core; memory.getcore() then gives 2.
    pure_interpreter = 1;
    recompiler_mode = 0;
  }
};

TEST_P(Library, LeavesItsConsoleText) { EXPECT_EQ(output_of(GetParam().code), GetParam().console); }

// Signed reads take off 2^8 or 2^16: 0x89 is 137 - 256 = -119. A 64-bit value is a table of its
// high and low words. Writes keep the low bits, so 0x1FF stores FF. Addresses are taken modulo
// 2^32 and then modulo the 8 MB of RDRAM, so 0x00800003 reads byte 3. A range may be empty or end
// exactly at the limit; 0x100001 words from 0x80400000 run four bytes past it. Unaligned reads
// take host bytes, lowest first: at 0x807FFFFE these are 22 11 67 45, which make 0x45671122.
INSTANTIATE_TEST_SUITE_P(
    Memory, Library,
    ::testing::Values(
        // Reads in the console's byte order, every segment mirroring RDRAM.
        Snippet{"printx(memory.readbyte(0x80000000), memory.readbyte(0xA0000001), memory.LBU(0x00800003))",
                "1\t23\t67\r\n"},
        Snippet{"print(memory.readbytesigned(0x80000004), memory.LB(0x80000001))", "-119\t35\r\n"},
        Snippet{"printx(memory.readword(0x80000002), memory.LHU(0x80000000))", "4567\t123\r\n"},
        Snippet{"print(memory.readwordsigned(0x80000004), memory.LH(0x80000000))", "-30293\t291\r\n"},
        Snippet{"printx(memory.readdword(0x80000000), memory.LWU(0x80000004))", "1234567\t89ABCDEF\r\n"},
        Snippet{"print(memory.readdwordsigned(0x80000004), memory.LW(0x80000000))", "-1985229329\t19088743\r\n"},
        Snippet{"printx(unpack(memory.readqword(0x80000000)))", "1234567\t89ABCDEF\r\n"},
        Snippet{"printx(unpack(memory.LD(0x80000000))) printx(unpack(memory.readqwordsigned(0xA0000000)))",
                "1234567\t89ABCDEF\r\n1234567\t89ABCDEF\r\n"},
        Snippet{"for _, s in ipairs({1, 2, 4}) do printx(memory.readsize(0x80000000, s)) end "
                "printx(unpack(memory.loadsize(0x80000000, 8)))",
                "1\r\n123\r\n1234567\r\n1234567\t89ABCDEF\r\n"},
        Snippet{"memory.writedword(0x80000010, -1) print(memory.readdwordsigned(0x80000010), "
                "memory.readdword(0x80000010))",
                "-1\t4294967295\r\n"},
        Snippet{"memory.writebyte(0x80000020, 0x1FF) memory.SH(0x80000022, 0x12345) "
                "printx(memory.readdword(0x80000020))",
                "FF002345\r\n"},
        Snippet{"memory.writeqword(0x80000020, {0x100000001, 2}) memory.writelong(0x80000028, 7) "
                "printx(unpack(memory.readqword(0x80000020))) printx(memory.SW == memory.writedword)",
                "1\t2\r\ntrue\r\n"},
        Snippet{"memory.writefloat(0x80000030, '0.1') memory.SWC1(0x80000034, {}) "
                "print(memory.readfloat(0x80000030) == MTC1(MFC1(0.1)), memory.LWC1(0x80000034))",
                "true\t0\r\n"},
        Snippet{"memory.writedouble(0x80000040, -2.5) print(memory.readdouble(0x80000040), "
                "memory.LDC1(0x80000040)) printx(memory.readdword(0x80000040))",
                "-2.5\t-2.5\r\nC0040000\r\n"},
        Snippet{"memory.writesize(0x80000050, 1, 0x1AB) memory.storesize(0x80000052, 2, -1) "
                "memory.writesize(0x80000054, 4, 2^32 + 5) memory.writesize(0x80000058, 8, {3, 4}) "
                "printx(memory.readdword(0x80000050), memory.readdword(0x80000054), "
                "unpack(memory.readqword(0x80000058)))",
                "AB00FFFF\t5\t3\t4\r\n"},
        // Ranges: inside RDRAM only, checked without 32-bit wrapping.
        Snippet{"local t = memory.loadbytes(0x80000000, 4) printx(#t, unpack(t))", "4\t1\t23\t45\t67\r\n"},
        Snippet{"local t = memory.loadhalfs(0x00000002, 3) printx(#t, unpack(t))", "3\t4567\t89AB\tCDEF\r\n"},
        Snippet{"local t = memory.loadwords(0x807FFFF8, 2) printx(#t, t[2])", "2\t11223344\r\n"},
        Snippet{"print(#memory.loadbytes(0x807FFFFF, 1), #memory.readbyterange(0x80000000, 0))", "1\t0\r\n"},
        Snippet{"for _, c in ipairs({{0x807FFFFF, 2, 1}, {0xFFFFFFFF, 1, 4}, {0x80000000, 2^40, 1}, "
                "{0x80000000, -1, 1}, {0x80400000, 0x100001, 4}}) do "
                "local f = ({memory.loadbytes, memory.loadhalfs, 0, memory.loadwords})[c[3]] "
                "print(select(2, pcall(f, c[1], c[2]))) end",
                "range: 0x80000000 <= n + l < 0x80800000\r\nrange: 0x80000000 <= n + l < 0x80800000\r\n"
                "range: 0x80000000 <= n + l < 0x80800000\r\nrange: 0x80000000 <= n + l < 0x80800000\r\n"
                "range: 0x80000000 <= n + l < 0x80800000\r\n"},
        Snippet{"print(pcall(memory.loadsize, 0x80000000, 3)) print(pcall(memory.writesize, 0, 16, 0))",
                "false\tsize: 1,2,4,8\r\nfalse\tsize: 1,2,4,8\r\n"},
        // Accesses at the end of RDRAM wrap byte by byte to its start.
        Snippet{"printx(memory.readdword(0x807FFFFC), memory.readdword(0x807FFFFE), "
                "memory.readword(0x807FFFFF), unpack(memory.readqword(0x807FFFFC)))",
                "11223344\t45671122\t2233\t11223344\t1234567\r\n"},
        Snippet{"printx(memory.readdword(0xFFFFFFFF), memory.readbyte(2^32 + 1), memory.readbyte(-2^32))",
                "23456711\t23\t1\r\n"}));

// A size above 32 bits gives two words, so t0 at 40 bits is 67 and 89ABCDEF; size 0 gives 0.
// Writing changes only the bits asked for: with t1 at 12345678 9ABCDEF0, 16 bits of -1 give
// 9ABCFFFF, a plain 0xAB replaces the low word, and 36 bits of {0xF, 0} also reach the lowest four
// bits of the high word, making it 1234567F. r0 stays 0 after a write. Floating-point registers
// take sizes 32 and 64 only, and a table written to one counts 0.
INSTANTIATE_TEST_SUITE_P(
    Registers, Library,
    ::testing::Values(
        Snippet{"printx(memory.getreg('sp'), memory.getreg(29, 8)) printx(unpack(memory.getreg('SP', 64)))",
                "801FFFF0\tF0\r\nFFFFFFFF\t801FFFF0\r\n"},
        Snippet{"printx(unpack(memory.getreg('t0', 40))) printx(memory.getreg('t0', 0), memory.reg(8, 32))",
                "67\t89ABCDEF\r\n0\t89ABCDEF\r\n"},
        Snippet{"printx(unpack(memory.getregister('hi', 64))) printx(memory.getreg('status'), "
                "memory.getreg(44, 16), memory.getreg('fcr31', 64))",
                "FFFFFFFF\tFFFFFFFE\r\n34000000\t0\t1000800\r\n"},
        Snippet{"print(memory.getreg('f0'), memory.getreg('F2', 64), memory.getreg('F31'), memory.getreg(73, 64))",
                "1.5\t-0.25\t3\t-0.25\r\n"},
        Snippet{"printx(memory.getreg('pc'), memory.getreg(68))", "80001234\t80001234\r\n"},
        Snippet{"for _, r in ipairs({'f32', 'f', 'fx1', 'nothing', 103, -1, true}) do "
                "print(select(2, pcall(memory.getreg, r))) end",
                "unknown register\r\nunknown register\r\nunknown register\r\nunknown register\r\n"
                "unknown register\r\nunknown register\r\nunknown register\r\n"},
        Snippet{"print(select(2, pcall(memory.getreg, 'f0', 16))) print(select(2, pcall(memory.getreg, 'sp', 65))) "
                "print(select(2, pcall(memory.getreg, 'break_value'))) "
                "print(select(2, pcall(memory.setreg, 'writebreak_value', 1)))",
                "get cop1 register size must be 32 or 64\r\nsize 0 - 64\r\nbreak_value\r\nwritebreak_value\r\n"},
        Snippet{"memory.setreg('t1', 64, {0x12345678, 0x9ABCDEF0}) memory.setreg('t1', 16, -1) "
                "printx(unpack(memory.getreg('t1', 64))) memory.setreg('t1', 0xAB) "
                "printx(unpack(memory.getreg('t1', 64))) memory.setreg('t1', 36, {0xF, 0}) "
                "printx(unpack(memory.getreg('t1', 64)))",
                "12345678\t9ABCFFFF\r\n12345678\tAB\r\n1234567F\t0\r\n"},
        Snippet{"memory.setreg('r0', 5) memory.setregister('lo', 64, {1, 2}) memory.setreg('fcr31', 64, 3) "
                "memory.setreg('cause', 0x7C) memory.setreg('pc', 0x80000400) "
                "printx(memory.getreg('r0'), memory.getreg('lo', 64)[1], memory.getreg('fcr31'), "
                "memory.getreg('cause'), memory.getreg('pc'))",
                "0\t1\t3\t7C\t80000400\r\n"},
        Snippet{"memory.setreg('f4', 2.5) memory.setreg('f6', 64, '-8') memory.setreg('f8', 64, {}) "
                "print(memory.getreg('f4'), memory.getreg('f6', 64), memory.getreg('f8', 64))",
                "2.5\t-8\t0\r\n"},
        Snippet{"print(memory.getcore())", "2\r\n"}));

// A positive count shifts right and a negative one left, taken modulo 32: 36 acts as 4, so 0xF0
// gives 15, and -32 shifts nothing. BITS takes a start and a width: 0xABCD from bit 4, 8 wide, is
// BC, and a width of 32 gives 0. MFC1 passes through single precision, so 0.1 does not come back
// equal while 0.5 does. The 64-bit functions use tables with the high word first: 1.0 is
// 0x3FF00000 and 0, and the first of these prints as 1072693248.
INSTANTIATE_TEST_SUITE_P(
    BitFunctions, Library,
    ::testing::Values(
        Snippet{"print(SHIFT(1, -31), SHIFT(0x80000000, 31), SHIFT(0xF0, 36), SHIFT(1, -32), SHIFT(1, -2^63))",
                "2147483648\t1\t15\t1\t1\r\n"},
        Snippet{"printx(BITS(0xABCD, 4, 8), BITS(0xFF, 0, 32), BITS(0x80000000, 31, 1))", "BC\t0\t1\r\n"},
        Snippet{"print(NOT(0), AND(-1, 255), OR(0x80000000, 1), XOR(-1, 1), AND(2^32 + 3, 7))",
                "4294967295\t255\t2147483649\t4294967294\t3\r\n"},
        Snippet{"print(MTC1(MFC1(0.1)) == 0.1, MTC1(MFC1(0.5)), MTC1(0x3F800000))", "false\t0.5\t1\r\n"},
        Snippet{"print(tostringex(DMFC1(1.0)), DMTC1({0x40000000, 0}), CVT_D_L({0xFFFFFFFF, 0xFFFFFFFF}))",
                "{1072693248, 0}\t2\t-1\r\n"},
        Snippet{"print(CVT_D_L({0, 5}), CVT_D_L({0x80000000, 0}))", "5\t-9.2233720368548e+18\r\n"}));

// An unknown area name returns no value at all rather than nil. The speed is set back to 100
// because it lasts beyond the script. input.diff goes by which keys the second table has, not by
// their values, so b = false there is enough to leave b out.
INSTANTIATE_TEST_SUITE_P(
    Emu, Library,
    ::testing::Values(
        Snippet{"print(select('#', emu.getaddress('nothing')), emu.getaddress('RDRAM') == emu.getaddress('rdram'), "
                "emu.getaddress('pif_ram') > 0, emu.getaddress('MI_REGISTER') ~= emu.getaddress('vi_register'))",
                "0\ttrue\ttrue\ttrue\r\n"},
        Snippet{"emu.speed(150) print(emu.getspeed()) emu.speed(100)", "150\r\n"},
        Snippet{"print(emu.getpause(), emu.inputcount())", "false\t0\r\n"},
        Snippet{"local t = input.get() print(t.xmouse, t.ymouse, next(t, 'ymouse') == nil or next(t, 'xmouse'))",
                "0\t0\ttrue\r\n"},
        Snippet{"print(tostringex(input.diff(nil, {})), tostringex(input.diff({a = true, b = 1}, {b = false})))",
                "{}\t{a=true}\r\n"}));

TEST_F(LuaTest, AddressesOfTheAreasAreTheirs) {
  const std::string out = output_of("printx(emu.getaddress('rdram'), emu.getaddress('SP_DMEM'))");
  char expected[64];
  // printx keeps the low 32 bits of a number, so the host pointers are cut the same way before the
  // comparison.
  std::snprintf(expected, sizeof expected, "%X\t%X\r\n", unsigned(uintptr_t(rdram)), unsigned(uintptr_t(SP_DMEM)));
  EXPECT_EQ(out, expected);
}

TEST_F(LuaTest, WritesStayInsideRdram) {
  // The three writes cross or touch the end of RDRAM: the first wraps after two bytes, the second
  // puts its low word at offset 0, and the third lies inside the last word.
  output_of(R"(
    memory.writedword(0x807FFFFE, 0x11223344)
    memory.writeqword(0x807FFFFC, {0xAAAAAAAA, 0xBBBBBBBB})
    memory.writeword(0xFFFFFFFF, 0xCCDD)
  )");
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(rdram);
  // The bytes just behind RDRAM must still be 0; a write that ran on instead of wrapping would
  // show up here.
  for (uint32_t i = 0; i < kAreaTail; ++i) ASSERT_EQ(bytes[kRdramSize + i], 0) << "tail byte " << i;
  // The halfword at offset 0x7FFFFF lies at host bytes 0x7FFFFD-0x7FFFFE.
  EXPECT_EQ(load32(rdram, kRdramSize - 4), 0xAACCDDAAu);
  // The low word of the 64-bit write replaced the two bytes that the first write had wrapped to
  // the start.
  EXPECT_EQ(load32(rdram, 0), 0xBBBBBBBBu);
}

TEST_F(LuaTest, PcIsRefusedByTheRecompiler) {
  recompiler_mode = 1;
  pure_interpreter = 0;
  const std::string out = output_of("print(select(2, pcall(memory.getreg, 'pc')))");
  // The core is set back before the check, so it is restored whether or not the text matches.
  recompiler_mode = 0;
  pure_interpreter = 1;
  EXPECT_NE(out.find("this function(get PC) works only in (pure) interpreter core(Menu->Option->Settings->"
                     "General->CPU Core->Interpreter or Pure Interpreter)"),
            std::string::npos)
      << out;
}

// The mode name is taken in any letter case. After 'fast' the flag still stands at 1, and 'Normal'
// clears it.
TEST_F(LuaTest, SpeedModeAndPauseSetTheRunState) {
  int toolbar_calls = 0;
  shell_hooks.toolbar = [&](bool, bool) { ++toolbar_calls; };
  output_of("emu.speedmode('MAXIMUM')");
  EXPECT_EQ(run_state.script_speed_max.load(), 1u);
  output_of("emu.speedmode('fast')");
  EXPECT_EQ(run_state.script_speed_max.load(), 1u);
  output_of("emu.speedmode('Normal')");
  EXPECT_EQ(run_state.script_speed_max.load(), 0u);
  // Resuming while not paused only refreshes the toolbar.
  output_of("emu.pause(true)");
  EXPECT_EQ(run_state.emulation_paused.load(), 0u);
  EXPECT_EQ(toolbar_calls, 1);
  EXPECT_EQ(output_of("emu.pause() print(emu.getpause())"), "true\r\n");
  // The argument to emu.pause asks to resume, and 1 counts as true. The emulation is marked as
  // running for this call and unmarked right after it.
  run_state.emulation_running.store(1);
  EXPECT_EQ(output_of("emu.pause(1) print(emu.getpause())"), "false\r\n");
  run_state.emulation_running.store(0);
  // The hook refers to a local variable of this test, so it must be gone before the test returns.
  shell_hooks.toolbar = nullptr;
}

TEST_F(LuaTest, InputGetNamesThePressedKeys) {
  script_services.host_input = [] {
    HostInputState s;
    // Twelve of these thirteen codes have a name, and code 3 is down but adds nothing to the
    // table.
    for (int code : {1, 13, 20, 48, 65, 90, 96, 106, 112, 135, 192, 222, 3}) s.down[code] = true;
    s.mouse_x = -5;
    s.mouse_y = 700;
    return s;
  };
  // pairs gives no fixed order, so the names are sorted; digits and capitals come before small
  // letters. The mouse position is signed, so -5 arrives unchanged.
  const std::string out = output_of(R"(
    local t = input.get()
    local names = {}
    for k in pairs(t) do names[#names + 1] = k end
    table.sort(names)
    print(table.concat(names, ' '), t.xmouse, t.ymouse)
  )");
  EXPECT_EQ(out, "0 A F1 F24 Z capslock enter leftclick numpad* numpad0 quote tilde xmouse ymouse\t-5\t700\r\n");
}

// joypad.set acts on the next read of its controller only.
TEST_F(LuaTest, AnOverrideReplacesOneRead) {
  Window w = start(R"(
    joypad.set(1, {A = true})
    emu.atinput(function(port) print(port, tostringex(joypad.get(port + 1).A)) end)
  )");
  // In 0x1234 the bit for A, 0x80, is clear, so a callback that sees this word prints false. The
  // override has only A set, which makes the first read 0x80.
  uint32_t first = 0x00001234, second = 0x00001234;
  script_input(0, &first);
  // Without an argument joypad.get means controller 1. It shows the word handed on by the last
  // read, which here is the override.
  EXPECT_EQ(output_of("print(joypad.get().A, joypad.get(1).B)"), "true\tfalse\r\n");
  script_input(0, &second);
  EXPECT_EQ(first, 0x80u);
  EXPECT_EQ(second, 0x1234u);
  // The callbacks see the plug-in's word; the override comes after them.
  EXPECT_EQ(w->console, "0\tfalse\r\n0\tfalse\r\n");
  EXPECT_EQ(script_last_input[0], 0x1234u);
}

// Stick values are rounded to the nearest integer; out-of-range numbers
// give the indefinite integer's low byte (0).
TEST_F(LuaTest, JoypadStickValuesAreRounded) {
  const struct {
    // Halves go to the even number: 2.5 gives 2, and -1.5 gives -2, which is 0xFE as a byte. X
    // lies in bits 16 to 23 of the word.
    const char* x;
    uint32_t x_byte;
  } cases[] = {{"2.7", 3}, {"2.5", 2}, {"-1.5", 0xFE}, {"1e300", 0}, {"0/0", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    output_of(std::string("joypad.set(1, {X = ") + c.x + ", Y = 0})");
    EXPECT_EQ((script_override[0].word >> 16) & 0xFF, c.x_byte);
  }
}

TEST_F(LuaTest, JoypadSetAndGetConvertEveryField) {
  script_override[1].word = 0xC000;  // bits 14-15 survive a set
  // Without a number joypad.set means controller 1: start is 0x10 and Cup 0x800, together 0x810.
  // For controller 2, X = 300 keeps its low byte 0x2C, Y = -1 is 0xFF, and R and right add 0x1001
  // to the 0xC000 already there, giving 0xFF2CD001.
  Window w = start(R"(
    joypad.set({start = true, Cup = 1, L = false})
    print(tostringex(joypad.set(2, {X = 300, Y = -1, right = true, R = true})))
    print(select(2, pcall(joypad.set, 5, {})), select(2, pcall(joypad.set, 0, {})))
    print(select(2, pcall(joypad.get, 0)), select(2, pcall(joypad.get, 5)))
  )");
  EXPECT_EQ(script_override[0].word, 0x0810u);
  EXPECT_TRUE(script_override[0].pending);
  EXPECT_EQ(script_override[1].word, 0xFF2CD001u);
  EXPECT_NE(w->console.find("control: 1-4\tcontrol: 1-4\r\nport: 1-4\tport: 1-4\r\n"), std::string::npos)
      << w->console;
  // Only a read moves the override into the last input. Controller 1 is never read here, so
  // joypad.get().start is still false at the end although start was set for it.
  uint32_t word = 0;
  script_input(1, &word);
  EXPECT_EQ(word, 0xFF2CD001u);
  // Y is the top byte 0x7F, 127, and X the next one, 0x80, which is -128 as a signed byte.
  script_last_input[2] = 0x7F80FFFF;
  EXPECT_EQ(output_of("local t = joypad.get(2) print(t.X, t.Y, t.R, t.right, t.left) "
                      "t = joypad.get(3) print(t.X, t.Y, t.A, t.Cup, t.L) print(joypad.get().start)"),
            "44\t-1\ttrue\ttrue\tfalse\r\n-128\t127\ttrue\ttrue\ttrue\r\nfalse\r\n");
}

// Each request replaces whatever is pending: a save and then a load before
// the next interrupt leave only the load.
TEST_F(LuaTest, SavestateRequestsReplaceEachOther) {
  // A request of 1 asks for a save and 2 for a load. The file name may also be a number, which is
  // taken as its text.
  output_of("savestate.savefile('a.st') savestate.loadfile(12)");
  EXPECT_EQ(run_state.savestate_request.load(), 2u);
  output_of("savestate.savefile('b.st')");
  EXPECT_EQ(run_state.savestate_request.load(), 1u);
  // The last request would otherwise still be pending after this test.
  drop_savestate_requests();
  EXPECT_NE(output_of("savestate.savefile({})").find("bad argument #1 to 'savefile' (string expected, got table)"),
            std::string::npos);
}

}  // namespace

namespace {

// A block core rebuilds the page's block at once; recompilenextall marks
// every page for rebuilding. The pure interpreter keeps no blocks.
TEST_F(LuaTest, RecompileRebuildsThePagesBlock) {
  // The test begins without blocks and with no page marked. The marks are one per 4 KB page,
  // 0x100000 for the whole 32-bit address space, so the index is the address shifted right by 12.
  reset_page_blocks();
  std::memset(invalid_code, 0, 0x100000);
  output_of("memory.recompile(0x80001234)");
  EXPECT_EQ(blocks[0x80001], nullptr) << "pure interpreter";
  pure_interpreter = 0;
  // The page is marked first, so the 0 checked below can only come from the rebuild.
  invalid_code[0x80002] = 1;
  EXPECT_EQ(output_of("memory.recompilenow(0x80002FFC) print(memory.getcore())"), "1\r\n");
  ASSERT_NE(blocks[0x80002], nullptr);
  // 0x80002FFC is the last word of its page, yet the block covers the page from its first byte to
  // the start of the next.
  EXPECT_EQ(blocks[0x80002]->start, 0x80002000u);
  EXPECT_EQ(blocks[0x80002]->end, 0x80003000u);
  EXPECT_NE(blocks[0x80002]->records, nullptr);
  EXPECT_EQ(invalid_code[0x80002], 0);
  output_of("memory.recompilenextall()");
  EXPECT_EQ(invalid_code[0x80002], 1);
  // 0xFFFFF is the last page of the address space, so the marking reached the end of the array.
  EXPECT_EQ(invalid_code[0xFFFFF], 1);
  // The core is set back and the blocks are freed because both are globals shared with the other
  // tests.
  pure_interpreter = 1;
  free_page_blocks();
}

}  // namespace
