// The programmer platform layer: controller-board detection, FPGA access timing,
// socket masks and gang/single-socket mode, per-socket fail status, error forwarding
// to the host, event-log posting, and the aligned object pool that holds the large
// objects (algorithm, engine driver, schemes). One global instance, theLM_Phapi.
#pragma once

#include <cstddef>

#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"

class BadBlockMgr;
class KVAlgorithm;

class LM_Phapi : public AlgorithmTypes {
  public:
    // Size of the pool buffer and the most blocks outstanding at a time.
    static constexpr u32 kPoolBytes = 14336;
    static constexpr u32 kPoolMaxBlocks = 14;
    // Blocks start and end at multiples of this. The target's 32-bit objects need 4;
    // objects holding 64-bit pointers or integers need 8.
    static constexpr u32 kPoolAlign = alignof(u64) > alignof(void*) ? alignof(u64) : alignof(void*);
    static constexpr u32 kMaxInitCallbacks = 10;

    // Wait state 8, every other field zero; constant-initialised, so it exists
    // before any other static initialiser runs.
    constexpr LM_Phapi() = default;

    // Reads register addresses and the debug option from the registered host, detects
    // the board, clears the fail status and runs the init callbacks. May run again.
    void Initialize();
    static void LMRegisterAPI(FlashProgAPI* api);

    void SetFPGAAccessWS(int ws);
    u16 ActiveDUTMaskGet();
    u16 ActiveSocketMaskGet();
    bool ActiveReadDUTGet(u16* dut);
    bool ActiveReadSocketGet(u16* socket);
    void SetGangSktMode(u16 mask);
    void SetSingleSktMode(u16 n);
    void SetGNGWSBit(bool on);
    void EnableHWByteSwap(bool on);
    void SetNandLegacyMode(bool on);
    void ScopePinSet(bool on);
    void EnableAddressShift(bool on);
    void Set32BitAddressShift(int mode);
    void OSC_Control_A31(bool on, OSC_FREQ_E freq);
    u16 FPGAVerGet();
    u32 SingleSktBaseAddrGet() const { return m_SingleSktBaseAddr; }
    u32 GangSktBaseAddrGet() const { return m_GangSktBaseAddr; }

    void SocketFailStatusSet(DEV_OP_E op, u8 socketMask, u64 detail);
    void SocketFailStatusGet(int socket, DEV_OP_E& op, u64& detail);
    void SocketFailStatusClear();

    static void InitCallbackSet(void (*fn)());
    // Error report through the registered host (which does not return); without a
    // host, a debug line, and the caller goes on.
    static void ExceptionThrow(u32 code, u16 line, const char* file, const char* text);
    static u32 ClockMS();

    // Aligned object pool: a stack of blocks in a static buffer.
    static void* AlignedBufGet(u32 size);
    static void AlignedBufFree(void* p);
    static u32 PoolBlocksOutstanding();

    // A fresh load of the module starts with no host registered and the platform
    // layer uninitialised (the loader's job on the target; the simulated programmer
    // calls it when it loads the module). The pool, the init callbacks and the
    // allocation tracker are left as they are.
    static void ResetForLoad();

    // Allocation tracker (a debugging aid).
    static void AddMallocInfo(void* p, int line, const char* file);
    static void RemoveMallocInfo(void* p);
    static void DumpMallocInfo();

    static FlashProgAPI* m_flashapi_p;
    static bool m_initialized;
    static BadBlockMgr* m_BBMgr_p;
    static KVAlgorithm* m_KVAlg_p;

    // Fields of the instance, in order.
    int m_DefaultWS = 8;
    int m_BoardType = 0;
    u32 m_RegA = 0;
    u32 m_RegB = 0;
    u32 m_OscCtrl = 0;
    u32 m_FreqReg = 0;
    u32 m_NandModeReg = 0;
    u32 m_FpgaVersionReg = 0;
    u32 m_ScopeReg = 0;
    u32 m_SingleSktBaseAddr = 0;
    u32 m_GangSktBaseAddr = 0;
    u32 m_CompareDataAddr = 0;
    u32 m_CompareMaskAddr = 0;
    bool m_DebugToEventLog = false;
    struct SocketFailStatus {
        DEV_OP_E op;
        u64 detail;
    } m_SocketFail[MAX_SOCKET_NUM] = {};

  private:
    void DetectBoard();
};

extern LM_Phapi theLM_Phapi;

// Free functions; each initialises theLM_Phapi first when needed.
[[noreturn]] void ExcErrorMsg(u32 code, u16 line, const char* file, const char* text);
u16 ActiveDUTMaskGet();
u16 ActiveSocketMaskGet();
void ScopePinSet(bool on);
int SysEvtChk();
u32 SingleSktBaseAddrGet();
u32 GangSktBaseAddrGet();
void Post2EvtLog(const char* text);
int gx_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
