// What the emulation thread is doing, 0 to 20; words the report when the
// thread fails or hangs. The plug-in loader sets stages 2 to 5.
#pragma once
#include <atomic>

extern std::atomic<int> startup_stage;

enum StartupStage : int {
  STAGE_LOADING_GFX = 2,
  STAGE_LOADING_INPUT = 3,
  STAGE_LOADING_AUDIO = 4,
  STAGE_LOADING_RSP = 5,
};
