// Writes an RGBA picture as an RGB PNG file.
#pragma once
#include <cstdio>
#include <string>

#include "scan_out.h"

// Writes to an open file; false and a reason when libpng fails.
bool write_png(std::FILE* file, const Picture& picture, std::string& error);
