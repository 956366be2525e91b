/*
 * One atomic stage value shared between threads, starting at 20.
 */
#include "plugins/startup_stage.h"

std::atomic<int> startup_stage{20};
