// The device file: this build's one device, the NAND flash in its 137-ball package,
// described by four static records the host and the algorithm read.
#include "lm/HYN_H8ACS0PH0ACR_FBGA137_M314.h"

#include "lm/AlgoCreate.h"
#include "nand/stdnand.h"

namespace HYN_H8ACS0PH0ACR_FBGA137_M314 {

namespace {
constexpr u32 kBlocks = 1024;
constexpr u32 kPagesPerBlock = 64;
constexpr u32 kMainBytes = 2048;
constexpr u32 kSpareBytes = 64;
constexpr u32 kBlockBytes = kPagesPerBlock * (kMainBytes + kSpareBytes);  // 0x21000
// The socket adapter of this device: outside the algorithm's adapter list, and
// neither of its two special adapters.
constexpr u32 kAdapterNumber = 314;
}  // namespace

DEVPARMS _parms = {
    /* HeaderWord */ 1,
    /* AdapterNumber */ kAdapterNumber,
    /* AuxByte1 */ 0x64,
    /* AuxByte2 */ 0,
    /* MakerID */ 0xAD,
    /* DeviceID */ 0xA1,
    /* DataWidth */ 8,
    /* Reserved15 */ 0,
    /* DeviceSize */ kBlocks* kBlockBytes,
    /* NumSectors */ kBlocks,
    /* NumPins */ static_cast<u16>(kNumPins),
    /* Supply1Value */ 180,
    /* Supply2Value */ 800,
    /* Supply3Value */ 175,
    /* AuxWord1 */ 0,
    /* EraseBusyCount */ 3000,
    /* ProgBusyCount */ 700,
    /* AuxWord2 */ 3,
    /* BBMarkPos */ DEVPARMS_BBMARKPOS_EXPLICIT | 0,  // mark at spare offset 0
    /* BusFlags */ 1,                                 // large-page read (0x00, address, 0x30)
    /* ResetFlags */ DEVPARMS_RESET_BEFORE_READ,
    /* OptionFlags */ 0,  // one die, marks on pages 0 and 1
    /* AuxWords */ {0, 0, 0, 0, 0},
};

// {PinFunction, PinKind} per pin position: 0x1F/0 = not connected; kind 1 control,
// 4 data, 10 and 11 the two kinds of power pin.
DEVPINS _pins[kNumPins] = {
    {0x1F, 0}, {0x1F, 0}, {187, 1},  {189, 1},  {1, 10},    // 0-4
    {8, 1},    {10, 1},   {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  // 5-9
    {0x1F, 0}, {0x1F, 0}, {12, 1},   {188, 1},  {3, 11},    // 10-14
    {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  // 15-19
    {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  // 20-24
    {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  // 25-29
    {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  // 30-34
    {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  // 35-39
    {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  // 40-44
    {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  // 45-49
    {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  // 50-54
    {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  // 55-59
    {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  // 60-64
    {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  // 65-69
    {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  // 70-74
    {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  // 75-79
    {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  // 80-84
    {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  // 85-89
    {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  // 90-94
    {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  // 95-99
    {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {35, 4},    // 100-104
    {37, 4},   {0x1F, 0}, {39, 4},   {0x1F, 0}, {0x1F, 0},  // 105-109
    {32, 4},   {33, 4},   {34, 4},   {0x1F, 0}, {1, 10},    // 110-114
    {38, 4},   {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  // 115-119
    {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  // 120-124
    {3, 11},   {36, 4},   {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  // 125-129
};

// Inclusive byte addresses including spare areas: block 0 and block 1023.
DEVSECTORS _sects[kNumSectorEntries] = {
    {0x0, kBlockBytes - 1},
    {(kBlocks - 1) * kBlockBytes, kBlocks* kBlockBytes - 1},
};

StdNandParamsPins alg_params = {
    /* DevBlocks */ kBlocks,
    /* DataBlocks */ kBlocks,
    /* PagesPerBlock */ kPagesPerBlock,
    /* BlkBadMax */ 20,
    /* MainWords */ kMainBytes,
    /* SpareWords */ kSpareBytes,
    /* AleStyle */ 2,  // four address cycles
    /* ReadTimeout */ 500,
    /* ResetTimeout */ 500,
    /* PinWE */ 10,
    /* PinOE */ 0xBB,
    /* PinALE */ 0xBC,
    /* PinCLE */ 0xBD,
    /* PinCE */ 8,
    /* PinSE */ 0,
    /* BBSchemeOptionName */ nullptr,  // "Bad block handling type"
    /* HostBlockBase */ 0,
    /* Reserved1 */ 0,
    /* WaitStates */ 0,
    /* Reserved2 */ {0, 0},
};

}  // namespace HYN_H8ACS0PH0ACR_FBGA137_M314

// The device factory: this device's algorithm in the object pool, one die built at
// initialisation, no die or image size limits, byte marks not asked for. Calls no
// host operation and touches no hardware. Null when the pool has no room.
FlashAlg* AlgoCreate() {
    using namespace HYN_H8ACS0PH0ACR_FBGA137_M314;
    StdNand* alg = StdNand::CreateObj(&_parms, _pins, _sects, &alg_params, 0, 0, 0, 0, 0, false);
    return alg ? static_cast<FlashAlg*>(alg) : nullptr;
}
