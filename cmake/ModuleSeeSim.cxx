// Compiled with the module's include path by the test "module_cannot_include_sim", which
// passes only when this file does not compile: the module never sees the stand-ins.
#include "sim/SimClock.h"
