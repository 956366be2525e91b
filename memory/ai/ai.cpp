// Audio interface: LEN starts or queues a buffer whose end is an AI event;
// reads of LEN tell how much of the current buffer is still to play.
#include "memory/ai/ai.h"

#include "core/events/events.h"
#include "core/r4300/state.h"
#include "settings/settings.h"
#include "memory/ai/registers.h"
#include "memory/device_page.h"
#include "memory/mi/registers.h"
#include "plugins/plugin_host.h"
#include "rom/rom_image.h"
#include "memory/vi/registers.h"

namespace {
constexpr uint64_t kNtscClock = 48681812;
constexpr uint64_t kPalClock = 49656530;
constexpr uint64_t kMpalClock = 48628316;
}  // namespace

void (*ai_len_changed_hook)() = nullptr;
void (*ai_dacrate_changed_hook)(int) = nullptr;

std::optional<uint32_t> ai_dac_frequency(int system) {
  uint64_t clock;
  switch (system) {
    case 0: clock = kNtscClock; break;
    case 1: clock = kPalClock; break;
    case 2: clock = kMpalClock; break;
    default: return std::nullopt;
  }
  return uint32_t(clock / (uint64_t(ai_register.ai_dacrate) + 1));
}

int rom_audio_system() {
  if (!rom_header) return -1;
  switch (video_standard(header_country_letter(rom_header))) {
    case VideoStandard::Ntsc: return 0;
    case VideoStandard::Pal: return 1;
    default: return -1;
  }
}

namespace {

void len_changed() {
  if (ai_len_changed_hook) ai_len_changed_hook();
  else audio_plugin.AiLenChanged();
}

// Counts until the buffer of LEN bytes has played. Word writes go through
// the sample rate f = clock / (DACRATE + 1); narrow writes (and the
// double-word write) use the product form. DACRATE + 1 is taken in 64 bits,
// so a DACRATE of 0xFFFFFFFF gives a rate of 0 (delay 0) instead of a
// division by zero.
uint32_t buffer_delay(bool narrow) {
  if (settings.no_audio_delay.get()) return 0;
  const int system = rom_audio_system();
  if (system < 0) return 0;
  const uint64_t clock = system == 0 ? kNtscClock : kPalClock;
  const uint64_t divider = uint64_t(ai_register.ai_dacrate) + 1;
  const uint64_t counts = uint64_t(vi_register.vi_delay) * ai_register.ai_len * (system == 0 ? 60 : 50);
  if (narrow) return uint32_t(divider * counts / clock);
  const uint64_t f = clock / divider;
  return f ? uint32_t(counts / (f * 4)) : 0;
}

void start_buffer(uint32_t delay, uint32_t event_delay) {
  if (ai_register.ai_status & AI_STATUS_BUSY) {
    ai_register.ai_status |= AI_STATUS_FULL;
    ai_register.next_delay = delay;
    ai_register.next_len = ai_register.ai_len;
    return;
  }
  ai_register.current_delay = delay;
  ai_register.current_len = ai_register.ai_len;
  sync_count();
  add_event(AI_INT, event_delay);
  ai_register.ai_status |= AI_STATUS_BUSY;
}

// Narrow writes start their buffer's event at half its delay.
void write_len(uint32_t value, bool narrow) {
  ai_register.ai_len = value;
  len_changed();
  const uint32_t delay = buffer_delay(narrow);
  start_buffer(delay, narrow ? delay / 2 : delay);
}

void write_dacrate(uint32_t value) {
  if (ai_register.ai_dacrate == value) return;
  ai_register.ai_dacrate = value;
  const int system = rom_audio_system();
  if (system < 0) return;
  if (ai_dacrate_changed_hook) ai_dacrate_changed_hook(system);
  else audio_plugin.AiDacrateChanged(system);
}

void clear_interrupt() {
  MI_register.mi_intr_reg &= ~MI_INTR_AI;
  recheck_interrupts();
}

void ai_write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case 0x04: write_len(value, false); break;
    case 0x0C: clear_interrupt(); break;
    case 0x10: write_dacrate(value); break;
    default: map_cell(ai_map, offset) = value; break;
  }
}

// Narrow writes to LEN take the narrow buffer timing.
void ai_write_narrow(uint32_t offset, uint32_t value) {
  if (offset == 0x04) write_len(value, true);
  else ai_write(offset, value);
}

uint32_t ai_base(uint32_t offset) { return map_cell(ai_map, offset); }

using Page = RegisterPage<&ai_map, ai_write, ai_base>;
using NarrowPage = RegisterPage<&ai_map, ai_write_narrow, ai_base>;

// Bytes of the current buffer still to play.
uint64_t remaining_length() {
  sync_count();
  if (ai_register.current_delay == 0) return 0;
  const uint32_t due = event_due(AI_INT);
  if (due == 0) return 0;
  const uint32_t left = due - r4300.cop0[CP0_COUNT];
  if (left >= 0x80000000u) return 0;
  return uint64_t(left) * ai_register.current_len / ai_register.current_delay;
}

bool reads_len() { return (address & 0xFFFC) == 0x04; }

void read8() {
  if (reads_len()) *rdword = pick_byte(uint32_t(remaining_length()), address);
  else Page::read8();
}
void read16() {
  if (reads_len()) *rdword = pick_half(uint32_t(remaining_length()), address);
  else Page::read16();
}
void read32() {
  if (reads_len()) *rdword = remaining_length();
  else Page::read32();
}
void read64() {
  if ((address & 0xFFFF) != 0x00) {
    Page::read64();
    return;
  }
  const uint64_t len = remaining_length();
  const uint32_t high = ai_register.ai_dram_addr | uint32_t(len >> 32);
  *rdword = (uint64_t(high) << 32) | uint32_t(len);
}

// The double-word write at 0x00 stores DRAM_ADDR and LEN and runs the
// narrow buffer timing; other double-word writes are two word writes.
void write64() {
  if ((address & 0xFFFF) != 0x00) {
    Page::write64();
    return;
  }
  ai_register.ai_dram_addr = uint32_t(wdword >> 32);
  write_len(uint32_t(wdword), true);
}

}  // namespace

const DeviceHandlers ai_handlers = {read8,              read16,              read32,        read64,
                                    NarrowPage::write8, NarrowPage::write16, Page::write32, write64};
