// File names of a capture's split files: run.avi continues as runA.avi,
// runB.avi ... runZ.avi, then runZA.avi, runZB.avi and so on.
#pragma once
#include <string>

// Split modes: before the first split, insert a letter at the next split,
// increase the letter at the next split.
enum SplitMode : int { SPLIT_NONE = 0, SPLIT_INSERT = 1, SPLIT_INCREASE = 2 };

// Turns `name` (ending in a four-character extension such as ".avi") into
// the next split file's name and advances `mode`.
void next_split_name(std::string& name, int& mode);
