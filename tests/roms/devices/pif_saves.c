// EEPROM and controller pak through PIF command blocks: status, a block
// written and read back, and a run counter that persists in the save files.
// Detail words: 0 the EEPROM status byte, 1 the EEPROM counter found,
// 2 the pak counter found.
#include "devices.h"

static uint8_t* block_start(void) {
  uint8_t* b = uncached(BUF_A);
  memset(b, 0, 64);
  b[63] = 1;
  return b;
}

// EEPROM commands on channel 4 (after four skipped channels).
static uint8_t* eeprom_status(void) {
  uint8_t* b = block_start();
  const uint8_t cmd[] = {0, 0, 0, 0, 0x01, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFE};
  memcpy(b, cmd, sizeof cmd);
  pif_exchange(b);
  return b + 7;
}
static void eeprom_read(uint8_t n, uint8_t* out8) {
  uint8_t* b = block_start();
  const uint8_t cmd[] = {0, 0, 0, 0, 0x02, 0x08, 0x04, n};
  memcpy(b, cmd, sizeof cmd);
  b[16] = 0xFE;
  pif_exchange(b);
  memcpy(out8, b + 8, 8);
}
static void eeprom_write(uint8_t n, const uint8_t* data8) {
  uint8_t* b = block_start();
  const uint8_t cmd[] = {0, 0, 0, 0, 0x0A, 0x00, 0x05, n};
  memcpy(b, cmd, sizeof cmd);
  memcpy(b + 8, data8, 8);
  b[16] = 0xFE;
  pif_exchange(b);
}

// The pak's data check: CRC-8, polynomial 0x85, over the data and a zero byte.
static uint8_t pak_crc(const uint8_t* data) {
  uint32_t r = 0;
  for (int i = 0; i <= 32; ++i) {
    const uint32_t byte = i < 32 ? data[i] : 0;
    for (int bit = 7; bit >= 0; --bit) {
      r = (r << 1) | ((byte >> bit) & 1);
      if (r & 0x100) r ^= 0x185;
    }
  }
  return (uint8_t)r;
}

// Pak commands for controller 1 (channel 0); returns the check byte.
static uint8_t pak_read(uint16_t addr, uint8_t* out32) {
  uint8_t* b = block_start();
  const uint8_t cmd[] = {0x03, 0x21, 0x02, (uint8_t)(addr >> 8), (uint8_t)addr};
  memcpy(b, cmd, sizeof cmd);
  b[38] = 0xFE;
  pif_exchange(b);
  memcpy(out32, b + 5, 32);
  return b[37];
}
static uint8_t pak_write(uint16_t addr, const uint8_t* data32) {
  uint8_t* b = block_start();
  const uint8_t cmd[] = {0x23, 0x01, 0x03, (uint8_t)(addr >> 8), (uint8_t)addr};
  memcpy(b, cmd, sizeof cmd);
  memcpy(b + 5, data32, 32);
  b[38] = 0xFE;
  pif_exchange(b);
  return b[37];
}

int main(void) {
  // 1-2: the EEPROM answers its status; its size byte goes to the detail.
  const uint8_t* st = eeprom_status();
  ROM_EXPECT(1, st[0], 0x00);
  ROM_EXPECT(2, st[2], 0x00);
  rom_detail(0, st[1]);

  // 3-4: block 5 holds the run counter; write it incremented, read it back.
  uint8_t data[8], back[8];
  eeprom_read(5, data);
  rom_detail(1, data[0]);
  data[0]++;
  for (int i = 1; i < 8; ++i) data[i] = (uint8_t)(0xE0 + i);
  eeprom_write(5, data);
  eeprom_read(5, back);
  ROM_EXPECT(3, memcmp(back, data, 8), 0);
  eeprom_read(6, back);  // the neighbour is untouched
  ROM_EXPECT(4, back[1] == 0xE1, 0);

  // 5: controller 1 reports a pak.
  uint8_t* b = block_start();
  const uint8_t status_cmd[] = {0x01, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFE};
  memcpy(b, status_cmd, sizeof status_cmd);
  pif_exchange(b);
  ROM_EXPECT(5, (b[3] << 16) | (b[4] << 8) | b[5], 0x050001);

  // 6-9: pak block 0x0400: counter, write, read back with matching checks.
  uint8_t pak[32], pak_back[32];
  ROM_EXPECT(6, pak_read(0x0400, pak), pak_crc(pak));
  rom_detail(2, pak[0]);
  pak[0]++;
  for (int i = 1; i < 32; ++i) pak[i] = (uint8_t)(i * 5);
  ROM_EXPECT(7, pak_write(0x0400, pak), pak_crc(pak));
  ROM_EXPECT(8, pak_read(0x0400, pak_back), pak_crc(pak));
  ROM_EXPECT(9, memcmp(pak_back, pak, 32), 0);

  // 10: addresses from 0x8000 read as zeros with a zero check.
  ROM_EXPECT(10, pak_read(0x8001, pak_back), 0);
  return 0;
}
