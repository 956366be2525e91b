// The vector unit (COP2) as the scalar unit reaches it: the COP2 moves and
// computational instructions, and the LWC2/SWC2 loads and stores.
#pragma once

void cop2_op();
void lwc2_op();
void swc2_op();
