// SIGINT, SIGTERM and SIGHUP: blocked in every thread (the mask is set
// before the first thread starts and inherited) and taken by one thread
// with sigwait. The first asks the program for the normal close, a second
// one exits at once with 128 + its number.
#pragma once

void start_signal_thread();
// The first signal received, 0 while none came.
int signal_received();
