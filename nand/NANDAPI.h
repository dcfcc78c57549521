// NANDHardwareAPI: the driver of the programmer's FPGA NAND engine. It finds the
// engine's registers through the host, identifies the engine kind from the version
// register, sets up the control pins and offers:
//   - processor-driven bus cycles: command, address (one byte per socket), data to all
//     sockets, hardware compare with one fail bit per socket, optional bit counting;
//   - on the accelerated engines (0xF110, 0xF111, 0xF116, 0xF112) the sequencer, which
//     moves a whole page between its page RAM and all sockets at once, with one result
//     bit per socket, bit-error records (0xF116) and, on the Super-Boost engine 0xF112,
//     the mass-storage stream into its page-RAM ring.
//
// Every register is reached through platform/hw by bus address. Socket numbering is
// the engine's own: bit s of every mask and index s of every array is socket s (0..3).
// Failures go to the host's error report and do not return.
#pragma once

#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"

// Parameters of the sequencer, filled by the NAND algorithm (six u32 in this order).
struct NAND_API_PARMS {
    u32 PageSize = 0;         // page size in bus words (main + spare)
    u32 NumAddrBytes = 0;     // address cycles of a page read/program command
    u32 DataWidth = 0;        // 8 or 16
    u32 WaitStates = 0;       // sequencer wait states (0..7)
    u32 TwoByteReadCmd = 0;   // non-zero: 0x00 ... 0x30 read (large-page devices)
    u32 uSdelayBusyPoll = 0;  // microseconds before the first busy poll
};

class NANDHardwareAPI {
  public:
    // Size of the Super-Boost page-RAM ring and of its read window.
    static constexpr u32 SB_PAGE_RAM_SIZE = 0x4800;
    // Rows of the per-sector bit-error counts of GetBitErrStatus.
    static constexpr u32 kMaxBitErrSectors = 16;

    // The object lives in LM_Phapi's aligned pool. DeleteObj destroys it (which restores
    // the hardware defaults) and returns its pool block; null is ignored.
    static NANDHardwareAPI* CreateObj();
    static void DeleteObj(NANDHardwareAPI* api);

    NANDHardwareAPI();
    virtual ~NANDHardwareAPI();
    NANDHardwareAPI(const NANDHardwareAPI&) = delete;
    NANDHardwareAPI& operator=(const NANDHardwareAPI&) = delete;

    // Takes the host's ports and registers, identifies the engine (event-log line per
    // kind), sets default wait states, runs the register and page-RAM self-tests on the
    // accelerated engines and reads the bit-error options. Returns 1 for a null host
    // (no register touched), else 0; a wrong or obsolete engine stops with the error
    // report. May run again.
    int Initialize(FlashProgAPI* api, bool listedAdapter);

    bool SpeedUpInstalled() const { return m_bSpeedUp; }
    bool IsSBSupported() const { return m_SBRevision >= 2; }
    bool IsDUTSpecificCESupported() const { return m_bSpeedUp && m_FPGARevision > 4; }
    // Engine with bit-error records (0xF116): the summary holds 8 bits per socket
    // (byte s), else 4 (bits 4s..4s+3).
    bool IsExtBitErrCounters() const { return m_FPGA_BITERR_p != 0; }
    u8 ErrBitsAllowedPerSector() const { return m_ErrBitsAllowedPerSector; }
    u8 SectorStructureForErrBits() const { return m_SectorStructure; }
    u16 FPGAVersion() const { return m_FPGAVersion; }
    u8 FPGARevision() const { return m_FPGARevision; }
    u8 SBRevision() const { return m_SBRevision; }

    // ---- pins -------------------------------------------------------------------
    // Stores the pins, tells the host which pins strobe, sets the CLE/ALE masks and
    // the switch-mask values for this adapter, leaves CLE and ALE low.
    void InitPins(u32 pinCE, u32 pinWE, u32 pinOE, u32 pinALE, u32 pinCLE);
    void PinSet(u32 pin, u32 level);
    // Listed adapters only: drives the data pins to value (write) or samples them.
    void SetDataPins(u16 value, bool write);
    void ExtPinSet(u32 pin, u32 level, u8 value);
    void ExtPinEnable(bool on);

    // ---- processor-driven bus cycles ----------------------------------------------
    // One address cycle: socket s latches addr[s].
    void AddrWriteSet(const u16 addr[MAX_SOCKET_NUM]);
    void SetCLE(bool on);
    void SetALE(bool on);
    // CLE high, the byte on the gang port, CLE low: one command cycle on every active socket.
    void CommandWrite(u8 cmd);
    // One data cycle in which socket s receives values[s].
    void DataWriteSet(const u16 values[MAX_SOCKET_NUM]);
    // One read cycle comparing socket s against expected[s] under the compare mask;
    // bit s set where it differed. The read-back registers then hold what each socket
    // put on the bus.
    u16 DataCompareSet(const u16 expected[MAX_SOCKET_NUM]);
    // What socket s put on the bus in the last read cycle.
    u16 ReadBack(u32 socket) const;

    void DataWriteBuff8(const u8* buf, u32 bytes);
    void DataWriteBuff16(const u16* buf, u32 words);
    // Compare against all active sockets under the compare mask the caller set; bit s
    // set where socket s differed anywhere (0 for an empty buffer).
    u16 DataCompareBuff8(const u8* buf, u32 bytes);
    u16 DataCompareBuff16(const u16* buf, u32 words);
    // The same, counting differing bits per socket: bit s set where socket s has more
    // than `allowed`; out (may be null) gets, for such a socket, the index of the byte or
    // word at which it passed the allowance | its count << 24.
    u16 DataCompareBuff8(const u8* buf, u32 bytes, int allowed, u32 out[MAX_SOCKET_NUM]);
    u16 DataCompareBuff16(const u16* buf, u32 words, int allowed, u32 out[MAX_SOCKET_NUM]);

    void SetFPGADefaults();
    void RestoreHWDefaults();

    // ---- accelerated sequencer -------------------------------------------------------
    void SM_InitNandParameters(const NAND_API_PARMS* parms);
    void SM_Clear();
    void SM_SetInterleavedVerify(bool on);
    // addr[c] holds the four sockets' bytes of address cycle c (socket s in bits 8s..8s+7).
    void SM_SetNandAddr(const u32 addr[5], bool second);
    void CopyData2BRAM(const u8* src, bool second, u32 bytes);
    void SB_CopyBRAMBuffer(u8* dst, u32 bytes, u32 offset, bool setLengths);
    // Start a page program / compare from the page RAM (bank `spare`) on all active
    // sockets; the result comes from SM_ProgData_GetResult / SM_VerData_GetResult.
    void SM_DataWriteBuff8(u32 count, bool spare);
    void SM_DataCompareBuff8(u32 count, bool spare, bool blank);
    void SB_StartOp(AlgorithmTypes::DEV_OP_E op, u32 count, u32 offset, bool blank, bool setLengths,
                    bool spare);
    // Per-socket failure bits, 0 = all passed; a DUT time-out gives its mask in both
    // nibbles, a sequencer time-out 0xFF.
    u8 SM_ProgData_GetResult();
    u8 SM_VerData_GetResult();
    void SM_SetSwitchMask(int mux, int input);
    void SM_ResetSwitchMask();
    void SB_SetBRAM_Mux(int mux);
    void SB_DataInputSel(int input);
    // Per-sector counts (out[sector][socket], added to) for a page of mainBytes main
    // bytes; returns the bit-error summary register.
    u32 GetBitErrStatus(u8 out[][MAX_SOCKET_NUM], u16 mainBytes);

    // ---- mass-storage stream (Super-Boost) ------------------------------------------
    void SD_MassStorageWaitDone();
    void SD_MassStorageLoad(bool half);
    void SD_MassStorageLoad(int pages);
    void SD_MassStorageSetNumPages(int pages);
    void SB_MassStorageSetBRAMAddr(u32 addr);
    void SB_MassStorageSetAddrWrapMode(bool on);
    int SB_MassStorageGetCurrentBRAMBuffer();
    void SB_Reset();

  private:
    void TakeHostRegisters();
    void SetEngineAddresses(u32 bramOffset, u32 bram3Offset);
    void IdentifyEngine();
    void IdentifyAccelerated();
    void IdentifySuperBoost();
    void ReadErrorBitOptions();
    void FPGARegisterTest();
    void FPGATest_BRAM();
    u32 BramSequenceTest();
    u32 BramPatternTest(u32* pattern, u32 words);
    void InitPinsListed(u32 pinWE, u32 pinOE, u32 pinALE, u32 pinCLE);
    void InitPinsUnlisted(u32 pinWE, u32 pinOE, u32 pinALE, u32 pinCLE);
    void InitOEPin(u32 pinOE);
    void InitWEPin(u32 pinWE);
    u32 LatchMaskAccelerated(u32 pin, bool ale);
    u32 LatchMaskStandard(u32 pin, bool ale);
    void ControlSet(u32 bits, bool on);
    bool HasSecondBram() const { return m_FPGARevision > 3 || m_FPGAVersion == 0xF112; }
    void SetCountReg(u32 count, bool spare);
    void SetLengths(u32 bytes);
    u32 WaitSequencerIdle(u32 limit);
    u8 SequencerFailure(u32 status, const char* who);
    void SM_WaitTimerTick();
    void MassStorageSetBits(u32 clear, u32 set);
    [[noreturn]] void Fail(u32 code, u32 line, const char* text);

    // Host ports.
    u32 m_SingleSktBaseAddr = 0;
    u32 m_GangSktBaseAddr = 0;
    u32 m_CompareDataAddr = 0;
    // Host registers by id.
    u32 m_NandCtrlReg = 0;                   // id 4, u32
    u32 m_SktAddrReg[MAX_SOCKET_NUM] = {};   // ids 0-3, u16
    u32 m_ReadBackReg[MAX_SOCKET_NUM] = {};  // ids 13-16, u16
    u32 m_AddrSourceReg = 0;                 // id 7, u16
    u32 m_NandModeReg = 0;                   // id 26, u16
    u32 m_Reg21 = 0;                         // id 21, u16 access (bits 0-15)
    u32 m_OscCtrlReg = 0;                    // id 8, u32
    u32 m_Reg9 = 0;                          // id 9, u16 (8 bits implemented)
    u32 m_RegB = 0;                          // id 5, u16
    // Engine registers (E-relative, see the .cpp) and RAMs.
    u32 m_E = 0;
    u32 m_SM_CTRL_REG = 0;
    u32 m_SM_PARAM_REG = 0;
    u32 m_SM_COUNT_REG = 0;
    u32 m_SM_COMP_Q_REG = 0;
    u32 m_SM_SWITCH_MASK_REG[3] = {};
    u32 m_SM_PIN_MODE_REG = 0;
    u32 m_SM_BITERR_SUM_REG = 0;
    u32 m_SM_EXT_PIN_REG = 0;
    u32 m_SM_BUSYWAIT_REG = 0;
    u32 m_SM_START_ADDR_REG = 0;
    u32 m_MS_BRAM_ADDR_REG = 0;
    u32 m_FPGA_BRAM_p = 0;
    u32 m_FPGA_ADDR_RAM_p = 0;
    u32 m_FPGA_BRAM3_p = 0;
    u32 m_FPGA_BITERR_p = 0;  // 0: no record table
    // Engine identity and options.
    u16 m_FPGAVersion = 12;
    u8 m_FPGARevision = 0;
    u8 m_SBRevision = 0;
    u8 m_DataWidth = 8;
    bool m_bListedAdapter = false;
    bool m_bSpeedUp = false;
    u8 m_ErrBitsAllowedPerSector = 0;
    u8 m_SectorStructure = 0;
    // Pins and switch masks.
    u32 m_AleMask = 0;
    u32 m_CleMask = 0;
    u32 m_pinCE = 0, m_pinWE = 0, m_pinOE = 0, m_pinALE = 0, m_pinCLE = 0;
    u32 m_SwitchMaskData = 0;    // switch-mask 1: data bits the sequencer drives
    u32 m_SwitchMaskStrobe = 0;  // switch-mask 2: strobe pins
    u32 m_SwitchMaskStatic = 0;  // switch-mask 3: static-pin flags
    // Kept by SM_InitNandParameters.
    u32 m_SpareOffset = 0;
    u32 m_SpareCountField = 0;

    FlashProgAPI* m_pProgAPI = nullptr;
};
