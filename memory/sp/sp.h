// RSP interface: status flags, DMA and the task start that hands the task
// in data memory to the RSP plug-in.
#pragma once

// Frame-rate counter, called after each graphics task is handed over; set
// by the run loop (null: nothing).
extern void (*fps_tick_hook)();

// SP STATUS rebuilt from its flags.
void sp_rebuild_status();
