// The host's window onto the user's image for one program, verify or read call.
// The host fills it; the NAND algorithm hands it unchanged to the scheme's page-data
// operations, which find the bytes of one page in it. The system only reads it (and
// builds one itself for Super-Boost streaming).
//
// The image is laid out page by page with the spare area: image page n (block x pages
// per block + page) starts at image offset n x (main + spare bytes).
#pragma once

#include "AlgorithmTypes.h"

struct ImagePageInfo {
    // Source kind of an image that comes through the mass-storage stream (the only
    // kind that allows Super-Boost).
    static constexpr u32 SOURCE_MASS_STORAGE = 4;
    // Source kind of the one-page window the algorithm builds for a scheme that hands
    // out per-socket data under Super-Boost: its buffer holds no image bytes; the
    // scheme writes the page into it (from the host's image) before deriving its data.
    static constexpr u32 SOURCE_PSEUDO_PAGE = 1;
    // StreamPos value meaning "no stream position: use the image offset".
    static constexpr u64 STREAM_POS_USE_OFFSET = ~u64{0};

    u8* pData = nullptr;                    // first image byte held in host memory
    u8* pDataLast = nullptr;                // last valid byte of the window (inclusive)
    u32 ImageOffsetLo = 0;                  // image offset of pData, low 32 bits
    u32 FirstBlock = 0;                     // first logical block of the window
    u32 NumBlocks = 0;                      // logical blocks in the window
    u32 HostFields[2] = {};                 // the host's own bookkeeping; never read by the module
    u32 ImageOffsetHi = 0;                  // image offset of pData, high 32 bits
    u32 SourceKind = 0;                     // SOURCE_MASS_STORAGE or one of the host's other kinds
    u32 HostReserved = 0;                   // never read by the module
    u64 StreamPos = STREAM_POS_USE_OFFSET;  // mass-storage stream position

    // The full 64-bit image offset of pData.
    u64 ImageOffset() const { return (u64{ImageOffsetHi} << 32) | ImageOffsetLo; }
};
