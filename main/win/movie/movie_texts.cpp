/*
 * Turns the state of the running system and the fields of a movie header into display strings.
 * Both sides end up in the same MovieSystemTexts and go through the same country and CRC
 * formatting, so equal values read alike. Controller states and country names pass through
 * translate, while the frame and length texts do not.
 */
#include "main/win/movie/movie_texts.h"

#include <cmath>
#include <cstdio>

#include "main/win/config/language.h"
#include "plugins/plugin_host.h"
#include "rom/rom_catalogue.h"
#include "rom/rom_header.h"
#include "rom/rom_image.h"

namespace {

// No leading zeros: 0x00AB12CD gives "AB12CD". Eight digits and the terminator are the most the
// buffer has to hold.
std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", v);
  return text;
}

std::string country_text(uint8_t letter) {
  return country_name(letter, [](std::string_view s) { return translate(s); });
}

// The internal name without the blanks that pad it to its field.
std::string internal_name() {
  std::string name = header_internal_name(rom_header);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

}  // namespace

std::string local_controller_text(int n) {
  const ControllerRecord& c = controllers[n];
  std::string text = translate(c.present ? "Present" : "Disconnected");
  if (c.pak == PAK_MEMPAK) text += translate(" with mempak");
  if (c.pak == PAK_RUMBLE) text += translate(n == 0 ? " with rumble" : " with rumble pak");
  return text;
}

// Each bit is tested on its own, so a present controller with both pak bits set reads "Present
// with mempak with rumble" before translation.
std::string movie_controller_text(uint32_t flags, int n) {
  std::string text = translate(flags & controller_present_bit(n) ? "Present" : "Disconnected");
  if (flags & controller_mempak_bit(n)) text += translate(" with mempak");
  if (flags & controller_rumble_bit(n)) text += translate(" with rumble");
  return text;
}

MovieSystemTexts local_system_texts() {
  MovieSystemTexts t;
  // Without a ROM the name, country and CRC stay empty; plug-ins and controllers are filled in
  // either way.
  if (rom_header) {
    t.rom_name = internal_name();
    t.country = country_text(header_country_letter(rom_header));
    t.crc = hex(header_crc1(rom_header));
  }
  const std::array<std::string, 4> chosen = chosen_plugins();
  // chosen is indexed by slot; this puts it in the video, sound, input, RSP order that
  // MovieSystemBox expects.
  t.plugins = {chosen[SLOT_GFX], chosen[SLOT_AUDIO], chosen[SLOT_INPUT], chosen[SLOT_RSP]};
  for (int n = 0; n < 4; ++n) t.controllers[size_t(n)] = local_controller_text(n);
  return t;
}

MovieSystemTexts movie_system_texts(const MovieHeader& h) {
  using namespace movie_field;
  MovieSystemTexts t;
  t.rom_name = h.text(kRomName, kRomNameWidth);
  t.country = country_text(h.u8(kRomCountry));
  // The field holds CRC1's bytes as the image holds them, most significant
  // first.
  t.crc = hex(header_word(h.bytes.data(), kRomCrc));
  t.plugins = {h.text(kVideoPlugin, kPluginWidth), h.text(kSoundPlugin, kPluginWidth),
               h.text(kInputPlugin, kPluginWidth), h.text(kRspPlugin, kPluginWidth)};
  for (int n = 0; n < 4; ++n) t.controllers[size_t(n)] = movie_controller_text(h.controller_flags(), n);
  return t;
}

std::string movie_frames_text(const MovieHeader& h) {
  char text[64];
  std::snprintf(text, sizeof text, "%d  (%d input)", int(h.vi_count()), int(h.sample_count()));
  return text;
}

// The largest unit that reaches 1 picks the form, int() cuts it to whole units and fmod gives the
// rest. At 60 per second, 324000 VIs are 5400 seconds, or 1.5 hours: "1 hours and 30.0 minutes". A
// single VI gives "0.0 seconds"; only a count of 0 gives "0 seconds".
std::string movie_length_text(uint32_t vi_count, uint8_t vis_per_second) {
  const double per_second = vis_per_second ? vis_per_second : 60;
  const double seconds = double(vi_count) / per_second;
  const double minutes = seconds / 60;
  const double hours = minutes / 60;
  char text[96];
  if (hours >= 1)
    std::snprintf(text, sizeof text, "%d hours and %.1f minutes", int(hours), std::fmod(minutes, 60));
  else if (minutes >= 1)
    std::snprintf(text, sizeof text, "%d minutes and %.0f seconds", int(minutes), std::fmod(seconds, 60));
  else if (vi_count != 0)
    std::snprintf(text, sizeof text, "%.1f seconds", seconds);
  else
    std::snprintf(text, sizeof text, "0 seconds");
  return text;
}

// The country name is translated, so the default name depends on the language in use.
std::string default_movie_file_name() {
  if (!rom_header) return ".rzq";
  return internal_name() + " (" + country_text(header_country_letter(rom_header)) + ").rzq";
}
