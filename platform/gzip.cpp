/*
 * Packs a buffer into a gzip stream with zlib's deflate, and reads a file back through zlib's
 * gzFile layer, which also passes plain files through.
 */
#include "platform/gzip.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

bool gzip_compress(const void* data, size_t size, std::vector<unsigned char>& out) {
  z_stream s{};
  // Window bits of 15 give the largest window, and the added 16 asks for a gzip header and trailer
  // instead of zlib ones.
  if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  out.resize(deflateBound(&s, uLong(size)) + 32);
  s.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  s.avail_in = uInt(size);
  s.next_out = out.data();
  s.avail_out = uInt(out.size());
  const int r = deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return r == Z_STREAM_END;
}

GzipRead gzip_read_file(const std::string& path, std::vector<unsigned char>& out, std::string& error) {
  out.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return GzipRead::Missing;
  gzFile gz = gzdopen(fd, "rb");
  if (!gz) {
    // Until gzdopen succeeds the descriptor is ours to close; afterwards gzclose closes it.
    close(fd);
    error = "cannot be read";
    return GzipRead::Damaged;
  }
  unsigned char block[65536];
  for (;;) {
    const int n = gzread(gz, block, sizeof block);
    if (n < 0) break;
    if (n == 0) break;
    out.insert(out.end(), block, block + n);
  }
  // A stream cut short ends with Z_BUF_ERROR rather than a failed read.
  int err = Z_OK;
  // Asked before gzclose, because the message belongs to the stream and is freed with it.
  const char* msg = gzerror(gz, &err);
  GzipRead result = GzipRead::Ok;
  if (err != Z_OK) {
    error = err == Z_BUF_ERROR ? "the compressed data is cut short" : (msg && *msg ? msg : "corrupt data");
    result = GzipRead::Damaged;
  }
  gzclose(gz);
  return result;
}
