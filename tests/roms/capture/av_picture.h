/* The pictures of the capture test ROM (av.c), shared with the tests that
 * check the captured frames. Picture n, drawn in this order: the
 * background in a colour of n; a red and a green box; a yellow bar at a
 * place of n; the 16 low bits of n as white (1) and black (0) squares. */
#ifndef TARVANE_AV_PICTURE_H
#define TARVANE_AV_PICTURE_H

#include <stdint.h>

#define AV_WIDTH 320
#define AV_HEIGHT 240

/* 5-5-5-1 pixels with the coverage bit set. */
#define AV_RGB(r, g, b) ((uint16_t)(((r) << 11) | ((g) << 6) | ((b) << 1) | 1))
#define AV_RED AV_RGB(31, 0, 0)
#define AV_GREEN AV_RGB(0, 31, 0)
#define AV_YELLOW AV_RGB(31, 31, 0)
#define AV_WHITE AV_RGB(31, 31, 31)
#define AV_BLACK AV_RGB(0, 0, 0)

#define AV_BOX 16
#define AV_RED_X 8
#define AV_RED_Y 8
#define AV_GREEN_X 296
#define AV_GREEN_Y 200
#define AV_BAR_WIDTH 4
#define AV_BITS 16
#define AV_BITS_X 40
#define AV_BITS_Y 40
#define AV_BIT_SIZE 8
#define AV_BIT_STEP 12

/* Pictures whose sound buffers are left out. */
#define AV_SILENT_FROM 30
#define AV_SILENT_TO 45

static inline uint16_t av_background(uint32_t n) {
  return AV_RGB(n & 31, (n * 3) & 31, 31 - (n & 31));
}
static inline int av_bar_x(uint32_t n) { return (int)((n * 4) % AV_WIDTH); }

#endif
