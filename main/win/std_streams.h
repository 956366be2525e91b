// The desktop program's standard output and error go to "stdout.txt" and
// "stderr.txt" in the current directory (created, or emptied).
#pragma once
#include <string>

// False, with the streams left as they were and a line on the old standard
// error, when a file cannot be opened.
bool redirect_standard_streams(const std::string& dir = ".");
