// Small functions built with the emitter and called: the buffer is a fresh
// code buffer, the function saves and restores the callee-saved registers
// generated code may use (RBX, RBP). Without the frame the code ends in a
// bare RET and is entered through enter_code.
#pragma once
#include <cstdint>

#include "platform/low_arena.h"
#include "recompiler/x86/emitter.h"

class EmittedFunction {
 public:
  explicit EmittedFunction(bool frame = true) : frame_(frame) {
    low_arena_init();
    buffer_ = x86::new_code_buffer();
    links_ = x86::new_link_table();
    x86::emit_attach(&buffer_, 0, x86::kFirstBufferSize, &links_, 0, x86::kLinkStep);
    if (!frame_) return;
    x86::emit_byte(0x53);  // push rbx
    x86::emit_byte(0x55);  // push rbp
  }
  ~EmittedFunction() {
    if (attached_) finish();
    x86::free_code_buffer(buffer_, capacity_);
    x86::free_link_table(links_);
  }
  EmittedFunction(const EmittedFunction&) = delete;
  EmittedFunction& operator=(const EmittedFunction&) = delete;

  void finish() {
    if (frame_) {
      x86::emit_byte(0x5D);  // pop rbp
      x86::emit_byte(0x5B);  // pop rbx
    }
    x86::ret();
    int32_t count;
    uint32_t links_capacity;
    x86::emit_detach(&size_, &capacity_, &count, &links_capacity);
    attached_ = false;
  }
  uint32_t call() {
    if (attached_) finish();
    return reinterpret_cast<uint32_t (*)()>(buffer_)();
  }
  uint8_t* bytes() const { return buffer_; }
  // The buffer's address field, as a page block's `code` field would be.
  uint8_t** buffer_field() { return &buffer_; }

 private:
  uint8_t* buffer_;
  LinkEntry* links_;
  uint32_t size_ = 0, capacity_ = x86::kFirstBufferSize;
  bool attached_ = true;
  bool frame_;
};

// Calls `target` (code that ends in a bare RET) from a harness that saves
// RBX and RBP and aligns the stack as a call from generated code would.
inline void enter_code(const void* target) {
  EmittedFunction harness;
  x86::sub_reg64_imm32(x86::ESP, 8);
  x86::call_routine(target);
  x86::add_reg64_imm32(x86::ESP, 8);
  harness.call();
}
