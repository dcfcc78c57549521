// The device factory: builds this build's one algorithm object (in the object
// pool, without calling the host or touching the hardware) and returns its
// algorithm view, or null when it cannot be built. Defined by the device file.
#pragma once

#include "FlashAlg.h"

FlashAlg* AlgoCreate();
