// Audio interface arithmetic: the DAC frequency and the sample frames of
// one AI buffer.
#pragma once
#include <cstdint>
#include <vector>

// Output frequency in Hz for a DAC-rate register value: the video system's
// DAC clock (48681812 Hz NTSC = 0, 49656530 Hz PAL = 1, 48628316 Hz MPAL = 2)
// divided by DACRATE + 1, in 64 bits so that no register value divides by
// zero. 0 for an unknown system.
uint32_t dac_frequency(int32_t system, uint32_t dacrate);

// Appends the stereo 16-bit frames of the buffer at RDRAM address addr, len
// bytes, to out (left, right interleaved). The address is taken modulo the
// 8 MB of RDRAM; the length is the AI's 18-bit, 8-byte-aligned count.
void append_ai_buffer(const uint8_t* rdram, uint32_t addr, uint32_t len, std::vector<int16_t>& out);
