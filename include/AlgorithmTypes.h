// Integer widths, result and error codes and the shared enumerations of the
// algorithm framework. The target's ulong/uint/u32 are 32 bits wide everywhere.
#pragma once

#include <cstdint>

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using s32 = std::int32_t;

class AlgorithmTypes {
public:
    enum ALGO_TYPE_E : u32 {
        ALGO_TYPE_KVALGORITHM = 1,
        ALGO_TYPE_FLASHALG = 2,
        ALGO_TYPE_3 = 3,
        ALGO_TYPE_4 = 4,
        ALGO_TYPE_STDNAND = 5,
        ALGO_TYPE_6 = 6,
        ALGO_TYPE_8 = 8,
        ALGO_TYPE_9 = 9,
    };
    // Bit 31 of the stored type word marks an object placed in LM_Phapi's pool.
    static constexpr u32 ALGO_TYPE_POOL_FLAG = 0x80000000u;

    enum PROG_API_TYPE_E : u32 {
        PROG_API_PLAIN = 1,
        PROG_API_FLASH = 2,
    };

    enum DEV_OP_E : u32 {
        DEV_OP_IDCHECK = 0,
        DEV_OP_BLANKCHECK = 1,
        DEV_OP_ERASE = 2,
        DEV_OP_PROGRAM = 3,
        DEV_OP_VERIFY = 5,
        DEV_OP_READ = 6,
        DEV_OP_BBSCAN = 7,
        DEV_OP_NONE = 23,
    };

    // Oscillator frequency code, written into bits 16-23 of the frequency register.
    enum OSC_FREQ_E : u32 {};

    enum ALG_SUPPORT_QUERY_E : u32 {
        ALG_SUPPORT_IMAGE_PAGING = 0,
        ALG_SUPPORT_SUPER_BOOST = 2,
    };
};

// Result of every operation the host calls.
enum ALG_RESULT_E : u32 {
    ALG_OK = 0,
    ALG_ABORTED = 1,
    ALG_FAIL = 2,
    ALG_BLANK_FAIL = 3,
    ALG_PROG_FAIL = 6,
    ALG_ERASE_FAIL = 10,
    ALG_VERIFY_FAIL = 11,
    ALG_READ_FAIL = 12,
};

// Codes handed to the host's error report.
enum : u32 {
    ERR_BUF_POOL = 31,
    ERR_ASSERT = 32,
    ERR_NOT_SUPPORTED = 33,
    ERR_BOARD_TYPE = 37,
    ERR_PARAM_RANGE = 39,
    ERR_ADDR_RANGE = 40,
    ERR_IMAGE_SIZE = 41,
    ERR_WORKSPACE = 545,
    ERR_CONFIG = 552,
    ERR_RUNTIME = 553,
    ERR_SB_SEEK = 689,
};

constexpr unsigned MAX_SOCKET_NUM = 4;
