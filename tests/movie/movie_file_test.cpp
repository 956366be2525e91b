// The movie file: header versions 1 to 3, the upgrade of old headers, the
// names beside a movie and the writer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "movie/movie_file.h"
#include "temp_dir.h"

namespace {

using namespace movie_field;

// Bytes of a movie file: signature, version, then whatever the test puts in.
std::string movie_bytes(uint32_t version, size_t size) {
  std::string b(size, '\0');
  // The two size guards let a caller ask for a file cut short inside the signature or version,
  // down to size 0. The version is copied in host byte order and the remaining bytes stay zero.
  if (size >= 4) std::memcpy(b.data(), "RZQ\x1a", 4);
  if (size >= 8) std::memcpy(b.data() + 4, &version, 4);
  return b;
}

// Overwrites in place, so the length of b is kept as long as the text ends inside it. No
// terminator is written: a text ends at the zeros already there, or runs on into whatever fill
// surrounds it.
void put(std::string& b, size_t off, const std::string& text) { b.replace(off, text.size(), text); }

// A status of -1 means the file could not be opened, so the header reader was never called.
struct Read {
  int status;
  MovieHeader header;
};

Read read_file(const std::string& path) {
  FilePtr f(std::fopen(path.c_str(), "rb"));
  EXPECT_TRUE(f) << path;
  Read r{-1, {}};
  // The fill differs from the zeros and the signature a real header holds, so a record touched by
  // a failed read shows up.
  r.header.bytes.fill(0xAB);  // a failed read leaves this as it is
  if (f) r.status = read_movie_header(f.get(), r.header);
  return r;
}

// The size needed depends on the version: 512 bytes are enough for versions 1 and 2, while version
// 3 needs the full 1024, so 1023 is a wrong format. An unknown version in a file of full size
// gives the wrong-version status instead.
TEST(MovieHeader, StatusForEachShapeOfFile) {
  struct Case {
    const char* what;
    std::string bytes;
    int status;
  };
  std::string bad_signature = movie_bytes(3, 1024);
  // Index 3 is the last signature byte, so a reader that compared just the three letters would
  // accept this file.
  bad_signature[3] = 'x';
  const Case cases[] = {
      {"version 3, no samples", movie_bytes(3, 1024), MOVIE_SUCCESS},
      {"version 3 with samples", movie_bytes(3, 1024 + 8), MOVIE_SUCCESS},
      {"511 bytes", movie_bytes(3, 511), MOVIE_WRONG_FORMAT},
      {"empty", "", MOVIE_WRONG_FORMAT},
      {"version 3 of 512 bytes", movie_bytes(3, 512), MOVIE_WRONG_FORMAT},
      {"version 3 of 1023 bytes", movie_bytes(3, 1023), MOVIE_WRONG_FORMAT},
      {"wrong signature", bad_signature, MOVIE_WRONG_FORMAT},
      {"version 4", movie_bytes(4, 1024), MOVIE_WRONG_VERSION},
      {"version 0", movie_bytes(0, 1024), MOVIE_WRONG_VERSION},
      {"version 1 of 512 bytes", movie_bytes(1, 512), MOVIE_SUCCESS},
      {"version 2 of 512 bytes", movie_bytes(2, 512), MOVIE_SUCCESS},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const Read r = read_file(dir.write("m.rzq", c.bytes));
    EXPECT_EQ(r.status, c.status) << c.what;
    if (c.status != MOVIE_SUCCESS) {
      // The first and last bytes of the 1024-byte record stand for the whole of it.
      EXPECT_EQ(r.header.bytes[0], 0xAB) << c.what << ": the record is left alone";
      EXPECT_EQ(r.header.bytes[1023], 0xAB) << c.what;
    }
  }
}

TEST(MovieHeader, StatusNames) {
  const char* names[] = {"Success",          "Wrong Format",  "Wrong Version", "File Not Found",
                         "Not From This Movie", "Not From A Movie", "Invalid Frame", "Unknown Error"};
  for (int i = 0; i < 8; ++i) EXPECT_STREQ(movie_status_name(i), names[i]);
  // Numbers past either end of the table share the text of the last entry, 7.
  EXPECT_STREQ(movie_status_name(8), "Unknown Error");
  EXPECT_STREQ(movie_status_name(-1), "Unknown Error");
}

TEST(MovieHeader, VersionTwoNamesFoundAtAnOffsetMoveToTheirPlaces) {
  // A 512-byte header followed by two 4-byte samples.
  std::string b = movie_bytes(2, 512 + 8);
  const uint32_t count = 2;
  std::memcpy(b.data() + kSampleCount, &count, 4);
  // The four names lie 64 bytes apart, starting 6 bytes after 0x0EA, the lowest start used in
  // these tests. The upgrade therefore has to find the offset by looking at the bytes.
  put(b, 0x0F0, "Video Plugin");
  put(b, 0x130, "Sound Plugin");
  put(b, 0x170, "Input Plugin");
  put(b, 0x1B0, "RSP Plugin");
  put(b, kOldAuthor, "An Author");
  put(b, kOldDescription, "A description");
  // The explicit length keeps the embedded zeros; built from the literal alone, the string would
  // end after its first byte.
  put(b, 0x200, std::string("\x11\0\0\0\x22\0\0\0", 8));
  TempDir dir;
  const Read r = read_file(dir.write("v2.rzq", b));
  ASSERT_EQ(r.status, MOVIE_SUCCESS);
  const MovieHeader& h = r.header;
  EXPECT_EQ(h.text(kVideoPlugin, kPluginWidth), "Video Plugin");
  EXPECT_EQ(h.text(kSoundPlugin, kPluginWidth), "Sound Plugin");
  EXPECT_EQ(h.text(kInputPlugin, kPluginWidth), "Input Plugin");
  EXPECT_EQ(h.text(kRspPlugin, kPluginWidth), "RSP Plugin");
  EXPECT_EQ(h.text(kAuthor, kAuthorWidth), "An Author");
  EXPECT_EQ(h.text(kDescription, kDescriptionWidth), "A description");
  // The upgrade moves the texts but must keep the old version number: with 3 here, the samples
  // would be looked for at 1024 instead of 0x200.
  EXPECT_EQ(h.version(), 2u) << "the version tells where the samples start";
  EXPECT_EQ(h.samples_offset(), 0x200u);
  EXPECT_EQ(h.sample_count(), 2u);
}

TEST(MovieHeader, VersionOneWithNothingNameLikeGetsUnknownNames) {
  std::string b = movie_bytes(1, 512);
  // Digits other than 1 and punctuation are not name-like.
  for (size_t i = 0x0EA; i < 512; ++i) b[i] = char('2' + i % 8);
  const std::string author(48, 'a');  // fills its field: no terminator
  put(b, kOldAuthor, author);
  put(b, kOldDescription, "desc");
  TempDir dir;
  const Read r = read_file(dir.write("v1.rzq", b));
  ASSERT_EQ(r.status, MOVIE_SUCCESS);
  for (size_t field : {kVideoPlugin, kSoundPlugin, kInputPlugin, kRspPlugin}) {
    EXPECT_EQ(r.header.text(field, kPluginWidth), "(unknown)");
    // "(unknown)" takes 9 characters, so the rest of the field must be zero, with none of the
    // digit fill left behind.
    for (size_t i = 9; i < kPluginWidth; ++i) EXPECT_EQ(r.header.bytes[field + i], 0) << field;
  }
  EXPECT_EQ(r.header.text(kAuthor, kAuthorWidth), author);
  EXPECT_EQ(r.header.text(kDescription, kDescriptionWidth), "desc");
  EXPECT_EQ(r.header.samples_offset(), 0x200u);
}

// Fewer names found: the ones found are the last ones (the RSP name last).
TEST(MovieHeader, UpgradeWithFewerNames) {
  struct Case {
    int names;
    size_t first;  // where the first of them starts
  };
  // The second case starts at 234 + 119 = 353, which puts its fourth name at 353 + 192 = 545,
  // beyond the 512 bytes of an old header but still inside the 1024-byte record.
  const Case cases[] = {{4, 0x0EA}, {4, 0x0EA + 119}, {3, 0x100}, {2, 0x0EA}, {1, 0x150}};
  const size_t fields[4] = {kVideoPlugin, kSoundPlugin, kInputPlugin, kRspPlugin};
  const char* texts[4] = {"Alpha", "Bravo", "Charlie", "Delta"};
  for (const Case& c : cases) {
    MovieHeader h;
    for (int i = 0; i < c.names; ++i) {
      // Takes the names from the end of the list: with 2 names, i = 0 gives texts[2], "Charlie",
      // and i = 1 gives "Delta".
      const char* t = texts[4 - c.names + i];
      std::memcpy(h.bytes.data() + c.first + 64 * size_t(i), t, std::strlen(t));
    }
    upgrade_old_movie_header(h);
    for (int i = 0; i < 4; ++i) {
      // With 2 names, the video and sound fields become unknown and the input and RSP fields hold
      // the names found.
      const std::string want = i < 4 - c.names ? "(unknown)" : texts[i];
      EXPECT_EQ(h.text(fields[i], kPluginWidth), want) << c.names << " names at " << c.first;
    }
  }
}

TEST(MovieHeader, TextsAreBoundedToTheirFields) {
  MovieHeader h;
  const std::string long_name(70, 'n');
  h.set_text(kVideoPlugin, kPluginWidth, long_name);
  // A 70-character name keeps its first 64 characters and fills the field with no terminator, so
  // reading must stop at the width.
  EXPECT_EQ(h.text(kVideoPlugin, kPluginWidth), long_name.substr(0, 64));
  EXPECT_EQ(h.bytes[kSoundPlugin], 0) << "the next field is untouched";
  h.set_text(kVideoPlugin, kPluginWidth, "short");
  EXPECT_EQ(h.text(kVideoPlugin, kPluginWidth), "short");
  // Setting a shorter text has to clear the rest of the field, or the tail of the longer name
  // would stay in the file.
  for (size_t i = 5; i < kPluginWidth; ++i) EXPECT_EQ(h.bytes[kVideoPlugin + i], 0);
}

TEST(MovieFile, WrittenMovieReadsBackAndIsCutToItsSamples) {
  TempDir dir;
  const std::string path = dir / "w.rzq";
  FilePtr f(std::fopen(path.c_str(), "w+b"));
  ASSERT_TRUE(f);
  MovieHeader h = MovieHeader::fresh();
  h.set_u32(kVersion, 1);  // the writer always writes version 3
  // Five samples and the zero word that follows them in the file.
  std::vector<uint32_t> samples = {1, 2, 3, 4, 5, 0};
  h.set_u32(kSampleCount, 5);
  ASSERT_TRUE(write_movie(f.get(), h, samples.data(), 5));
  // A shorter movie written over it, then cut.
  h.set_u32(kSampleCount, 2);
  // The zero word moves to just after the second sample, matching the new count.
  samples[2] = 0;
  ASSERT_TRUE(write_movie(f.get(), h, samples.data(), 2));
  // Six words from the first write: the shorter movie covers the start of the file and leaves the
  // old tail.
  EXPECT_EQ(std::filesystem::file_size(path), 1024u + 24u) << "not cut yet";
  ASSERT_TRUE(cut_movie_file(f.get(), 2));
  // Closes the file before its size and contents are checked through the path.
  f.reset();
  EXPECT_EQ(std::filesystem::file_size(path), 1024u + 12u);
  const Read r = read_file(path);
  ASSERT_EQ(r.status, MOVIE_SUCCESS);
  EXPECT_EQ(r.header.version(), 3u);
  EXPECT_EQ(r.header.sample_count(), 2u);
  const std::vector<uint8_t> bytes = read_bytes(path);
  // Version 3 samples start at byte 1024. The 12 bytes are samples 1 and 2 and the closing zero
  // word, each low byte first.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 1024, bytes.end()),
            (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
}

// Three different rules for dots, all confined to the last path component. The snapshot name is
// cut at the first dot, so level1.take2.rzq gives level1.st. The recording name gains .rzq when
// there is no extension and otherwise stays as given. The cut name loses a final .rzq or .st in
// either letter case and keeps others, such as .txt.
TEST(MovieNames, SnapshotRecordingAndCutNames) {
  struct Case {
    std::string path, snapshot, recording, cut;
  };
  const Case cases[] = {
      {"D:\\tas\\run.rzq", "D:\\tas\\run.st", "D:\\tas\\run.rzq", "D:\\tas\\run"},
      {"run", "run.st", "run.rzq", "run"},
      {"C:\\runs\\level1.take2.rzq", "C:\\runs\\level1.st", "C:\\runs\\level1.take2.rzq",
       "C:\\runs\\level1.take2"},
      {"/tmp/a.b/run", "/tmp/a.b/run.st", "/tmp/a.b/run.rzq", "/tmp/a.b/run"},
      {"/tmp/run.RZQ", "/tmp/run.st", "/tmp/run.RZQ", "/tmp/run"},
      {"/tmp/run.St", "/tmp/run.st", "/tmp/run.St", "/tmp/run"},
      {"/tmp/run.txt", "/tmp/run.st", "/tmp/run.txt", "/tmp/run.txt"},
      {"dir.rzq/run", "dir.rzq/run.st", "dir.rzq/run.rzq", "dir.rzq/run"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(movie_snapshot_path(c.path), c.snapshot) << c.path;
    EXPECT_EQ(recording_file_name(c.path), c.recording) << c.path;
    EXPECT_EQ(cut_movie_extension(c.path), c.cut) << c.path;
  }
}

TEST(MovieNames, OpeningByNameTriesTheCutNameFirst) {
  TempDir dir;
  dir.write("run.rzq", "the movie");
  std::string error;
  // Returns the contents of the file that was opened, which tells the candidates apart, or "none"
  // when nothing opened.
  auto opened = [&](const std::string& name) {
    FilePtr f = open_movie_by_name(dir / name, error);
    if (!f) return std::string("none");
    char buf[32] = {};
    return std::string(buf, std::fread(buf, 1, sizeof buf, f.get()));
  };
  // No file named "run" exists yet, so all three spellings fall through to run.rzq.
  EXPECT_EQ(opened("run.rzq"), "the movie");
  EXPECT_EQ(opened("run.st"), "the movie");
  EXPECT_EQ(opened("run"), "the movie");
  dir.write("run", "bare");
  // The bare file now wins even when the full name of the existing movie is given.
  EXPECT_EQ(opened("run.rzq"), "bare");
  EXPECT_EQ(opened("run.ST"), "bare");
  EXPECT_EQ(opened("other.rzq"), "none");
  EXPECT_FALSE(error.empty());
  // A directory of the cut name is passed over for the movie file.
  dir.mkdir("take");
  dir.write("take.rzq", "take movie");
  // On Linux, fopen can open a directory for reading and just the reads fail, so a non-null handle
  // does not prove that a file was found.
  EXPECT_EQ(opened("take"), "take movie");
}

}  // namespace
