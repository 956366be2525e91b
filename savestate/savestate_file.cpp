/*
 * Turns the machine state into savestate content and back, and packs and unpacks that content as
 * gzip. The content is the ROM's MD5 text, the items of kItems in table order, a movie-active word
 * and, when that word is 1, a length and a movie record; build_savestate and read_items have to
 * agree on this layout. On a load, read_savestate_file unpacks the file and apply_savestate walks
 * the content twice, first to check it and then to change the machine. The movie code is reached
 * through savestate_movie_hooks, which may be unset, so each hook is tested before it is called.
 */
#include "savestate/savestate_file.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/ui/ui_services.h"
#include "rom/rom_image.h"
#include "savestate/unit_state.h"

SavestateMovieHooks savestate_movie_hooks;

namespace {

constexpr size_t kMd5Size = 32;

// The two functions of a row have to handle the same bytes, and the row's position is its place in
// the file: moving, adding or removing a row makes existing savestates unreadable. The name ends
// up in error messages.
struct Item {
  const char* name;
  void (*save)(StateWriter&);
  void (*load)(StateReader&);
};

// Items 2 to 33, in the file's order.
const Item kItems[] = {
    {"the RDRAM registers", save_rdram_registers, load_rdram_registers},
    {"the MI registers", save_mi_registers, load_mi_registers},
    {"the PI registers", save_pi_registers, load_pi_registers},
    {"the SP registers", save_sp_registers, load_sp_registers},
    {"the RSP registers", save_rsp_registers, load_rsp_registers},
    {"the SI registers", save_si_registers, load_si_registers},
    {"the VI registers", save_vi_registers, load_vi_registers},
    {"the RI registers", save_ri_registers, load_ri_registers},
    {"the AI registers", save_ai_registers, load_ai_registers},
    {"the DPC registers", save_dpc_registers, load_dpc_registers},
    {"the DPS registers", save_dps_registers, load_dps_registers},
    {"RDRAM", save_rdram, load_rdram},
    {"the SP memories", save_sp_memories, load_sp_memories},
    {"PIF RAM", save_pif_ram, load_pif_ram},
    {"the FlashRAM state", save_flashram_state, load_flashram_state},
    {"the read lookup table", save_tlb_read_lookup, load_tlb_read_lookup},
    {"the write lookup table", save_tlb_write_lookup, load_tlb_write_lookup},
    {"the LL bit", save_ll_bit, load_ll_bit},
    {"the general registers", save_gpr, load_gpr},
    {"the COP0 registers", save_cop0, load_cop0},
    {"LO", save_lo, load_lo},
    {"HI", save_hi, load_hi},
    {"the FPU registers", save_fgr, load_fgr},
    {"FCR0", save_fcr0, load_fcr0},
    {"FCR31", save_fcr31, load_fcr31},
    {"the TLB entries", save_tlb_entries, load_tlb_entries},
    {"the instruction address", save_instruction_address, load_instruction_address},
    {"the next-interrupt count", save_next_interrupt, load_next_interrupt},
    {"the next VI count", save_next_vi, load_next_vi},
    {"the interlace field", save_vi_field, load_vi_field},
    {"the event queue", save_event_queue, load_event_queue},
};

// Items 34 to 36 as found in the content.
struct MovieSection {
  bool present = false;  // the movie-active word is 1
  bool cut = false;      // its length goes past the end of the content
  size_t offset = 0;     // of the record
  size_t size = 0;
};

// One pass over the content after the MD5 text; see state_io.h.
void read_items(StateReader& in, MovieSection& movie) {
  in.set_item("the ROM's MD5 text");
  if (!in.skip(kMd5Size)) return;
  for (const Item& item : kItems) {
    in.set_item(item.name);
    item.load(in);
    if (!in.ok()) return;
  }
  in.set_item("the movie-active word");
  uint32_t word;
  if (!in.u32(word)) return;
  movie.present = word == 1;
  if (!movie.present) return;
  in.set_item("the movie snapshot record's length");
  uint32_t length;
  if (!in.u32(length)) return;
  // The length comes from the file, so it is checked before use: 500 with only 300 bytes left is
  // cut short, and load_movie_part never receives a range past the end.
  if (length > in.remaining()) {
    movie.cut = true;
    in.fail("the movie snapshot record is cut short");
    return;
  }
  movie.offset = in.offset();
  movie.size = length;
  in.skip(length);
}

const char* movie_status_detail(int code) {
  switch (code) {
    case 1: return ";\nWrong format";
    case 4: return ";\nSnapshot not from this movie";
    case 5: return ";\nNot a movie snapshot";
    case 6: return ";\nInvalid frame number";
    default: return "";
  }
}

bool movie_active() { return savestate_movie_hooks.active && savestate_movie_hooks.active(); }

// The movie part of a load, once the machine is in place.
SavestateLoad load_movie_part(const uint8_t* content, const MovieSection& movie) {
  if (!movie.present) {
    if (!movie_active()) return SavestateLoad::loaded;
    std::fputs("Can't load a non-movie snapshot while a movie is active.\n", stderr);
    return SavestateLoad::loaded_no_movie;
  }
  if (!savestate_movie_hooks.load_snapshot) return SavestateLoad::loaded;
  const int code = savestate_movie_hooks.load_snapshot(content + movie.offset, movie.size);
  // A snapshot error matters only while a movie is active; otherwise the loaded machine is enough.
  if (code == 0 || !movie_active()) return SavestateLoad::loaded;
  const std::string message =
      std::string("Failed to load movie snapshot\n") + movie_status_detail(code) + ".";
  std::fprintf(stderr, "%s\n", message.c_str());
  log_line(LogLevel::Normal, message);
  return SavestateLoad::loaded_no_movie;
}

struct GzFileCloser {
  void operator()(gzFile f) const {
    if (f) gzclose(f);
  }
};
using GzFile = std::unique_ptr<gzFile_s, GzFileCloser>;

// zlib's message without the file name it puts in front.
std::string gz_error_text(gzFile f, const std::string& path) {
  int code = Z_OK;
  const char* text = gzerror(f, &code);
  if (code == Z_ERRNO) return std::strerror(errno);
  std::string message = text && *text ? text : "zlib error";
  // With the path "a.st0", the text "a.st0: incorrect data check" loses its first 5 + 2 characters
  // and becomes "incorrect data check".
  if (message.rfind(path + ": ", 0) == 0) message.erase(0, path.size() + 2);
  return message;
}

}  // namespace

bool build_savestate(std::vector<uint8_t>& content, std::string& error) {
  if (queued_event_count() > kSavedEventLimit) {
    error = "the event queue holds more than " + std::to_string(kSavedEventLimit) + " events";
    return false;
  }
  std::vector<uint8_t> record;
  const bool movie = movie_active();
  // While a movie is active, a save without its record is refused, since loading such a file
  // during a movie ends in loaded_no_movie.
  if (movie && !(savestate_movie_hooks.save_snapshot && savestate_movie_hooks.save_snapshot(record))) {
    std::fputs("Failed to save movie snapshot.\n", stderr);
    error = "no movie snapshot record could be made";
    return false;
  }
  // Never a file larger than a load accepts.
  const size_t size = kSavestateBaseSize + 8 * size_t(queued_event_count()) + (movie ? 4 + record.size() : 0);
  // Each queued event adds 8 bytes, and a movie adds its 4-byte length and the record: 10 events
  // and a 100-byte record come to the base size plus 80 plus 104. Testing this before content is
  // touched leaves it unchanged on failure.
  if (size > kSavestateContentLimit) {
    error = "the movie snapshot record is too large";
    return false;
  }
  content.clear();
  content.reserve(size);
  StateWriter out(content);
  char md5[kMd5Size] = {};
  std::memcpy(md5, rom_identity.md5, std::min(kMd5Size, std::strlen(rom_identity.md5)));
  out.bytes(md5, kMd5Size);
  for (const Item& item : kItems) item.save(out);
  out.u32(movie ? 1 : 0);
  if (movie) {
    out.u32(uint32_t(record.size()));
    out.bytes(record.data(), record.size());
  }
  return true;
}

SavestateLoadResult apply_savestate(const uint8_t* content, size_t size) {
  SavestateLoadResult result;
  if (size < kMd5Size) {
    result.error = size == 0 ? "the content is empty" : "the file ends inside the ROM's MD5 text";
    return result;
  }
  if (std::strlen(rom_identity.md5) != kMd5Size || std::memcmp(content, rom_identity.md5, kMd5Size) != 0) {
    result.outcome = SavestateLoad::wrong_rom;
    return result;
  }
  MovieSection movie;
  // This pass only checks, so a damaged file is turned away while the machine is still whole. The
  // pass below runs the same read_items over the same bytes and stores them.
  StateReader check(content, size, false);
  read_items(check, movie);
  if (!check.ok()) {
    if (movie.cut) std::fputs("Corrupt movie snapshot.\n", stderr);
    result.error = check.error();
    return result;
  }
  StateReader apply(content, size, true);
  read_items(apply, movie);
  // The rebuild calls follow the last item and precede the movie hook, so the hook meets a
  // complete machine.
  r4300_rebuild_after_load();
  events_rebuild_after_load();
  memory_rebuild_after_load();
  result.outcome = load_movie_part(content, movie);
  return result;
}

bool gzip_content(const std::vector<uint8_t>& content, std::vector<uint8_t>& out, std::string& error) {
  z_stream z{};
  // 15 + 16: a gzip wrapper with an empty header, as zlib's gzip writer
  // makes it.
  int rc = deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) {
    error = std::string("zlib: ") + (z.msg ? z.msg : "deflateInit2 failed");
    return false;
  }
  out.resize(deflateBound(&z, uLong(content.size())) + 64);
  z.next_in = const_cast<Bytef*>(content.data());
  z.avail_in = uInt(content.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  for (;;) {
    rc = deflate(&z, Z_FINISH);
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;  // the end, or an error
    if (z.avail_out == 0) {                      // more room needed
      const size_t used = out.size();
      out.resize(used * 2);
      // resize may move the buffer, so next_out is set anew, just past the bytes already written.
      // With 1000 bytes full, the buffer grows to 2000 and deflate continues at 1000 with 1000
      // free.
      z.next_out = out.data() + used;
      z.avail_out = uInt(out.size() - used);
    } else if (rc == Z_BUF_ERROR) {
      break;  // no progress with room left
    }
  }
  const bool finished = rc == Z_STREAM_END;
  if (!finished) error = std::string("zlib: ") + (z.msg ? z.msg : "deflate failed");
  out.resize(z.total_out);
  // deflateEnd also reports an error when a stream is ended early, so its result counts only after
  // a finished one; otherwise the earlier message stays.
  if (deflateEnd(&z) != Z_OK && finished) {
    error = "zlib: deflateEnd failed";
    return false;
  }
  return finished;
}

SavestateRead read_savestate_file(const std::string& path, std::vector<uint8_t>& content,
                                  std::string& error) {
  content.clear();
  // gzopen can fail without setting errno, for instance when zlib runs out of memory; clearing it
  // first keeps an old value from being taken as the reason.
  errno = 0;
  GzFile f(gzopen(path.c_str(), "rb"));
  if (!f) {
    if (errno == ENOENT) return SavestateRead::not_found;
    error = errno ? std::strerror(errno) : "it cannot be opened";
    return SavestateRead::failed;
  }
  constexpr unsigned kChunk = 1u << 20;
  for (;;) {
    const size_t at = content.size();
    content.resize(at + kChunk);
    const int n = gzread(f.get(), content.data() + at, kChunk);
    if (n < 0) {
      error = gz_error_text(f.get(), path);
      content.clear();
      return SavestateRead::failed;
    }
    content.resize(at + size_t(n));
    // gzread passes a file without a gzip header through unchanged, so plain data would look like
    // a good read. gzdirect tells the two apart, and the first chunk is enough to ask.
    if (at == 0 && gzdirect(f.get())) {
      error = content.empty() ? "the file is empty" : "it is not a gzip stream";
      content.clear();
      return SavestateRead::failed;
    }
    // Testing after each chunk stops a small file that unpacks to a huge size; the buffer exceeds
    // the limit by at most one chunk.
    if (content.size() > kSavestateContentLimit) {
      error = "its content is larger than " + std::to_string(kSavestateContentLimit >> 20) + " MB";
      content.clear();
      return SavestateRead::failed;
    }
    if (n == 0) break;
  }
  // A truncated stream can still deliver its bytes and then end with 0 like a complete one. The
  // difference shows only in the error code, which is fetched before the close because the handle
  // is invalid afterwards.
  int code = Z_OK;
  gzerror(f.get(), &code);
  // release takes the handle from the smart pointer, so it is closed once and the result of
  // gzclose, which GzFileCloser ignores, can be tested.
  const int closed = gzclose(f.release());
  if (code == Z_BUF_ERROR || closed == Z_BUF_ERROR) {
    error = "the gzip stream is cut short";
    content.clear();
    return SavestateRead::failed;
  }
  if (code != Z_OK || closed != Z_OK) {
    error = "the gzip stream is damaged";
    content.clear();
    return SavestateRead::failed;
  }
  return SavestateRead::read;
}
