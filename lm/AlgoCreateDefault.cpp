// Until a device file provides its factory, the module builds no algorithm: the
// handshake then stays unanswered, as for any failed creation. A device file's (or a
// test's) AlgoCreate takes precedence over this one.
#include "lm/AlgoCreate.h"

__attribute__((weak)) FlashAlg* AlgoCreate() {
    return nullptr;
}
