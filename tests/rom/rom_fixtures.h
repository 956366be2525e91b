// Fixtures for the ROM tests: images made in the test, the containers they
// come in, and a scratch directory that is also the current directory with
// a recording user interface installed.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "rom/rom_image.h"
#include "recording_ui.h"
#include "temp_dir.h"

namespace romtest {

using Bytes = std::vector<uint8_t>;

struct HeaderSpec {
  std::string name = "TARVANE TEST";
  uint8_t country = 'E';
  uint8_t version = 0;
  uint32_t crc1 = 0x12345678;
  uint32_t crc2 = 0x9ABCDEF0;
};

inline void put_be32(Bytes& b, size_t off, uint32_t v) {
  b[off] = uint8_t(v >> 24);
  b[off + 1] = uint8_t(v >> 16);
  b[off + 2] = uint8_t(v >> 8);
  b[off + 3] = uint8_t(v);
}

// A native (big-endian) image of size bytes: header fields, then a byte
// pattern that differs from position to position.
inline Bytes make_image(size_t size, const HeaderSpec& spec = {}) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = uint8_t(i * 7 + (i >> 8));
  if (size < 0x40) return b;
  put_be32(b, 0x00, 0x80371240);
  put_be32(b, 0x04, 0x0000000F);
  put_be32(b, 0x08, 0x80000400);
  put_be32(b, 0x0C, 0x00001444);
  put_be32(b, 0x10, spec.crc1);
  put_be32(b, 0x14, spec.crc2);
  for (size_t i = 0; i < 20; ++i) b[0x20 + i] = i < spec.name.size() ? uint8_t(spec.name[i]) : 0;
  put_be32(b, 0x38, 0x0000004E);
  b[0x3C] = 'N';
  b[0x3D] = 'T';
  b[0x3E] = spec.country;
  b[0x3F] = spec.version;
  return b;
}

// The MD5 text of an image, as the ROM identity holds it.
inline std::string md5_of(const Bytes& b) {
  uint8_t d[16];
  md5_digest(b.data(), b.size(), d);
  return md5_text(d);
}

inline Bytes to_swapped16(Bytes b) {
  for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
  return b;
}

inline Bytes to_little32(Bytes b) {
  for (size_t i = 0; i + 3 < b.size(); i += 4) {
    std::swap(b[i], b[i + 3]);
    std::swap(b[i + 1], b[i + 2]);
  }
  return b;
}

inline void write_bytes(const std::string& path, const Bytes& data) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  ASSERT_TRUE(write_file_atomic(path, data.data(), data.size())) << path;
}

inline Bytes gzip_bytes(const Bytes& in) {
  z_stream s{};
  deflateInit2(&s, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&s, uLong(in.size())) + 64);
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = uInt(in.size());
  s.next_out = out.data();
  s.avail_out = uInt(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

struct ZipEntry {
  std::string name;
  Bytes data;
  bool stored = false;  // no compression
};

inline void write_zip(const std::string& path, const std::vector<ZipEntry>& entries) {
  zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(z, nullptr);
  for (const ZipEntry& e : entries) {
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip(z, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  e.stored ? 0 : Z_DEFLATED, e.stored ? 0 : Z_DEFAULT_COMPRESSION),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(z, e.data.data(), unsigned(e.data.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(z), ZIP_OK);
  }
  ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);
}

// A fresh directory that is the current directory for the test's length,
// with a recording user interface installed.
class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    dir_ = scratch_.path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_cwd_);
  }
  TempDir scratch_;
  std::filesystem::path old_cwd_, dir_;
  RecordingUi ui_;
};

}  // namespace romtest
