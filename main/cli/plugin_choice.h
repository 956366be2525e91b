// The plug-in choice at start-up, shared by the batch runner and the
// desktop program.
#pragma once

struct CommandLine;

// Picks the plug-in of each kind: the one named on the command line when a
// plug-in of that kind has that display name, else the one the settings
// name (by file name) when listed, else the first of its kind.
void choose_plugins(const CommandLine& cl);
