// Included ahead of the SDK's class-ID source only (sdk_random.cpp says why):
// the C runtime's declarations first, then its srand and rand renamed.
#pragma once

#include <cstdlib>
#include <stdlib.h>

extern "C" void ostrelline_sdk_srand(unsigned seed);
extern "C" int ostrelline_sdk_rand();

#define srand ostrelline_sdk_srand
#define rand ostrelline_sdk_rand
