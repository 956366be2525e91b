#include "memory/sp/registers.h"

sp_register_block sp_register;
rsp_register_block rsp_register;
