// Records of the NAND algorithm besides the host-format device records: the obsolete
// construction record, the die table and the OTP description.
#pragma once

#include "AlgorithmTypes.h"

// Construction record of the obsolete constructor form (no control pins).
struct StdNandParams {
    u32 DevBlocks;
    u32 DataBlocks;
    u32 PagesPerBlock;
    u32 BlkBadMax;
    u32 MainWords;
    u32 SpareWords;
    u32 AleStyle;
    u32 ReadTimeout;
    u32 ResetTimeout;
};

// One die of a multi-die device: its device code (the second ID byte it answers),
// its chip-enable pin and its inclusive range of device blocks.
struct NandDieInfo {
    u32 DevCode;
    u32 PinCE;
    u32 FirstBlock;
    u32 LastBlock;
    u32 Unused[4];
};

// One OTP sector: the first word names the sector (an index into DEVSECTORS).
struct NAND_OTP_SECTOR {
    u32 Sector;
    u32 Unused[3];
};

// The device's one-time-programmable area. Null for devices without one.
struct NAND_OTP_Info {
    u32 NumSectors;
    u8 EntryCmdCount;  // command bytes that enter OTP mode
    u8 EntryCmds[7];
    u8 Flags;  // bit 0: one further command byte follows the entry
    u8 ExtraCmd;
    const NAND_OTP_SECTOR* Sectors;
};
