/* A shared object that loads but has no GetDllInfo. */
#include "plugins/plugin_api.h"

void RomOpen(void) {}
