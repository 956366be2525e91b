// The RDP as the video plug-in drives it: command lists from the DPC
// registers, drawn into RDRAM.
#pragma once
#include <cstdint>

#include "plugins/plugin_api.h"

namespace rdp {

// The machine the RDP works on; called from InitiateGFX.
void rdp_attach(const GfxInfo& info);
// A new ROM: state, TMEM, hidden bits and any partial command are reset.
void rdp_reset();
// Executes the commands between DPC CURRENT and END (from RDRAM, or from
// RSP data memory when XBUS is set) and completes them in RDRAM before
// returning. A command cut by END waits for the next list.
void rdp_process_list();

// Rasteriser threads: 0 = one per core. The picture does not depend on it.
void rdp_set_threads(int threads);
int rdp_threads();

// The hidden bits of the half-word at RDRAM address a (see rdram.h), as the
// RDP keeps them and as the VI reads them (3 where the RDP never wrote).
uint8_t rdp_hidden_bits(uint32_t address);
uint8_t rdp_shown_hidden_bits(uint32_t address);

}  // namespace rdp
