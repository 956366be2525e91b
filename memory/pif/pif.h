// The PIF: PIF RAM command blocks for the controllers, their paks and the
// cartridge EEPROM.
#pragma once
#include <cstdint>

// Command pass (a block arrived) and result pass (results are fetched).
void update_pif_write();
void update_pif_read();

// Call-outs of the controller read, all null by default:
// - the movie recorder's input hook fills the button word of a read
//   (null: the input plug-in's GetKeys);
// - movie_active tells whether a movie records or plays (null: none does);
// - the script hook sees the four reply bytes of a raw controller read and
//   may replace them (it keeps the last input, runs the input callbacks and
//   applies an override);
// - the frame-advance pause stops the run quietly (null: sets the paused
//   flag).
extern void (*pif_input_hook)(int port, uint32_t* keys);
extern bool (*pif_movie_active)();
extern void (*pif_raw_input_hook)(int port, uint8_t* reply);
extern void (*pif_frame_advance_pause)();

// Channel of the last controller command seen by the result pass; a read
// for the same or a lower port starts a new input frame.
extern int pif_last_channel;

// ---- Pieces used by the command walk ------------------------------------
// A command as it sits in PIF RAM: byte 0 sent count, byte 1 receive count
// (low 6 bits) and error flags, byte 2 command code, then the data. room is
// the number of bytes from the command to the end of PIF RAM; replies that
// would not fit are not written.
void controller_command(int port, uint8_t* cmd, int room);
void eeprom_command(uint8_t* cmd, int room);

// Controller pak block check: CRC-8 (polynomial 0x85) over the 32 data
// bytes followed by a zero byte.
uint8_t mempak_crc(const uint8_t* data32);
// A freshly formatted 32 KB pak image.
void mempak_format(uint8_t* pak);
constexpr uint32_t kMempakSize = 0x8000;
// The 32 KB pak image of a port (0-3) in the ".mpk" save memory.
uint8_t* mempak_image(int port);
constexpr uint32_t kEepromSize = 0x800;
// Counts from an SI transfer (or a direct 0x08 command) to its interrupt.
constexpr uint32_t kSiDelay = 2304;
