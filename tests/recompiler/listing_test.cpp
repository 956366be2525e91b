// The block listing names real instruction boundaries: the bytes of a
// record, disassembled by objdump, are its delegation (PC set to the
// record, the operation called through RAX).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/emu/test_entry.h"
#include "core/r4300/cached_interp.h"
#include "core/r4300/state.h"
#include "paths.h"
#include "recompiler/x86/dynarec.h"
#include "rom/rom_image.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

// Boots a built ROM under the recompiler, takes the first record from the current block's listing
// and checks it twice: its offset and bytes against the block in memory, then objdump's reading of
// those bytes against the expected delegation. Without the ROM or objdump the test is skipped.
TEST(RecompilerListing, BytesOfARecordDisassembleToItsDelegation) {
  const std::string path = testpaths::built_roms() + "/cpu_arith.z64";
  if (!fs::exists(path)) GTEST_SKIP() << "test ROMs not built";
  if (std::system("objdump --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "objdump missing";
  ASSERT_EQ(load_rom_image(path), 0);
  ASSERT_TRUE(test_boot_rom(CORE_RECOMPILER));
  test_run({.max_instructions = 2000});
  const PageBlock* b = current_block;
  const std::string listing = rc_block_listing(b);
  ASSERT_FALSE(listing.empty());

  // The first listed record: its address and offset, then its bytes.
  std::istringstream lines(listing);
  std::string line;
  std::getline(lines, line);
  unsigned addr = 0, offset = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "%8x +%6x:", &addr, &offset), 2) << line;
  std::string bytes;
  std::istringstream hex(line.substr(line.find(':') + 1));
  // Extraction stops at the end of the line or at the first token that is not hexadecimal.
  for (unsigned v; hex >> std::hex >> v;) bytes.push_back(char(v));
  ASSERT_GT(bytes.size(), 10u);
  // One record per four-byte instruction: an address 12 bytes past the block's start selects
  // records[3].
  const InstrRecord* rec = &b->records[(addr - b->start) / 4];
  EXPECT_EQ(rec->code_offset, offset);
  EXPECT_EQ(0, std::memcmp(bytes.data(), b->code + offset, bytes.size()));

  TempDir scratch;
  const std::string bin = (fs::path(scratch.path()) / "record.bin").string();
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before objdump opens it.
  std::ofstream(bin, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  const std::string out = (fs::path(scratch.path()) / "record.txt").string();
  // A raw binary has no headers, so the format and the architecture must be given explicitly.
  ASSERT_EQ(std::system(("objdump -D -b binary -m i386:x86-64 " + bin + " > " + out).c_str()), 0);
  std::ifstream in(out);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  char pc_store[64];
  // The immediate is the record's own host address, so the expected text has to be built at run
  // time, in objdump's AT&T operand order.
  std::snprintf(pc_store, sizeof pc_store, "movq   $0x%lx,0x%lx", long(reinterpret_cast<uintptr_t>(rec)),
                long(reinterpret_cast<uintptr_t>(&r4300.PC)));
  EXPECT_NE(text.find(pc_store), std::string::npos) << pc_store << "\n" << text;
  EXPECT_NE(text.find("call   *%rax"), std::string::npos) << text;
  // objdump prints (bad) for bytes it cannot decode, as can happen when a slice starts or ends
  // inside an instruction.
  EXPECT_EQ(text.find("(bad)"), std::string::npos) << text;
}
