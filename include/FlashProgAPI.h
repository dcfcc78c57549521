// The host interface object. The host owns it and hands it to the module in the
// handshake; every host call of the module goes through these operations, declared
// in the host's table order. The framework knows the object as ProgAPI, everything
// else as FlashProgAPI: one object.
#pragma once

#include "AlgorithmTypes.h"

class ProgAPI {
  public:
    virtual ~ProgAPI() = default;

    // Supplies: apply = 1 switches the pending settings.
    virtual void Supply1Set(u16 value, u32 apply) = 0;
    virtual void Supply2Set(u16 value, u32 apply) = 0;
    virtual void Supply3Set(u16 value, u32 apply) = 0;
    // The pin is at the level on return.
    virtual void PinStateSet(u32 pin, u32 level, u32 arg3, u32 arg4) = 0;
    // Non-zero: the user asked the job to stop.
    virtual int SysEvtChk() = 0;
    // mode 1 level, 4 strobe.
    virtual void PinConfigure(u32 pin, u32 mode, u32 idleLevel) = 0;
    // Elapsed on return.
    virtual void DelayUs(u32 time) = 0;
    virtual void DelayMs(u32 time) = 0;
    virtual u32 BaseAddrA() = 0;
    // 16-bit port: writes reach all active sockets, reads give one compare bit per socket.
    virtual u32 GangSktBaseAddr() = 0;
    // 16-bit registers of the hardware compare: expected value, bits left out.
    virtual u32 CompareDataAddr() = 0;
    virtual u32 CompareMaskAddr() = 0;
};

class FlashProgAPI : public ProgAPI {
  public:
    // id 18: image size in decimal.
    virtual const char* InfoStringGet(u32 id) = 0;
    // id 8 non-zero: 16-bit words byte-swapped.
    virtual int HwFlagGet(u32 id) = 0;
    // 16-bit data port of the selected socket.
    virtual u32 SingleSktBaseAddr() = 0;
    virtual void CtrlPinsSet(u32 count, u32 pinWE, u32 pinOE, u32 pinALE, u32 pinCLE) = 0;
    // Returns false when no socket is left in the job.
    virtual bool SocketFailSet(AlgorithmTypes::DEV_OP_E op, u32 socketMask, u32 address,
                               u32 expected) = 0;
    // kind 0 erase, 1 every other operation; false = skip the block.
    virtual bool BlockEnableGet(u32 kind, u32 block) = 0;
    virtual void BlockEnableSet(u32 kind, u32 block, bool enable) = 0;
    virtual void HwModeSet(u32 mode) = 0;
    virtual void* HostMalloc(u32 bytes) = 0;
    virtual void HostFree(void* memory) = 0;
    // false (option unknown) leaves *value untouched.
    virtual bool SFValueGet(const char* name, u32* value) = 0;
    virtual bool SFStringGet(const char* name, const char** text) = 0;
    virtual void EventLogPost(const char* line) = 0;
    virtual bool IsPinSupported(u32 pin) = 0;
    // Never returns: the code after a report relies on it.
    [[noreturn]] virtual void HostErrorReport(u32 code, u32 line, const char* file,
                                              const char* text) = 0;
    // state 4 suspends, 1 resumes; affects the next bus operations.
    virtual void SocketStateSet(u32 state, u32 socket) = 0;
    virtual int* CurOperationGet() = 0;
    // 1 = the socket is in the job.
    virtual int IsSocketActive(u32 socket) = 0;
    // Returns the bytes of the host's scratch area and its address in *area.
    virtual u32 WorkSpaceGet(void** area) = 0;
    // Copies image bytes from the image offset into buffer; returns the bytes copied.
    virtual u32 ImageBufGet(u64 imageOffset, void* buffer, u32 bytes) = 0;
    // 1 command phase, 2 data phase.
    virtual void ReadPhaseSet(u32 phase) = 0;
    // Register address of the given id.
    virtual u32 HwAddrGet(u32 id) = 0;
    // 0 scan starts, 1 scan ends.
    virtual void BBScanModeSet(u32 mode) = 0;
    // 1 powered, 0 going down.
    virtual void PowerPhaseSet(u32 phase) = 0;
    // Block-selection changes take effect; the host's answer (true = accepted).
    virtual bool BlockEnableCommit() = 0;
    // 1 = program job.
    virtual int JobTypeGet() = 0;
    // cmd 1 query (state 1 = ready), 3 seek, 2 advance.
    virtual bool MassStorageSeek(u32 cmd, u64* state, u64* position, u64* extra) = 0;
};
