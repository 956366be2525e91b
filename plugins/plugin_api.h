/* The plug-in ABI: every record, field order and entry point that passes
 * between Tarvane and its graphics, audio, input and RSP plug-ins.
 *
 * One header for the host and for every plug-in, usable from C (C11) and
 * C++. Plug-ins are Linux x86-64 shared objects (".so") exporting the entry
 * points below with C linkage and the System V calling convention.
 *
 * Conventions:
 *  - handles (windows, instances, dialog parents) are void*;
 *  - memory areas are uint8_t* into the emulated machine. RDRAM, the RSP
 *    memories and the ROM image are held as 32-bit words in host
 *    (little-endian) order: the console byte at address A is at offset
 *    A ^ 3, the half-word at A ^ 2, the word at A;
 *  - register fields are uint32_t* to the host's device registers;
 *  - records are passed by value, as declared.
 *
 * The main window handle given to every plug-in points to a HostVideo record
 * (below), or is null outside a run. Through it a graphics plug-in presents
 * its frames; an input plug-in may read the host's VI counter.
 */
#ifndef TARVANE_PLUGIN_API_H
#define TARVANE_PLUGIN_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define TARVANE_PLUGIN_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define TARVANE_PLUGIN_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* Entry points keep default visibility even when a plug-in is built with
 * -fvisibility=hidden. */
#define TARVANE_PLUGIN_EXPORT __attribute__((visibility("default")))

/* ---- Information record ------------------------------------------------ */

enum {
  PLUGIN_TYPE_RSP = 1,
  PLUGIN_TYPE_GFX = 2,
  PLUGIN_TYPE_AUDIO = 3,
  PLUGIN_TYPE_INPUT = 4
};

/* Input plug-ins of this version receive InitiateControllers(ControlInfo);
 * every other version receives the two-argument form. */
#define PLUGIN_INPUT_VERSION_RECORD 0x0101

typedef struct PluginInfo {
  uint16_t version;
  uint16_t type;       /* PLUGIN_TYPE_* */
  char name[100];      /* zero-terminated display name */
  uint8_t reserved[8]; /* the plug-in may fill these; the host ignores them */
} PluginInfo;
TARVANE_PLUGIN_ASSERT(sizeof(PluginInfo) == 112, "PluginInfo is 112 bytes");
TARVANE_PLUGIN_ASSERT(offsetof(PluginInfo, name) == 4, "PluginInfo name");
TARVANE_PLUGIN_ASSERT(offsetof(PluginInfo, reserved) == 104, "PluginInfo reserved");

/* ---- Controllers ------------------------------------------------------- */

enum {
  PAK_NONE = 1,   /* set by the host before every initiation */
  PAK_MEMPAK = 2, /* controller pak emulated by the host */
  PAK_RUMBLE = 3, /* recorded in movie headers; answered as no pak */
  PAK_RAW = 5     /* the plug-in handles pak commands itself */
};

typedef struct ControllerRecord {
  int32_t present;  /* non-zero: a controller is plugged in */
  int32_t raw_data; /* non-zero: the plug-in handles the protocol itself */
  int32_t pak;      /* PAK_* */
} ControllerRecord;
TARVANE_PLUGIN_ASSERT(sizeof(ControllerRecord) == 12, "ControllerRecord is 12 bytes");

/* The button word for one controller; its bytes, least significant first,
 * are the four reply bytes of the controller read command. */
enum {
  BUTTON_D_RIGHT = 1u << 0,
  BUTTON_D_LEFT = 1u << 1,
  BUTTON_D_DOWN = 1u << 2,
  BUTTON_D_UP = 1u << 3,
  BUTTON_START = 1u << 4,
  BUTTON_Z = 1u << 5,
  BUTTON_B = 1u << 6,
  BUTTON_A = 1u << 7,
  BUTTON_C_RIGHT = 1u << 8,
  BUTTON_C_LEFT = 1u << 9,
  BUTTON_C_DOWN = 1u << 10,
  BUTTON_C_UP = 1u << 11,
  BUTTON_R = 1u << 12,
  BUTTON_L = 1u << 13
};
#define BUTTON_STICK_X_SHIFT 16 /* signed 8-bit, right positive */
#define BUTTON_STICK_Y_SHIFT 24 /* signed 8-bit, up positive */

/* ---- Host video record ------------------------------------------------- */

/* Given as the main window handle. The host fills it; plug-ins only read it
 * and call present(). */
#define HOST_VIDEO_VERSION 1
typedef struct HostVideo {
  uint32_t size;    /* sizeof(HostVideo) as the host built it */
  uint32_t version; /* HOST_VIDEO_VERSION */
  void* context;    /* passed back to present() */
  /* Shows one frame: width x height pixels of 4 bytes R, G, B, A, rows top
   * first, stride bytes apart (stride >= 4 * width). The host copies the
   * pixels before it returns. Call it from the emulation thread. */
  void (*present)(void* context, const uint8_t* rgba, int32_t width, int32_t height,
                  int32_t stride);
  /* Vertical interrupts since the program started, advanced by the host on
   * the emulation thread at each VI before the frame's UpdateScreen. Read it
   * only from entries the emulation thread calls. */
  const uint32_t* vi_count;
} HostVideo;
TARVANE_PLUGIN_ASSERT(offsetof(HostVideo, present) == 16, "HostVideo present");
TARVANE_PLUGIN_ASSERT(sizeof(HostVideo) == 32, "HostVideo is 32 bytes");

/* ---- Information records given to the initiation entries ---------------- */

typedef void (*PluginCallback)(void);

typedef struct GfxInfo {
  void* main_window;  /* HostVideo*, or null when configuring outside a run */
  void* status_bar;   /* no native status bar exists: always null */
  int32_t swapped;    /* always 1: areas are 32-bit words in host order */
  uint8_t* rom;       /* ROM image; its first 64 bytes are the header */
  uint8_t* rdram;
  uint8_t* dmem;      /* RSP data memory */
  uint8_t* imem;      /* RSP instruction memory */
  uint32_t* mi_intr;
  uint32_t* dpc_start;
  uint32_t* dpc_end;
  uint32_t* dpc_current;
  uint32_t* dpc_status;
  uint32_t* dpc_clock;
  uint32_t* dpc_bufbusy;
  uint32_t* dpc_pipebusy;
  uint32_t* dpc_tmem;
  uint32_t* vi_status;
  uint32_t* vi_origin;
  uint32_t* vi_width;
  uint32_t* vi_v_intr;
  uint32_t* vi_current;
  uint32_t* vi_burst;
  uint32_t* vi_v_sync;
  uint32_t* vi_h_sync;
  uint32_t* vi_leap;
  uint32_t* vi_h_start;
  uint32_t* vi_v_start;
  uint32_t* vi_v_burst;
  uint32_t* vi_x_scale;
  uint32_t* vi_y_scale;
  PluginCallback check_interrupts; /* call after changing *mi_intr */
} GfxInfo;
TARVANE_PLUGIN_ASSERT(offsetof(GfxInfo, swapped) == 16, "GfxInfo swapped");
TARVANE_PLUGIN_ASSERT(offsetof(GfxInfo, rom) == 24, "GfxInfo rom");
TARVANE_PLUGIN_ASSERT(offsetof(GfxInfo, mi_intr) == 56, "GfxInfo mi_intr");
TARVANE_PLUGIN_ASSERT(offsetof(GfxInfo, vi_status) == 128, "GfxInfo vi_status");
TARVANE_PLUGIN_ASSERT(offsetof(GfxInfo, check_interrupts) == 240, "GfxInfo check_interrupts");
TARVANE_PLUGIN_ASSERT(sizeof(GfxInfo) == 248, "GfxInfo has 31 fields");

typedef struct AudioInfo {
  void* main_window;
  void* instance;     /* no program instance handle exists: null */
  int32_t swapped;
  uint8_t* rom;
  uint8_t* rdram;
  uint8_t* dmem;
  uint8_t* imem;
  uint32_t* mi_intr;  /* a private scratch word during a run */
  uint32_t* ai_dram_addr;
  uint32_t* ai_len;
  uint32_t* ai_control;
  uint32_t* ai_status; /* the same private scratch word during a run */
  uint32_t* ai_dacrate;
  uint32_t* ai_bitrate;
  PluginCallback check_interrupts;
} AudioInfo;
TARVANE_PLUGIN_ASSERT(offsetof(AudioInfo, rom) == 24, "AudioInfo rom");
TARVANE_PLUGIN_ASSERT(offsetof(AudioInfo, ai_dram_addr) == 64, "AudioInfo ai_dram_addr");
TARVANE_PLUGIN_ASSERT(sizeof(AudioInfo) == 120, "AudioInfo has 15 fields");

typedef struct ControlInfo {
  void* main_window;
  void* instance;
  int32_t swapped;
  uint8_t* rom;
  ControllerRecord* controllers; /* the four controller records */
} ControlInfo;
TARVANE_PLUGIN_ASSERT(offsetof(ControlInfo, controllers) == 32, "ControlInfo controllers");
TARVANE_PLUGIN_ASSERT(sizeof(ControlInfo) == 40, "ControlInfo has 5 fields");

typedef struct RspInfo {
  void* instance;     /* always null */
  int32_t swapped;
  uint8_t* rdram;
  uint8_t* dmem;
  uint8_t* imem;
  uint32_t* mi_intr;
  uint32_t* sp_mem_addr;
  uint32_t* sp_dram_addr;
  uint32_t* sp_rd_len;
  uint32_t* sp_wr_len;
  uint32_t* sp_status;
  uint32_t* sp_dma_full;
  uint32_t* sp_dma_busy;
  uint32_t* sp_pc;
  uint32_t* sp_semaphore;
  uint32_t* dpc_start;
  uint32_t* dpc_end;
  uint32_t* dpc_current;
  uint32_t* dpc_status;
  uint32_t* dpc_clock;
  uint32_t* dpc_bufbusy;
  uint32_t* dpc_pipebusy;
  uint32_t* dpc_tmem;
  PluginCallback check_interrupts;
  /* The bound graphics and audio entries, null when configuring outside a
   * run. */
  PluginCallback process_dlist;
  PluginCallback process_alist;
  PluginCallback process_rdp_list;
  PluginCallback show_cfb;
} RspInfo;
TARVANE_PLUGIN_ASSERT(offsetof(RspInfo, swapped) == 8, "RspInfo swapped");
TARVANE_PLUGIN_ASSERT(offsetof(RspInfo, rdram) == 16, "RspInfo rdram");
TARVANE_PLUGIN_ASSERT(offsetof(RspInfo, sp_pc) == 104, "RspInfo sp_pc");
TARVANE_PLUGIN_ASSERT(offsetof(RspInfo, check_interrupts) == 184, "RspInfo check_interrupts");
TARVANE_PLUGIN_ASSERT(sizeof(RspInfo) == 224, "RspInfo has 28 fields");

/* Frame buffer descriptor filled by FBGetFrameBufferInfo (an array of 6):
 * address (RDRAM, low 23 bits used; 0 = empty), bytes per pixel, width,
 * height. */
typedef struct FrameBufferDescriptor {
  uint32_t address;
  uint32_t size;
  uint32_t width;
  uint32_t height;
} FrameBufferDescriptor;
TARVANE_PLUGIN_ASSERT(sizeof(FrameBufferDescriptor) == 16, "FrameBufferDescriptor");

/* ---- Entry points ------------------------------------------------------ *
 * Every entry a plug-in may export, by its exported name. A plug-in defines
 * those of its kind; the host looks each up by name and binds an empty
 * function or a substitute where the plug-in has none, except for the
 * optional entries marked below, which the host calls only when present. */

/* All kinds. */
TARVANE_PLUGIN_EXPORT void GetDllInfo(PluginInfo* info);
TARVANE_PLUGIN_EXPORT void DllConfig(void* parent); /* optional */
TARVANE_PLUGIN_EXPORT void DllTest(void* parent);   /* optional */
TARVANE_PLUGIN_EXPORT void DllAbout(void* parent);  /* optional */
TARVANE_PLUGIN_EXPORT void RomOpen(void);           /* not RSP */
TARVANE_PLUGIN_EXPORT void RomClosed(void);
TARVANE_PLUGIN_EXPORT void CloseDLL(void);

/* Graphics. */
TARVANE_PLUGIN_EXPORT int32_t InitiateGFX(GfxInfo info); /* non-zero on success */
TARVANE_PLUGIN_EXPORT void ChangeWindow(void);
TARVANE_PLUGIN_EXPORT void ProcessDList(void);
TARVANE_PLUGIN_EXPORT void ProcessRDPList(void);
TARVANE_PLUGIN_EXPORT void ShowCFB(void);
TARVANE_PLUGIN_EXPORT void UpdateScreen(void);
TARVANE_PLUGIN_EXPORT void ViStatusChanged(void);
TARVANE_PLUGIN_EXPORT void ViWidthChanged(void);
/* optional; the window-move message's parameters: wparam 0, lparam the new
 * client position, x in the low 16 bits and y in the next 16 (signed). */
TARVANE_PLUGIN_EXPORT void MoveScreen(uintptr_t wparam, intptr_t lparam);
TARVANE_PLUGIN_EXPORT void CaptureScreen(const char* directory);
/* optional; *image receives a malloc'd picture the caller releases with
 * free(): 3 bytes per pixel in the order B, G, R, rows bottom first with no
 * padding, *width x *height pixels. *image is null when there is none. */
TARVANE_PLUGIN_EXPORT void ReadScreen(void** image, int32_t* width, int32_t* height);
/* optional, used only when all three are exported */
TARVANE_PLUGIN_EXPORT void FBRead(uint32_t address);
TARVANE_PLUGIN_EXPORT void FBWrite(uint32_t address, uint32_t size);
TARVANE_PLUGIN_EXPORT void FBGetFrameBufferInfo(void* descriptors); /* FrameBufferDescriptor[6] */

/* Audio. */
TARVANE_PLUGIN_EXPORT int32_t InitiateAudio(AudioInfo info); /* non-zero on success */
TARVANE_PLUGIN_EXPORT void AiDacrateChanged(int32_t system); /* 0 NTSC, 1 PAL, 2 MPAL */
TARVANE_PLUGIN_EXPORT void AiLenChanged(void);
TARVANE_PLUGIN_EXPORT uint32_t AiReadLength(void);
TARVANE_PLUGIN_EXPORT void AiUpdate(int32_t wait); /* optional; the sound thread */
TARVANE_PLUGIN_EXPORT void ProcessAList(void);

/* Input. */
#ifndef TARVANE_PLUGIN_TWO_ARGUMENT_CONTROLLERS
TARVANE_PLUGIN_EXPORT void InitiateControllers(ControlInfo info);
#else
TARVANE_PLUGIN_EXPORT void InitiateControllers(void* main_window, ControllerRecord* controllers);
#endif
TARVANE_PLUGIN_EXPORT void GetKeys(int32_t controller, uint32_t* buttons);
/* channel 0-3 and the command in PIF RAM; finally -1 and null */
TARVANE_PLUGIN_EXPORT void ControllerCommand(int32_t channel, uint8_t* command);
TARVANE_PLUGIN_EXPORT void ReadController(int32_t channel, uint8_t* command);
/* the key message's parameters: wparam the virtual key code, lparam the key
 * data (repeat count in bits 0-15, scan code in bits 16-23) */
TARVANE_PLUGIN_EXPORT void WM_KeyDown(uintptr_t wparam, intptr_t lparam);
TARVANE_PLUGIN_EXPORT void WM_KeyUp(uintptr_t wparam, intptr_t lparam);

/* RSP. */
TARVANE_PLUGIN_EXPORT void InitiateRSP(RspInfo info, uint32_t* cycle_count);
TARVANE_PLUGIN_EXPORT uint32_t DoRspCycles(uint32_t cycles);

/* ---- Entry types, for the host's lookups ------------------------------- */
typedef void (*GetDllInfoFn)(PluginInfo*);
typedef void (*DialogFn)(void*);
typedef void (*VoidFn)(void);
typedef int32_t (*InitiateGFXFn)(GfxInfo);
typedef void (*MoveScreenFn)(uintptr_t, intptr_t);
typedef void (*CaptureScreenFn)(const char*);
typedef void (*ReadScreenFn)(void**, int32_t*, int32_t*);
typedef void (*FBReadFn)(uint32_t);
typedef void (*FBWriteFn)(uint32_t, uint32_t);
typedef void (*FBGetFrameBufferInfoFn)(void*);
typedef int32_t (*InitiateAudioFn)(AudioInfo);
typedef void (*AiDacrateChangedFn)(int32_t);
typedef uint32_t (*AiReadLengthFn)(void);
typedef void (*AiUpdateFn)(int32_t);
typedef void (*InitiateControllersFn)(ControlInfo);
typedef void (*InitiateControllersOldFn)(void*, ControllerRecord*);
typedef void (*GetKeysFn)(int32_t, uint32_t*);
typedef void (*ControllerCommandFn)(int32_t, uint8_t*);
typedef void (*KeyFn)(uintptr_t, intptr_t);
typedef void (*InitiateRSPFn)(RspInfo, uint32_t*);
typedef uint32_t (*DoRspCyclesFn)(uint32_t);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif /* TARVANE_PLUGIN_API_H */
