// The control of "module_cannot_include_sim": with the same include path the module's
// own headers, include/ and platform/ resolve.
#include "AlgorithmTypes.h"
#include "bbm/BadBlockMgr.h"
#include "platform/hw/hw.h"
