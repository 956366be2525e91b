// Where tests find built ROMs, third-party ROMs and the built program.
#pragma once
#include <string>

namespace testpaths {
// Directory of the ROMs built from tests/roms (ends without a slash).
inline std::string built_roms() { return TARVANE_BUILT_ROMS_DIR; }
// Third-party test ROMs; may not exist on a user's machine.
inline std::string third_party() { return TARVANE_TESTROMS_DIR; }
// The sources of those ROMs (tests/roms), with files made for them.
inline std::string rom_sources() { return TARVANE_ROM_SOURCES_DIR; }
// Directory holding the tarvane executable and its plugin/ folder.
inline std::string bin_dir() { return TARVANE_BIN_DIR; }
// The examples/ folder of the source tree.
inline std::string examples() { return TARVANE_EXAMPLES_DIR; }
}  // namespace testpaths
