#include "platform/hw/hw.h"

namespace hw {

Bus* g_bus = nullptr;

void SetBus(Bus* bus) { g_bus = bus; }

}  // namespace hw
