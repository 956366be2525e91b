// rom_packer: builds a cartridge image from one of our boot stages and a
// linked test program (both MIPS ELF files), or checks the header checksums
// of an image.
//
//   rom_packer --boot boot.elf --program prog.elf --name TEXT --country C
//              --output out.z64
//
// The boot stage is the plain stub (boot.s) or another stage of ours with
// the same parameter block (boot_rdram.s, which sets the RDRAM up itself);
// its word sum decides the boot chip kind the emulator boots it as.
//   rom_packer --check image.z64
//
// Image layout: header at 0x00 (0x80371240, clock rate, entry point
// 0x80000400, CRC1/CRC2, internal name, country code), boot stage at
// 0x40..0xFFF, program at 0x1000, zeros up to at least 0x101000 so that the
// checksummed megabyte exists.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cic_checksum.h"

namespace {

using romtool::read_be32;
using romtool::write_be32;

constexpr uint32_t kBootBase = 0xA4000040;
constexpr uint32_t kBootLimit = 0xA4001000;
constexpr uint32_t kProgramBase = 0x80000400;
constexpr uint32_t kProgramLimit = 0x80300000;  // result area
constexpr uint32_t kProgramRomOffset = 0x1000;
constexpr uint32_t kMinRomSize = romtool::kChecksumStart + romtool::kChecksumLength;
constexpr uint32_t kClockRate = 0x0000000F;
constexpr uint32_t kBootMagic = 0x54564253;  // "TVBS"
constexpr size_t kNameLength = 20;

struct Flat {
  std::vector<uint8_t> bytes;
  uint32_t entry = 0;
};

bool read_whole(const std::string& path, std::vector<uint8_t>& out, std::string& err) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    err = "cannot open " + path;
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  if (f.bad()) {
    err = "cannot read " + path;
    return false;
  }
  return true;
}

uint16_t be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// Lays the loadable bytes of a big-endian 32-bit MIPS ELF file out flat from
// `base`; every PT_LOAD segment's file bytes must lie in [base, limit).
// Zero-initialised tails (.bss) are not included.
bool flatten_elf(const std::vector<uint8_t>& elf, const std::string& path, uint32_t base,
                 uint32_t limit, Flat& out, std::string& err) {
  auto fail = [&](const char* what) {
    err = path + ": " + what;
    return false;
  };
  if (elf.size() < 52 || std::memcmp(elf.data(), "\x7F" "ELF", 4) != 0) return fail("not an ELF file");
  if (elf[4] != 1 || elf[5] != 2) return fail("not a 32-bit big-endian ELF file");
  if (be16(&elf[18]) != 8) return fail("not a MIPS ELF file");
  const uint32_t phoff = read_be32(&elf[28]);
  const uint16_t phentsize = be16(&elf[42]);
  const uint16_t phnum = be16(&elf[44]);
  if (phentsize < 32 || uint64_t(phoff) + uint64_t(phentsize) * phnum > elf.size())
    return fail("program headers out of the file");
  out.entry = read_be32(&elf[24]);
  out.bytes.clear();
  for (uint16_t i = 0; i < phnum; ++i) {
    const uint8_t* ph = &elf[phoff + size_t(i) * phentsize];
    const uint32_t type = read_be32(ph);
    const uint32_t offset = read_be32(ph + 4);
    const uint32_t vaddr = read_be32(ph + 8);
    const uint32_t filesz = read_be32(ph + 16);
    if (type != 1 || filesz == 0) continue;  // PT_LOAD with bytes only
    if (uint64_t(offset) + filesz > elf.size()) return fail("segment out of the file");
    if (vaddr < base || uint64_t(vaddr) + filesz > limit) {
      char msg[128];
      std::snprintf(msg, sizeof msg, "segment 0x%08X+0x%X outside 0x%08X..0x%08X", vaddr, filesz,
                    base, limit);
      err = path + ": " + msg;
      return false;
    }
    const size_t end = size_t(vaddr - base) + filesz;
    if (out.bytes.size() < end) out.bytes.resize(end, 0);
    std::memcpy(&out.bytes[vaddr - base], &elf[offset], filesz);
  }
  if (out.bytes.empty()) return fail("no loadable bytes");
  out.bytes.resize((out.bytes.size() + 7) & ~size_t(7), 0);  // PI DMA length in 8-byte units
  if (out.entry < base || out.entry >= base + out.bytes.size())
    return fail("entry point outside the loaded bytes");
  return true;
}

bool valid_name(const std::string& name) {
  if (name.empty() || name.size() > kNameLength) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

bool valid_country(const std::string& c) {
  return c.size() == 1 && ((c[0] >= 'A' && c[0] <= 'Z') || (c[0] >= 'a' && c[0] <= 'z') ||
                           (c[0] >= '0' && c[0] <= '9'));
}

std::vector<uint8_t> build_image(const Flat& boot, const Flat& program, const std::string& name,
                                 char country) {
  size_t size = kProgramRomOffset + program.bytes.size();
  if (size < kMinRomSize) size = kMinRomSize;
  std::vector<uint8_t> rom(size, 0);
  write_be32(&rom[0x00], 0x80371240);
  write_be32(&rom[0x04], kClockRate);
  write_be32(&rom[0x08], kProgramBase);
  std::memcpy(&rom[0x20], name.data(), name.size());  // zero padded to 20 bytes
  rom[0x3B] = 'N';
  rom[0x3E] = uint8_t(country);
  std::memcpy(&rom[0x40], boot.bytes.data(), boot.bytes.size());
  write_be32(&rom[0x40 + 12], uint32_t(program.bytes.size()));
  write_be32(&rom[0x40 + 16], program.entry);
  std::memcpy(&rom[kProgramRomOffset], program.bytes.data(), program.bytes.size());
  const auto sums = romtool::cic6102_checksums(rom.data(), rom.size());
  write_be32(&rom[0x10], sums->crc1);
  write_be32(&rom[0x14], sums->crc2);
  return rom;
}

bool write_output(const std::string& path, const std::vector<uint8_t>& rom, std::string& err) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(rom.data()), std::streamsize(rom.size()));
    f.close();
    if (!f) {
      std::remove(tmp.c_str());
      err = "cannot write " + tmp;
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    err = "cannot rename " + tmp + " to " + path;
    return false;
  }
  return true;
}

int check(const std::string& path) {
  std::vector<uint8_t> rom;
  std::string err;
  if (!read_whole(path, rom, err)) {
    std::fprintf(stderr, "rom_packer: %s\n", err.c_str());
    return 1;
  }
  if (rom.size() < 0x40 || read_be32(rom.data()) != 0x80371240) {
    std::fprintf(stderr, "rom_packer: %s: not a big-endian cartridge image\n", path.c_str());
    return 1;
  }
  const auto sums = romtool::cic6102_checksums(rom.data(), rom.size());
  if (!sums) {
    std::fprintf(stderr, "rom_packer: %s: shorter than 0x%X bytes\n", path.c_str(), kMinRomSize);
    return 1;
  }
  const uint32_t crc1 = read_be32(&rom[0x10]), crc2 = read_be32(&rom[0x14]);
  const bool ok = crc1 == sums->crc1 && crc2 == sums->crc2;
  std::printf("%s: header %08X-%08X, computed %08X-%08X: %s\n", path.c_str(), crc1, crc2,
              sums->crc1, sums->crc2, ok ? "ok" : "MISMATCH");
  return ok ? 0 : 1;
}

int usage() {
  std::fprintf(stderr,
               "usage: rom_packer --boot BOOT.elf --program PROG.elf --name TEXT --country C "
               "--output OUT.z64\n"
               "       rom_packer --check IMAGE.z64\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string boot_path, program_path, name, country = "E", output, check_path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (arg == "--boot") boot_path = value;
    else if (arg == "--program") program_path = value;
    else if (arg == "--name") name = value;
    else if (arg == "--country") country = value;
    else if (arg == "--output") output = value;
    else if (arg == "--check") check_path = value;
    else return usage();
  }
  if (!check_path.empty()) return check(check_path);
  if (boot_path.empty() || program_path.empty() || output.empty()) return usage();
  if (!valid_name(name)) {
    std::fprintf(stderr, "rom_packer: internal name must be 1 to 20 printable ASCII characters: '%s'\n",
                 name.c_str());
    return 1;
  }
  if (!valid_country(country)) {
    std::fprintf(stderr, "rom_packer: country code must be one letter or digit: '%s'\n",
                 country.c_str());
    return 1;
  }
  std::string err;
  std::vector<uint8_t> boot_elf, program_elf;
  Flat boot, program;
  if (!read_whole(boot_path, boot_elf, err) || !read_whole(program_path, program_elf, err) ||
      !flatten_elf(boot_elf, boot_path, kBootBase, kBootLimit, boot, err) ||
      !flatten_elf(program_elf, program_path, kProgramBase, kProgramLimit, program, err)) {
    std::fprintf(stderr, "rom_packer: %s\n", err.c_str());
    return 1;
  }
  if (boot.entry != kBootBase || boot.bytes.size() < 20 || read_be32(&boot.bytes[8]) != kBootMagic) {
    std::fprintf(stderr, "rom_packer: %s: not one of our boot stages (entry 0xA4000040, parameter block at 0xA4000048)\n",
                 boot_path.c_str());
    return 1;
  }
  if (!write_output(output, build_image(boot, program, name, country[0]), err)) {
    std::fprintf(stderr, "rom_packer: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
