// The texts the movie dialogs show about the running system and about a
// movie file: controllers, the ROM, the plug-ins, the length of a movie.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "movie/movie_file.h"

// One side of the movie dialogs: the ROM, the four plug-ins, four
// controllers.
struct MovieSystemTexts {
  std::string rom_name;
  std::string country;
  std::string crc;
  std::array<std::string, 4> plugins;  // video, sound, input, RSP
  std::array<std::string, 4> controllers;
};

// Controller n (0-3) of the running system: "Present" or "Disconnected",
// " with mempak" for a memory pak, " with rumble" (controller 1) or
// " with rumble pak" (controllers 2-4) for a rumble pak.
std::string local_controller_text(int n);
// Controller n of a movie from its controller flags: " with mempak" and
// " with rumble" for the pak bits.
std::string movie_controller_text(uint32_t flags, int n);

// The running ROM and the chosen plug-ins.
MovieSystemTexts local_system_texts();
// What a movie header names. The CRC is shown as the number the running
// ROM's CRC1 is shown as, so the two sides can be compared.
MovieSystemTexts movie_system_texts(const MovieHeader& h);

// "%d  (%d input)": the VI count and the input sample count.
std::string movie_frames_text(const MovieHeader& h);
// The length of vi_count VIs at vis_per_second (60 when 0): "%d hours and
// %.1f minutes", "%d minutes and %.0f seconds", "%.1f seconds" or
// "0 seconds".
std::string movie_length_text(uint32_t vi_count, uint8_t vis_per_second);

// The name a new movie file gets: the running ROM's internal name, " (",
// its country's name, ")" and ".rzq".
std::string default_movie_file_name();
