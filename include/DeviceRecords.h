// The device description records in the host's format. Each device file holds one
// static instance of each; they live as long as the module and are handed to the
// host by GetDevParms, GetDevPins and GetDevSectors.
//
// In memory they are plain structs with named fields. Where the host reads the
// record as bytes, the image is big-endian and laid out field by field: the
// Encode/Decode functions below produce and read that image (never a struct copy).
#pragma once

#include <cstddef>

#include "AlgorithmTypes.h"

// Device parameter record; its host image is kDevParmsImageBytes long.
struct DEVPARMS {
    u32 HeaderWord;     // not read by the algorithm
    u32 AdapterNumber;  // model number of the programmer's socket adapter
    u8 AuxByte1;        // not read by the algorithm
    u8 AuxByte2;        // not read by the algorithm
    u16 MakerID;        // expected first ID byte
    u16 DeviceID;       // expected second ID byte; a die switch stores the die's code here
    u8 DataWidth;       // data bus width in bits, 8 or 16
    u8 Reserved15;      // not read
    u32 DeviceSize;     // bytes including spare areas; not read by the algorithm
    u32 NumSectors;     // erase blocks; the answer of GetNumSectors
    u16 NumPins;        // DEVPINS entries; not read by the algorithm
    u16 Supply1Value;   // first supply at power-up
    u16 Supply2Value;
    u16 Supply3Value;
    u32 AuxWord1;        // not read by the algorithm
    u32 EraseBusyCount;  // status polls allowed for a block erase
    u32 ProgBusyCount;   // status polls allowed for a page program
    u32 AuxWord2;        // not read by the algorithm
    u32 BBMarkPos;       // bit 15 set: bits 0-14 are the mark offset in the spare area
    u32 BusFlags;        // bus and command switches (DEVPARMS_BUS_* below)
    u32 ResetFlags;      // reset switches and busy-poll delay code (DEVPARMS_RESET_*)
    u32 OptionFlags;     // device options (DEVPARMS_OPT_*)
    u32 AuxWords[5];     // not read by the algorithm
};

constexpr std::size_t kDevParmsImageBytes = 84;

// Bits of DEVPARMS::BusFlags.
constexpr u32 DEVPARMS_BUS_LARGE_PAGE_READ = 0x00000011;  // 0x00, address, 0x30 (either bit)
constexpr u32 DEVPARMS_BUS_ADDR_IRQ_MASKED = 1u << 8;
constexpr u32 DEVPARMS_BUS_PROG_RESULT_EACH_PAGE = 1u << 12;
constexpr u32 DEVPARMS_BUS_CE_TOGGLE_AFTER_CMD = 1u << 16;
constexpr u32 DEVPARMS_BUS_CE_TOGGLE_SAFETY_ID = 1u << 17;
constexpr u32 DEVPARMS_BUS_READY_BIT_SHIFT = 20;  // bits 20-22: ready bit number
constexpr u32 DEVPARMS_BUS_READY_BIT_MASK = 0x7u << 20;
constexpr u32 DEVPARMS_BUS_READY_BIT_CUSTOM = 1u << 23;

// Bits of DEVPARMS::ResetFlags.
constexpr u32 DEVPARMS_RESET_BEFORE_PROGRAM = 1u << 0;
constexpr u32 DEVPARMS_RESET_DIE_AFTER_ID = 1u << 1;
constexpr u32 DEVPARMS_RESET_BEFORE_READ = 1u << 2;
constexpr u32 DEVPARMS_RESET_AFTER_ERASE = 1u << 3;
constexpr u32 DEVPARMS_RESET_DIE_IN_VERIFY = 1u << 4;
constexpr u32 DEVPARMS_RESET_FF_ON_SOCKET_STATE = 1u << 5;
constexpr u32 DEVPARMS_RESET_BEFORE_SCAN_READ = 1u << 6;
constexpr u32 DEVPARMS_RESET_POLL_DELAY_SHIFT = 8;  // bits 8-11: n, delay 50 x (2^n - 1) us
constexpr u32 DEVPARMS_RESET_POLL_DELAY_MASK = 0xFu << 8;

// Bits of DEVPARMS::OptionFlags.
constexpr u32 DEVPARMS_OPT_ERASE_VIA_SCHEME = 1u << 0;
constexpr u32 DEVPARMS_OPT_STATUS_RESEND = 1u << 1;
constexpr u32 DEVPARMS_OPT_FORCE_STD_MODE = 1u << 2;
constexpr u32 DEVPARMS_OPT_MARK_PAGES_SHIFT = 4;  // bits 4-6
constexpr u32 DEVPARMS_OPT_MARK_PAGES_MASK = 0x7u << 4;
constexpr u32 DEVPARMS_OPT_DIES_SHIFT = 8;  // bits 8-11: dies minus 1
constexpr u32 DEVPARMS_OPT_DIES_MASK = 0xFu << 8;
constexpr u32 DEVPARMS_OPT_SUBTRACT_STARTBLK = 1u << 12;
constexpr u32 DEVPARMS_OPT_SUPPLY_3_THEN_1 = 1u << 31;

constexpr u32 DEVPARMS_BBMARKPOS_EXPLICIT = 1u << 15;  // bits 0-14 hold the offset
constexpr u32 DEVPARMS_BBMARKPOS_OFFSET_MASK = 0x7FFF;

// One pin position of the device pin table.
struct DEVPINS {
    u32 PinFunction;  // PIN_NAME_E code, kPinNotConnected for none
    u32 PinKind;      // DEVPINS_KIND_*
};
constexpr u32 kPinNotConnected = 0x1F;
constexpr u32 DEVPINS_KIND_EMPTY = 0;
constexpr u32 DEVPINS_KIND_CONTROL = 1;
constexpr u32 DEVPINS_KIND_DATA = 4;
constexpr u32 DEVPINS_KIND_POWER_A = 10;
constexpr u32 DEVPINS_KIND_POWER_B = 11;
constexpr std::size_t kDevPinsEntryBytes = 8;

// One sector of the sector table: inclusive byte addresses over the device
// including spare areas.
struct DEVSECTORS {
    u32 StartAddr;
    u32 EndAddr;
};
constexpr std::size_t kDevSectorsEntryBytes = 8;

// 64-bit device descriptions; this system's devices have none.
struct DEVSECTORGROUPS;
struct DEVPARMS_64;

// The NAND algorithm's construction record, copied into the algorithm object.
// On the target it is 72 bytes in this field order; nothing reads it as bytes.
struct StdNandParamsPins {
    u32 DevBlocks;
    u32 DataBlocks;
    u32 PagesPerBlock;
    u32 BlkBadMax;
    u32 MainWords;     // main-area bus words per page
    u32 SpareWords;    // spare-area bus words per page
    u32 AleStyle;      // address-cycle style
    u32 ReadTimeout;   // status polls allowed for a page read
    u32 ResetTimeout;  // status polls allowed after a reset
    u32 PinWE;         // PIN_NAME_E codes
    u32 PinOE;
    u32 PinALE;
    u32 PinCLE;
    u32 PinCE;
    u32 PinSE;                       // 0 = none
    const char* BBSchemeOptionName;  // null = "Bad block handling type"
    u32 HostBlockBase;               // added to block numbers in the host's selection queries
    u8 Reserved1;
    u8 WaitStates;  // FPGA sequencer wait states
    u8 Reserved2[2];
};

// Host images (big-endian). Decode reads exactly what Encode writes.
void EncodeDevParms(const DEVPARMS& parms, u8* out /* kDevParmsImageBytes */);
DEVPARMS DecodeDevParms(const u8* image /* kDevParmsImageBytes */);
void EncodeDevPins(const DEVPINS* pins, std::size_t count, u8* out /* count x 8 */);
void EncodeDevSectors(const DEVSECTORS* sects, std::size_t count, u8* out /* count x 8 */);
