// This build's device: 2048 + 64 bytes a page, 64 pages a block, 1024 blocks,
// 8-bit bus. Its description records, defined in the device file.
#pragma once

#include "DeviceRecords.h"

namespace HYN_H8ACS0PH0ACR_FBGA137_M314 {

constexpr std::size_t kNumPins = 130;
constexpr std::size_t kNumSectorEntries = 2;

extern DEVPARMS _parms;  // written at run time only by a die switch (DeviceID)
extern DEVPINS _pins[kNumPins];
extern DEVSECTORS _sects[kNumSectorEntries];
extern StdNandParamsPins alg_params;

}  // namespace HYN_H8ACS0PH0ACR_FBGA137_M314
