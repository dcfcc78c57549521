// StdNand: the NAND device algorithm. One object drives a gang of up to four
// sockets through the FPGA NAND engine (NANDHardwareAPI) and lays the image out
// through one bad-block scheme (BadBlockMgr). The host holds two views of it: the
// algorithm view (FlashAlg) and the image-paging view (AlgImagePaging).
//
// Files: stdnand.cpp (construction, options, initialisation, destruction),
// stdnand_prim.cpp (command primitives, sockets and dies), stdnand_power.cpp
// (power-up, ID check, power-down), stdnand_scan.cpp (bad-block scan),
// stdnand_badblockmark.cpp (marking and fill of bad blocks); the data roads:
// stdnand_erase.cpp (erase, blank check), stdnand_program.cpp (program),
// stdnand_verify.cpp (verify, read), with their shared pieces in stdnand_roads.h.
#pragma once

#include <cstdarg>

#include "AlgorithmTypes.h"
#include "DeviceRecords.h"
#include "FlashAlg64.h"
#include "ImagePageInfo.h"
#include "bbm/BadBlockMgr.h"
#include "framework/LM_Phapi.h"
#include "nand/HostBuffer.h"
#include "nand/NandRecords.h"

class NANDHardwareAPI;
struct NAND_API_PARMS;

class StdNand : public FlashAlg64 {
  public:
    // ---- construction -------------------------------------------------------
    // Obsolete form (no pins): reports 552 and leaves an object that cannot run.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* params);
    // The device file's form: one die, built at initialisation; no OTP area.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
            u32 dieAvailStart, u32 dieDataStart, u32 dieAvailEnd, u32 dieDataEnd, u32 wholeAvailMax,
            bool use8BitMarks);
    // With an OTP record and a die table (either may be null).
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
            NAND_OTP_Info* otp, NandDieInfo* dies, u32 dieAvailStart, u32 dieDataStart,
            u32 dieAvailEnd, u32 dieDataEnd, u32 wholeAvailMax, bool use8BitMarks);
    // With 64-bit sector groups and parameters and an explicit algorithm type.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
            NAND_OTP_Info* otp, NandDieInfo* dies, u32 dieAvailStart, u32 dieDataStart,
            u32 dieAvailEnd, u32 dieDataEnd, u32 wholeAvailMax, bool use8BitMarks,
            DEVSECTORGROUPS* groups, DEVPARMS_64* parms64, ALGO_TYPE_E type);
    ~StdNand() override;

    // Each form takes its block from LM_Phapi's pool and constructs in place; null
    // when the pool gives nothing. A constructor that reports an error returns the
    // block before the report leaves.
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                              StdNandParams* params);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                              StdNandParamsPins* params, u32 dieAvailStart, u32 dieDataStart,
                              u32 dieAvailEnd, u32 dieDataEnd, u32 wholeAvailMax,
                              bool use8BitMarks);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                              StdNandParamsPins* params, NAND_OTP_Info* otp, NandDieInfo* dies,
                              u32 dieAvailStart, u32 dieDataStart, u32 dieAvailEnd, u32 dieDataEnd,
                              u32 wholeAvailMax, bool use8BitMarks);

    static void* operator new(std::size_t size, void* where) noexcept;
    // Runs only when a constructor leaves by an error report: gives the block back.
    static void operator delete(void* p, void* where) noexcept;
    static void operator delete(void* p) noexcept;

    // ---- host-facing operations ---------------------------------------------
    void Initialize() override;
    u32 AlgoTypeGet() override;
    void PowerUp() override;
    void PowerDown() override;
    // The bad-block part of power-up on powered devices: a fresh scan handed to the
    // scheme as at power-up, then the device erased and reset. Errors as at power-up.
    void SetBadBlockMarks();
    bool IDCheck() override;
    bool IsSupported(ALG_SUPPORT_QUERY_E query, void** out) override;
    ALG_RESULT_E Protect() override;
    ALG_RESULT_E VerifySecProt() override;
    ALG_RESULT_E ReadSecProt() override;

    // ---- own operations (power-up) -----------------------------------------
    virtual void SetUpPrePowerUp();
    virtual void SetUpPostPowerUp();
    // ---- data roads: own slots 12-19 (stdnand_erase.cpp, stdnand_program.cpp,
    // stdnand_verify.cpp) -----------------------------------------------------------
    // Status of the road's last program command (0x70 compare): 0 or 6.
    virtual int ProgStatusCheck();
    // Status of the program command sent for (block, page), reported at that address:
    // 0, 6 (no socket left) or, with the sequencer's interleaved verify, 11.
    virtual int GetProgResult(u32 block, const u32* dieBlocks, u32 page);
    // 0 or 10.
    virtual int EraseBlock(u32 logicalBlock, const u32* dieBlocks, const u32* deviceBlocks);
    // 0, 2 (a command could not be sent), 6 or 11 (interleaved verify).
    virtual int ProgramBlock_Std(ImagePageInfo& window, u32 block, const u32* dieBlocks);
    virtual int ProgramBlock_SM(ImagePageInfo& window, u32 block, const u32* dieBlocks);
    // 0, 2 (a read could not be started) or 11.
    virtual int VerifyBlock_Std(ImagePageInfo& window, u32 block, const u32* dieBlocks);
    virtual int VerifyBlock_SM(ImagePageInfo& window, u32 block, const u32* dieBlocks);
    // 0, 1, 6 or 11.
    virtual int PreProgVeriBlocks();
    // ---- end of the data roads' slots ------------------------------------------------
    virtual void PreProgVeriBlocksFlagRestore();

    // ---- command primitives, sockets and dies -------------------------------
    // Logical block -> device block (physical) and block within its die per socket.
    // A null physical gives the identity (loops over device blocks). A socket whose
    // block lies on no die gets die index kNoDie and die block kNoBlock; a device
    // block other than kNoBlock at or above the block count also fails that socket
    // for the running operation. Returns 1, or 0 when that failure left no socket.
    virtual int BlockNumTranslate(u32 logical, u32* physical, u32* dieBlocks, u32* dieIndex);
    // 0 = stop (no socket left), non-zero = go on.
    virtual u8 MisCompare(DEV_OP_E op, u8 failMask, u32 addr, u16 expected);
    virtual u32 CheckDieExist(u32 die, const u32* dieIndex);
    // 1 = the die's sockets are selected, 0 = none of them is left.
    virtual int SwitchToDie(u32 die, const u32* dieIndex);
    virtual int GetBBMarkPages(int block);
    virtual int GetRealBBMarkPage(int block, int k);

    // One command with its address on every selected socket. 0 = sent, 1 = a wait
    // (or, for the logical form, the translation) found no socket left.
    int BlkAddSet(u8 cmd, bool waitAndRepeat, u32 logicalBlock, const u32* dieBlocks, u32 page,
                  u32 pollCount, bool rowOnly);
    int BlkAddSet(u8 cmd, bool waitAndRepeat, u32 logicalBlock, u32 page, u32 pollCount,
                  bool rowOnly);
    // 0 = ready (or failures reported and others remain, or not reported);
    // 1 = not ready and the host left no socket.
    int BusyWait(int pollCount, DEV_OP_E op, u32 addr, bool report);
    bool ResetDie();     // true = failed
    bool ResetDevice();  // true = failed
    bool SetDutsState(u32 socketMask);
    void DisableAllDutsExcept(int socket, bool* suspended);
    void EnableDutsExcept(int socket, const bool* suspended);
    bool IsBlockBad(u32 deviceBlock, u32 socket);
    static u32 DeviceAddrCompute(u32 block, u32 page) { return block << 12 | page; }
    u8 QueryExpOnChipECCState(int logicalBlock);
    static int GetNum512bPages(int bytes) { return bytes <= 0 ? 0 : (bytes + 511) / 512; }
    static u32 GetSocketEnumFromWord(u32 socketNumber);

    // One page programmed on one socket alone (fills of bad blocks): 0, 1 (stop
    // requested) or 2 (the command could not be sent). Program status not reported.
    int PageProgramDut(int socket, u32 block, const u32* dieBlocks, int page, const u8* data,
                       u32 words);
    void PageProgramGang(const u8* data, u32 words);

    // ---- bad-block marking and fill (stdnand_badblockmark.cpp) ------------------
    // The first program call after a power-up writes into bad blocks before any image
    // data, one socket at a time with the others suspended. WriteNewBadBlocks: the
    // scheme's mark page into each block it declared newly bad (GetBlocksToMarkBad
    // answered 0), on that socket only and only where the scan had not found it bad.
    // FillAndMarkBadBlocks: the zero fill of pages 0 and 1 of every bad block (option
    // "Fill bad block with zero" or the scheme asks; erased first on the bad socket
    // alone when the scheme asks), then the marking of scheme 88.
    void WriteNewBadBlocks();
    void FillAndMarkBadBlocks();
    void FillBadBlock();
    void MarkBadBlock();
    // Error 41 when the window holds data (any byte but 0xFF) for a logical block at or
    // beyond the scheme's NumBlocksProgGet: the program road would leave it out.
    void CheckImageBeyondProgBlocks(const ImagePageInfo& window);

    // ---- power-up and ID check ----------------------------------------------
    void InitAPIParams(NAND_API_PARMS* parms);
    int IDCheckLoop(int count);

    // ---- bad-block scan -----------------------------------------------------
    // 0 = scanned; 1 = a reset or read failed, or no socket is left.
    int BadBlockMemUpdate(u8* info);
    u16 SpecialBBmarkCompare(const u16* codes);
    void AddNewBadBlocksToTable(u8* info);

    // Compare mask of a mark code (bits set are not compared): 1/2 the whole word,
    // 3/4 its low byte, 5/6 its high byte.
    static u16 MarkCodeMask(u16 code) { return code <= 2 ? 0x0000 : code <= 4 ? 0xFF00 : 0x00FF; }
    // Evaluates a mark-code list over the spare words from where the list starts. Each
    // entry stands for the next word: word(code) returns the sockets whose word counts
    // as marked for codes 1-6 and passes over the word for any other code; 15 ends the
    // list, and at most `positions` entries are looked at. Odd codes narrow the set
    // (AND, and an empty set ends the list), even codes widen it (OR).
    template <class WordFn>
    static u16 EvalMarkCodes(const u16* codes, u32 positions, WordFn word) {
        auto examined = [](u16 c) { return c >= 1 && c <= 6; };
        u32 i = 0;
        for (; i < positions && codes[i] != kMarkListEnd && !examined(codes[i]); ++i)
            word(codes[i]);
        if (i >= positions || codes[i] == kMarkListEnd) return 0;
        u16 set = word(codes[i]);
        if ((codes[i] & 1u) && set == 0) return 0;
        for (++i; i < positions && codes[i] != kMarkListEnd; ++i) {
            const u16 c = codes[i];
            const u16 m = word(c);
            if (!examined(c)) continue;
            set = (c & 1u) ? static_cast<u16>(set & m) : static_cast<u16>(set | m);
            if ((c & 1u) && set == 0) break;
        }
        return set;
    }

    // ---- OTP area (stdnand_otp.cpp) -------------------------------------------
    // Passes over the OTP sectors of the OTP record that end blank check, program,
    // verify and read; without a record they do nothing. 0, 1 (stopped) or the
    // operation's failure code (3 or, for a failed reset, 12; 6; 11; 12).
    virtual ALG_RESULT_E BlankCheckOTP();
    virtual ALG_RESULT_E ProgramOTP(ImagePageInfo& window);
    virtual ALG_RESULT_E VerifyOTP(ImagePageInfo& window);
    virtual ALG_RESULT_E ReadOTP(ImagePageInfo& window);
    enum class OtpOp : u8 { BlankCheck, Program, Verify, Read };

    // ---- Super-Boost streaming (stdnand_sb.cpp) -------------------------------
    // Program (op 3) or verify (op 5; 1 blank-compares) the window from the host's
    // mass-storage stream: 0, 1 (stopped), 2 (a read could not be started), 6
    // (program failure or a failed reset) or 11.
    ALG_RESULT_E PV_SB(ImagePageInfo& window, DEV_OP_E op);
    // Brings the host's stream to `position` and the engine's ring to the start of a
    // run; always 1 (errors go to the host's report).
    int SB_Seek(u64 position, int& bramAddr, u64& fill, u64& level, u32& total);
    // The one-page window of (block, page) handed to a scheme with per-socket data;
    // its buffer comes from the host. Destroy checks the scheme wrote the page and
    // returns the buffer.
    int CreatePseudoImagePageInfo(ImagePageInfo& pseudo, int block, int page);
    void DestroyPseudoImagePageInfo(ImagePageInfo& pseudo);
    void GetDutsValue(u16 values[MAX_SOCKET_NUM]);
    // The window goes through Super-Boost: accelerated engine, processor path not
    // forced, Super-Boost supported and on, and the image from the stream.
    bool SuperBoostFor(const ImagePageInfo& window);

    // ---- constants ----------------------------------------------------------
    static constexpr u32 kNoBlock = 0xFFFFFFFFu;  // scheme's "no block on this socket"
    static constexpr u32 kNoDie = 0xFFFFFFFFu;
    static constexpr u32 kMaxExtraIDs = 10;
    static constexpr u32 kDefaultMarkListLen = 33;
    static constexpr u16 kMarkListEnd = 15;
    static constexpr u8 CMD_READ = 0x00, CMD_READ_START = 0x30, CMD_READ_SMALL_SPARE = 0x50,
                        CMD_READ_ID = 0x90, CMD_STATUS = 0x70, CMD_RESET = 0xFF, CMD_PROGRAM = 0x80,
                        CMD_PROGRAM_START = 0x10, CMD_ERASE = 0x60, CMD_ERASE_START = 0xD0;

    // ---- members (order of the object) --------------------------------------
    BadBlockMgr* m_bb_mgr_p = nullptr;
    NANDHardwareAPI* m_nand_api_p = nullptr;
    u32 m_AleStyle = 0;
    u32 m_DevBlocks = 0;
    u32 m_DataBlocks = 0;
    u32 m_BlkBadMax = 0;
    u64 m_DieAvailStart = 0, m_DieDataStart = 0, m_WholeAvailMax = 0, m_DieAvailEnd = 0,
        m_DieDataEnd = 0, m_HostBlockBase = 0;
    u32 m_PagesPerBlock = 0;
    u32 m_MainWords = 0;
    u32 m_SpareWords = 0;
    u32 m_WordsPerPage = 0;
    u32 m_PageBytes = 0;
    u32 m_read_timeout = 0;
    u32 m_ResetTimeout = 0;
    u32 m_WaitStates = 0;
    u32 m_ErrBitsPerPage = 0;
    u32 m_ErrBitsPerPageOption = 0;
    u32 m_BlockErrBitsLeft[MAX_SOCKET_NUM] = {};
    u32 m_pinCE = 0, m_pinWE = 0, m_pinOE = 0, m_pinALE = 0, m_pinCLE = 0, m_pinSE = 0;
    const char* m_BBSchemeOptionName = nullptr;
    u16 m_DefaultBBMarkMask = 0;
    u16 m_ReadyBitMask = 0x40;
    u8 m_DataWidth = 8;
    u32 m_BadBlkmarkOffset = 0;
    u16 m_BBMarkCompMask = 0;
    u8 m_VerifyStep = 1;
    bool m_bUse8BitBadBlockMarking = false;
    bool m_bListedAdapter = false;
    bool m_bCheckBBMarkInDataFile = true;
    bool m_bSchemeReady = false;
    bool m_bVerifyAfterProg = false;
    bool m_bEraseViaScheme = false;
    bool m_bForceStdMode = false;
    bool m_bForceOTPBlankCheck = false;
    u8* m_PrimaryBadBlockInfo_p = nullptr;
    u8* m_SecondaryBadBlockInfo_p = nullptr;
    u32 m_pHwRegs[MAX_SOCKET_NUM] = {};  // per-socket read-back data registers
    u8* m_pBlankPage = nullptr;          // page bytes of 0xFF; the scheme's mark page
    NandDieInfo* m_pDieInfo = nullptr;
    u32 m_BBSchemeID = 1;
    bool m_bFill00InitialBB = false;
    u8* m_pPageFreeStatus = nullptr;
    u16* m_pBlockLastFreeSpaceBgnPage = nullptr;
    bool m_bSkipFreePages = false;
    bool m_bSkipLastFreeSpace = false;
    u32 m_uSdelayBusyPoll = 0;
    u32 m_BBMarkStyle = BadBlockMgr::BBMARK_DEFAULT;
    u32 m_BBDetection = 0;
    u8* m_pPreProgFlags = nullptr;
    bool m_bHardwareECC = false;
    bool m_bNoSafetyIDCheck = false;
    u32 m_ExtraIDCount = 0;
    u16 m_ExtraIDs[kMaxExtraIDs] = {};

    // Members of the primitives and the device roads.
    NAND_OTP_Info* m_pOTPInfo = nullptr;
    u32 m_NumDies = 1;
    u32 m_CurPinCE = 0;          // chip enable of the selected die
    u32 m_SuspendedSktMask = 0;  // sockets this algorithm suspended through the host
    bool m_bResetBeforeProg = false;
    bool m_bResetBeforeRead = false;
    bool m_bSBDisabled = false;
    DEV_OP_E m_CurOp = DEV_OP_NONE;  // running host operation, for block-level failures
    u8 m_FirstCallFlags = 0;         // bit 0 first program due, bit 1 first verify due
    bool m_bReadHappened = false;
    u8 m_OnChipECCMask = 0;
    u64 m_SBStreamPos = ~u64{0};
    bool m_bHostSwapsBytes = false;
    // Blocks the scheme wants marked bad at this power-up (GetBlocksToMarkBad).
    int m_MarkBadCounts[MAX_SOCKET_NUM] = {};
    u32* m_MarkBadLists[MAX_SOCKET_NUM] = {};
    int m_MarkBadPages = 0;
    int m_MarkBadResult = 2;
    u8* m_pSavedBadBlockInfo = nullptr;  // info before the new bad blocks were added
    // Mark pages per block, from OptionFlags bits 4-6 (0 = not yet computed).
    int m_BBMarkPageCount = 0;
    // Mark-code list for 16-bit small-page devices, shaped by the mark options.
    u16 m_DefaultBBmark16[kDefaultMarkListLen] = {};
    NandDieInfo m_OwnDie = {};  // the single die built without a die table

    static const u16 default_BBmark_16bitsmallpage[kDefaultMarkListLen];

    // ==== data roads (stdnand_erase.cpp, stdnand_program.cpp, stdnand_verify.cpp) ====
    // Host-facing operations.
    ALG_RESULT_E Erase() override;
    ALG_RESULT_E BlankCheck() override;
    ALG_RESULT_E Program(ImagePageInfo& window) override;
    ALG_RESULT_E Verify(ImagePageInfo& window) override;
    ALG_RESULT_E Read(ImagePageInfo& window) override;
    using FlashAlg64::EraseBlock;

    int EraseFullDevice();
    int EraseUsingBBM();
    int BlankCheck_Std();
    int BlankCheck_SM();
    // 0xFF when every active socket gets data (or the shared buffer is given), 0 when
    // none does, else the active sockets whose pointer is set.
    u8 CheckDutlife(BadBlockMgr::DATA_MODE_E mode, u8* const* data);
    int Program_Std(ImagePageInfo& window);
    int Program_SM(ImagePageInfo& window);
    void PageProgramSet(u8* const* data, u32 words);
    int CheckBlockFreePages(ImagePageInfo& window, u32 block);
    int SkipPageAsFree(u32 block, u32 page);
    int CheckPageFree(const u8* data, u32 block, u32 page, u32 words);
    int Verify_Std(ImagePageInfo& window);
    int Verify_SM(ImagePageInfo& window);
    int PageVerifyGang(u32 block, u32 page, const u8* data, u32 words);
    int PageVerifySet(u32 block, u32 page, u8* const* data, u32 words);
    u16 ProcessVerifyBitFail(u32 block, u32 page, u16 failMask, const u32* counts);
    static constexpr u32 kAddrWords = 5;
    void GenerateDevAddr(const u32* dieBlocks, u32 page, u32* words);
    void CheckImageBadBlkmark(u32 block, u8* const* data, BadBlockMgr::DATA_MODE_E mode,
                              u32 page, const u16* codes, u32 words);

    // The program command whose status is still to be checked.
    struct ProgPending {
        bool valid = false;
        bool bySequencer = false;
        u32 block = 0;
        u32 page = 0;
    };
    ProgPending m_ProgPending;
    bool m_bImageMarksChecked = false;  // a processor-driven program checked the image
    u32 m_LastFreeAnalysedBlock = 0;
    bool m_bVerifyMainOnly = false;     // the block uses the device's on-chip ECC

  private:
    // One page as the scheme hands it out.
    struct PageData {
        u32 words = 0;
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SHARED;
        u8* data[MAX_SOCKET_NUM] = {};
        u8 sockets = 0;  // CheckDutlife
    };
    bool SequencerPresent() const;
    HostBuffer RoadBufferGet(u32 bytes, u8 fill);
    u16 BusWordAt(const u8* data, u32 word, u32 bytesPerWord) const;
    u16 StatusPassData() const;
    u16 StatusPassMask() const;
    u8 PollStatusPass(u32 polls, u32 spinRounds);
    void PageSocketsSelect(const PageData& page);
    void PageSocketsRestore(const PageData& page, u16 blockSockets);
    template <class PerDieFn>
    int ForEachSelectedBlock(u32 first, u32 end, u32 kind, u32 hostBase, bool stopFirst,
                             int failCode, PerDieFn&& perDie);
    // Reset, stop check, chip enable and a cleared sequencer before a sequencer road:
    // 0, 1 (stopped) or resetFail.
    int SequencerRoadStart(int resetFail);
    // Erase and blank check.
    int EraseDeviceBlock(u32 block);
    HostBuffer BlankCheckBufferGet();
    bool BlankCheckSockets(u8* buffer, u32 block, bool* partial);
    template <class CheckPageFn>
    int BlankCheckBlock(u8* buffer, u32 block, u32 pages, CheckPageFn&& checkPage);
    // Program.
    template <class ProgramFn>
    int ProgramWindow(ImagePageInfo& window, u32 hostBase, ProgramFn&& programBlock);
    bool ProgramPageGet(ImagePageInfo& window, u32 b, u32 p, PageData& page);
    void CheckImageMarksOfPage(u32 b, u32 p, const PageData& page);
    int PageProgramStart(u32 b, const u32* dieBlocks, u32 p, const PageData& page);
    int ProgPendingCheck(const u32* dieBlocks);
    int InterleavedVerifyResult(u32 block, u32 page, u8 result);
    bool PageFreeBit(u32 block, u32 page) const;
    int PreProgVeriBlock(u32 k, u64 imageSize, u8* buffer);
    int ImageMarkCodesMatch(const u8* page, u32 words, const u16* codes) const;
    bool ImageMarkDefaultClear(const u8* page, u32 words, u32* adjustedOffset) const;
    // Verify and read.
    u32 VerifyWindowEnd(const ImagePageInfo& window);
    template <class VerifyFn>
    int VerifyWindow(ImagePageInfo& window, u32 hostBase, VerifyFn&& verifyBlock);
    void SetBlockVerifyLimits(u32 block, bool withBudgets);
    u32 VerifyWordsOf(u32 block, u32 page);
    bool VerifyPageGet(ImagePageInfo& window, u32 b, u32 p, PageData& page);
    int VerifyPageFailed(u32 block, u32 page, u8 fail, const u32* counts,
                         bool perSocket = false);
    u16 CompareGang(const u8* data, u32 words, u32* counts);
    int SequencerVerifyResult(u32 block, u32 page);
    u16 ChargeBitErrors(u32 block, u32 page, u32 i, u32 n, bool uncounted, u16 mask);
    u16 ChargeSectorErrors(u32 block, u32 page, u32 i, const u8 (*perSector)[MAX_SOCKET_NUM],
                           u16 mask);
    int ReadBlock(ImagePageInfo& window, u32 b);
    int ReadPage(ImagePageInfo& window, u32 b, const u32* dieBlocks, u32 p, bool onDevice);
    // ==== end of the data roads ====

  public:
  protected:
    // The framework's members, named in one place.
    FlashProgAPI& Host() const { return *m_FlashProgAPI_p; }
    FlashProgAPI* HostOrNull() const { return m_FlashProgAPI_p; }
    DEVPARMS& Parms() const { return *m_DevParms_p; }
    static u32 GangPort() { return ::GangSktBaseAddrGet(); }
    u32 CompareDataReg() const { return m_CompareDataAddr; }
    u32 CompareMaskReg() const { return m_CompareMaskAddr; }

    [[noreturn]] void Fail(u32 code, u32 line, const char* fmt = nullptr, ...) const
        __attribute__((format(printf, 4, 5)));
    void PostLog(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));

    // Bus helpers.
    void SendCmd(u8 cmd);
    void CePin(u32 level);
    void CeToggle();  // high, then low
    void SetCompare(u16 data, u16 mask);
    u8 GangRead();  // mismatch bits of sockets 0-3
    // Address cycles of m_AleStyle for the given column (words) and per-socket rows.
    // false = unknown style, nothing sent.
    bool SendAddress(u32 column, const u32* rows, bool rowOnly);
    // 0x90 and address 0x00 (twice, first answer ignored, when asked).
    void SendReadID();
    // After SendReadID: mismatch bits of the maker byte, or of the device byte when
    // every socket matched the maker; expected is the value that was compared.
    u8 ReadIDBytes(u16& expected);
    // Sequencer parameters (accelerated engines) and control pins.
    void SetUpEngine();
    static void Spin(u32 rounds);
    u16 ActiveMask() const;
    bool IsLargePage() const;
    int AleCycles() const;  // -1 = unknown style

  private:
    void CtorInit();
    void CopyParams(DEVPARMS* parms, StdNandParamsPins* params, NAND_OTP_Info* otp,
                    NandDieInfo* dies, u32 dieAvailStart, u32 dieDataStart, u32 dieAvailEnd,
                    u32 dieDataEnd, u32 wholeAvailMax, bool use8BitMarks);
    void CheckAdapterPins();
    // Initialize's steps.
    void AllocBadBlockInfo();
    void InitEngine();
    void ReadOptionsBeforeScheme();
    void BuildScheme();
    void ReadOptionsAfterScheme();
    void SetUpDies();
    void PrintDeviceNotes();
    void DecideSuperBoost();
    void ReadExtraIDs();
    void ReadMarkOptions();
    void ReadVerifyOptions();
    void AllocFreePageArrays();
    void ReadDetectionStyle();

    // Power-up steps.
    void ReportScanToScheme();
    void ReportBadBlocksToScheme();
    // Power-down: the re-scan against the power-up's table; changed sockets fail.
    void CompareRescan();
    void FreeMarkBadState();

    // Bad-block marking pieces.
    void WriteMarkPages(u32 socket, u32 block);
    void EraseBlockDut(u32 socket, u32 block, const u32* dieBlocks);
    // fn(socket, device block, die blocks) for each socket on which a block is bad,
    // die by die, block by block.
    template <class Fn>
    void ForEachBadBlock(Fn&& fn);

    // Scan pieces.
    int SafetyIDCheck(u32 block);
    int ScanReadPage(u32 block, const u32* dieBlocks, u32 page);
    int ScanSchemeStyle(u8* info, bool* done);
    int ScanTableStyle();
    int ScanPageCheckStyle();
    int ScanDefault(u8* info);
    int ScanBlockMarks(u32 block, const u32* dieBlocks, u8* mask);
    void FillInitialBadBlock(u32 block, const u32* dieBlocks, u8 mask);
    int ScanEnd(int result);
    static void PostSocketList(const char* prefix, u8 mask);
    u16 MarkCompMaskForScan() const;
    u16 MarkListWord(u16 code, u32 word) const;

    // OTP pieces.
    ALG_RESULT_E OtpPassRun(OtpOp op, ImagePageInfo* window);
    bool OtpSectorSelected(OtpOp op, u32 sector, const ImagePageInfo* window);
    u32 OtpSectorFirstPage(u32 sector, u32* pages);
    ALG_RESULT_E OtpSectorRun(OtpOp op, u32 k, u32 sector, ImagePageInfo* window, u8* page);
    void OtpEnter();
    ALG_RESULT_E OtpPageRun(OtpOp op, u32 sector, u32 otpPage, u64 byteAddr, ImagePageInfo* window,
                            u8* page);
    void OtpImagePage(u64 byteAddr, u8* page);
    int OtpProgramPage(u32 sector, u32 otpPage, const u8* page);
    void OtpReadPage(u64 byteAddr, ImagePageInfo& window);

    // Super-Boost pieces.
    struct SbRun;
    void SbLoadPage(SbRun& run);
    void SbNextPage(SbRun& run);
    void SbPassPages(SbRun& run, u64 pages);
    u64 SbRangePages(const SbRun& run) const;
    void SbFinish(SbRun& run);
    int SbBlocks(SbRun& run);
    int SbBlockPages(SbRun& run, u32 b, const u32* dieBlocks);
    int SbStartedPageResult(SbRun& run, const char* trace);
    int SbPage(SbRun& run, u32 b, u32 p, const u32* dieBlocks, u16 blockSockets);
    int SbPerSocketPage(SbRun& run, u32 b, u32 p, const u32* dieBlocks, const PageData& page);

    bool m_bSkipNextSafetyCheck = false;
};
