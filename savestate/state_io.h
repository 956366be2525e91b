// The writer and reader every unit's savestate share goes through. The
// writer appends to the uncompressed content; the reader walks a staged
// copy of it and checks every length before it touches anything.
//
// A load runs each unit's load routine twice over the same bytes: first in
// the checking pass, where into() copies nothing, so the machine is not
// touched while the file may still turn out to be short or damaged; then,
// once every item has been found complete, in the applying pass. Values a
// routine needs to decide what comes next (a count, a terminator) are read
// with get(), which decodes in both passes into the routine's own locals.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

class StateWriter {
 public:
  explicit StateWriter(std::vector<uint8_t>& out) : out_(out) {}

  void bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + size);
  }
  // A whole object as held in memory; only types without padding, whose
  // bytes are all defined.
  template <class T>
  void whole(const T& object) {
    static_assert(std::has_unique_object_representations_v<T>, "padding in a saved object");
    bytes(&object, sizeof object);
  }
  void u32(uint32_t v) { whole(v); }
  void u64(uint64_t v) { whole(v); }

  size_t size() const { return out_.size(); }

 private:
  std::vector<uint8_t>& out_;
};

class StateReader {
 public:
  StateReader(const uint8_t* data, size_t size, bool applying)
      : data_(data), size_(size), applying_(applying) {}

  bool applying() const { return applying_; }
  bool ok() const { return error_.empty(); }
  // Why the content was refused; empty while it is fine.
  const std::string& error() const { return error_; }
  size_t offset() const { return at_; }
  size_t remaining() const { return size_ - at_; }

  // The item being read, for the message when it ends early.
  void set_item(const char* name) { item_ = name; }

  // The next `size` bytes into live state: copied only in the applying
  // pass. False (and the reader failed) when fewer remain.
  bool into(void* dst, size_t size) {
    if (!take(size)) return false;
    if (applying_) std::memcpy(dst, data_ + at_ - size, size);
    return true;
  }
  template <class T>
  bool into(T& object) {
    static_assert(std::has_unique_object_representations_v<T>, "padding in a loaded object");
    return into(&object, sizeof object);
  }

  // The next `size` bytes into the caller's own buffer, in both passes.
  bool get(void* dst, size_t size) {
    if (!take(size)) return false;
    std::memcpy(dst, data_ + at_ - size, size);
    return true;
  }
  bool u32(uint32_t& v) { return get(&v, sizeof v); }

  bool skip(size_t size) { return take(size); }

  // Refuses the content for a reason other than its length.
  void fail(const std::string& why) {
    if (error_.empty()) error_ = why;
  }

 private:
  bool take(size_t size) {
    if (!ok()) return false;
    if (size > size_ - at_) {
      error_ = std::string("the file ends inside ") + (item_ ? item_ : "its content");
      return false;
    }
    at_ += size;
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool applying_;
  const char* item_ = nullptr;
  std::string error_;
};
