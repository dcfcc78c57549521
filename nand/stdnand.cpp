// StdNand: construction in the pool, the host's Initialize and destruction.
//
// Initialize reads its options in two groups:
//   before the scheme is built (they shape BB_SCHEME_PARAMS, the mark position the
//   scheme may still override, or need nothing of the scheme): "BB: max allowed",
//   "BB: mark position", "BB: mark mask", "Check BB Marker In DataFile",
//   "Error bits allowed in one page", "Force OTP Blank Check", "Bad block handling
//   type", "Fill00 to Initial BB", "Verify After Programming", "Verify Level",
//   "Skip Free Pages", "Skip Last Free Space";
//   after the scheme exists (they ask it, or are used only from then on):
//   "bad block detection" (asks BB_QueryStyle), "forcely close safety ID check",
//   "Hardware ECC", then "Disable Super-Boost" and the extra IDs in their own steps.
#include "nand/stdnand.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "framework/LM_Phapi.h"
#include "nand/NANDAPI.h"

namespace {

const char* const kFile = "stdnand";

// Socket adapters of the programmer that need the legacy (listed) engine mode, in
// which suspending or resuming a socket also drives its chip enable.
constexpr u32 kListedAdapters[24] = {
    0x2A01, 0x2A02, 0x2A03, 0x2A04, 0x2A05, 0x2A06, 0x2A07, 0x2A08, 0x2A09, 0x2A0A, 0x2A0B, 0x2A0C,
    0x2A11, 0x2A12, 0x2A13, 0x2A14, 0x2A15, 0x2A16, 0x2A21, 0x2A22, 0x2A23, 0x2A24, 0x2A31, 0x2A32,
};

bool OptionPresent(FlashProgAPI& host, const char* name, u32& value) {
    return host.SFValueGet(name, &value);
}

}  // namespace

// Adapter Q417 has its SE line wired to programmer pin 0xA9.
constexpr u32 kAdapterFixedSE = 417;
constexpr u32 kPinSEFixed = 0xA9;

// clang-format off
const u16 StdNand::default_BBmark_16bitsmallpage[kDefaultMarkListLen] = {
    2, 0, 0, 0, 0, 0, kMarkListEnd};
// clang-format on

// ---- construction ---------------------------------------------------------------

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams*)
    : FlashAlg64(parms, pins, sects) {
    m_AlgoType = ALGO_TYPE_STDNAND | ALGO_TYPE_POOL_FLAG;
    LM_Phapi::ExceptionThrow(ERR_CONFIG, __LINE__, kFile,
                             "Obsolete ctor used; please use Parameterset with Pins");
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                 u32 dieAvailStart, u32 dieDataStart, u32 dieAvailEnd, u32 dieDataEnd,
                 u32 wholeAvailMax, bool use8BitMarks)
    : StdNand(parms, pins, sects, params, nullptr, nullptr, dieAvailStart, dieDataStart,
              dieAvailEnd, dieDataEnd, wholeAvailMax, use8BitMarks) {}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                 NAND_OTP_Info* otp, NandDieInfo* dies, u32 dieAvailStart, u32 dieDataStart,
                 u32 dieAvailEnd, u32 dieDataEnd, u32 wholeAvailMax, bool use8BitMarks)
    : FlashAlg64(parms, pins, sects) {
    m_AlgoType = ALGO_TYPE_STDNAND;
    CopyParams(parms, params, otp, dies, dieAvailStart, dieDataStart, dieAvailEnd, dieDataEnd,
               wholeAvailMax, use8BitMarks);
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                 NAND_OTP_Info* otp, NandDieInfo* dies, u32 dieAvailStart, u32 dieDataStart,
                 u32 dieAvailEnd, u32 dieDataEnd, u32 wholeAvailMax, bool use8BitMarks,
                 DEVSECTORGROUPS* groups, DEVPARMS_64* parms64, ALGO_TYPE_E type)
    : FlashAlg64(parms, pins, sects, groups, parms64) {
    m_AlgoType = type;
    CopyParams(parms, params, otp, dies, dieAvailStart, dieDataStart, dieAvailEnd, dieDataEnd,
               wholeAvailMax, use8BitMarks);
}

void StdNand::CopyParams(DEVPARMS* parms, StdNandParamsPins* params, NAND_OTP_Info* otp,
                         NandDieInfo* dies, u32 dieAvailStart, u32 dieDataStart, u32 dieAvailEnd,
                         u32 dieDataEnd, u32 wholeAvailMax, bool use8BitMarks) {
    m_DevBlocks = params->DevBlocks;
    m_DataBlocks = params->DataBlocks;
    m_BlkBadMax = params->BlkBadMax;
    m_AleStyle = params->AleStyle;
    m_PagesPerBlock = params->PagesPerBlock;
    m_MainWords = params->MainWords;
    m_SpareWords = params->SpareWords;
    m_read_timeout = params->ReadTimeout;
    m_ResetTimeout = params->ResetTimeout;
    m_pinWE = params->PinWE;
    m_pinOE = params->PinOE;
    m_pinALE = params->PinALE;
    m_pinCLE = params->PinCLE;
    m_pinCE = params->PinCE;
    m_pinSE = params->PinSE;
    m_BBSchemeOptionName = params->BBSchemeOptionName;
    m_HostBlockBase = params->HostBlockBase;
    m_WaitStates = params->WaitStates;
    m_DieAvailStart = dieAvailStart;
    m_DieDataStart = dieDataStart;
    m_DieAvailEnd = dieAvailEnd;
    m_DieDataEnd = dieDataEnd;
    m_WholeAvailMax = wholeAvailMax;
    m_bUse8BitBadBlockMarking = use8BitMarks;
    m_DataWidth = static_cast<u8>(parms->DataWidth);
    m_VerifyStep = 1;
    m_pOTPInfo = otp;
    m_pDieInfo = dies;
    CtorInit();
    CheckAdapterPins();
}

void StdNand::CheckAdapterPins() {
    if (Parms().AdapterNumber == kAdapterFixedSE && m_pinSE != kPinSEFixed)
        LM_Phapi::ExceptionThrow(ERR_CONFIG, __LINE__, kFile, "m_pinSE must be A9 on adapter Q417");
}

void StdNand::CtorInit() {
    gx_printf("StdNand CtorInit\n");
    m_AlgoType |= ALGO_TYPE_POOL_FLAG;
    m_ErrBitsPerPage = m_ErrBitsPerPageOption = 0;
    m_bCheckBBMarkInDataFile = true;
    m_bSchemeReady = m_bVerifyAfterProg = m_bForceOTPBlankCheck = false;
    m_bFill00InitialBB = m_bSkipFreePages = m_bSkipLastFreeSpace = false;
    m_bHardwareECC = m_bNoSafetyIDCheck = false;
    m_BBMarkStyle = BadBlockMgr::BBMARK_DEFAULT;
    m_BBDetection = 0;
    m_ExtraIDCount = 0;
    m_BBSchemeID = 1;

    const DEVPARMS& p = Parms();
    const bool eightBit = m_DataWidth == 8;
    if (p.BBMarkPos & 0x8000u) {
        m_BadBlkmarkOffset = p.BBMarkPos & 0x7FFFu;
        m_DefaultBBMarkMask = eightBit ? 0xFF00 : 0;
    } else if (eightBit) {
        m_BadBlkmarkOffset = 5;
        m_DefaultBBMarkMask = 0xFF00;
    } else {
        m_BadBlkmarkOffset = m_bUse8BitBadBlockMarking ? 2 : 0;
        m_DefaultBBMarkMask = 0;
    }
    m_BBMarkCompMask = m_DefaultBBMarkMask;
    std::memcpy(m_DefaultBBmark16, default_BBmark_16bitsmallpage, sizeof m_DefaultBBmark16);

    m_bEraseViaScheme = (p.OptionFlags & 0x1u) != 0;
    m_bForceStdMode = (p.OptionFlags & 0x4u) != 0;
    m_NumDies = ((p.OptionFlags >> 8) & 0xFu) + 1;
    m_bResetBeforeProg = (p.ResetFlags & 0x1u) != 0;
    m_bResetBeforeRead = (p.ResetFlags & 0x4u) != 0;
    m_bListedAdapter = false;
    for (u32 adapter : kListedAdapters)
        if (adapter == p.AdapterNumber) m_bListedAdapter = true;
    m_CurPinCE = m_pinCE;
    m_WordsPerPage = m_MainWords + m_SpareWords;
    m_PageBytes = m_WordsPerPage * (m_DataWidth / 8);
}

void* StdNand::operator new(std::size_t, void* where) noexcept {
    return where;
}

void StdNand::operator delete(void*, void* where) noexcept {
    if (where) LM_Phapi::AlignedBufFree(where);
}

// Objects are only ever placed in the pool and returned by AlgorithmDestruct.
void StdNand::operator delete(void*) noexcept {}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                            StdNandParams* params) {
    void* where = LM_Phapi::AlignedBufGet(sizeof(StdNand));
    return where ? new (where) StdNand(parms, pins, sects, params) : nullptr;
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                            StdNandParamsPins* params, u32 dieAvailStart, u32 dieDataStart,
                            u32 dieAvailEnd, u32 dieDataEnd, u32 wholeAvailMax, bool use8BitMarks) {
    return CreateObj(parms, pins, sects, params, nullptr, nullptr, dieAvailStart, dieDataStart,
                     dieAvailEnd, dieDataEnd, wholeAvailMax, use8BitMarks);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                            StdNandParamsPins* params, NAND_OTP_Info* otp, NandDieInfo* dies,
                            u32 dieAvailStart, u32 dieDataStart, u32 dieAvailEnd, u32 dieDataEnd,
                            u32 wholeAvailMax, bool use8BitMarks) {
    void* where = LM_Phapi::AlignedBufGet(sizeof(StdNand));
    if (!where) return nullptr;
    return new (where) StdNand(parms, pins, sects, params, otp, dies, dieAvailStart, dieDataStart,
                               dieAvailEnd, dieDataEnd, wholeAvailMax, use8BitMarks);
}

StdNand::~StdNand() {
    gx_printf("StdNand dtor\n");
    if (m_nand_api_p) NANDHardwareAPI::DeleteObj(m_nand_api_p);
    m_nand_api_p = nullptr;
    if (m_bb_mgr_p) m_bb_mgr_p->DeleteObj();
    m_bb_mgr_p = nullptr;
    if (FlashProgAPI* host = HostOrNull()) {
        for (void* p : {static_cast<void*>(m_PrimaryBadBlockInfo_p),
                        static_cast<void*>(m_SecondaryBadBlockInfo_p),
                        static_cast<void*>(m_pBlankPage), static_cast<void*>(m_pPageFreeStatus),
                        static_cast<void*>(m_pBlockLastFreeSpaceBgnPage),
                        static_cast<void*>(m_pPreProgFlags)})
            if (p) host->HostFree(p);
    }
    delete[] m_pSavedBadBlockInfo;
}

// ---- host-facing operations ---------------------------------------------------------

u32 StdNand::AlgoTypeGet() {
    return m_AlgoType & 0xFFFFu;
}

bool StdNand::IsSupported(ALG_SUPPORT_QUERY_E query, void** out) {
    if (out) *out = nullptr;
    switch (query) {
        case ALG_SUPPORT_IMAGE_PAGING:
            return true;
        case ALG_SUPPORT_SUPER_BOOST:
            if (!m_nand_api_p) {
                Host().HostErrorReport(ERR_CONFIG, __LINE__, kFile, nullptr);
                return false;
            }
            return !m_bSBDisabled && m_nand_api_p->IsSBSupported();
        default:
            return false;
    }
}

ALG_RESULT_E StdNand::Protect() {
    gx_printf("StdNand::Protect()\n");
    SwitchToDie(0, nullptr);
    return ALG_OK;
}

ALG_RESULT_E StdNand::VerifySecProt() {
    SwitchToDie(0, nullptr);
    return ALG_OK;
}

ALG_RESULT_E StdNand::ReadSecProt() {
    SwitchToDie(0, nullptr);
    return ALG_OK;
}

// ---- Initialize -----------------------------------------------------------------------

void StdNand::Initialize() {
    gx_printf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    AllocBadBlockInfo();
    FlashAlg64::Initialize();
    if (!m_nand_api_p) m_nand_api_p = NANDHardwareAPI::CreateObj();
    if (!m_nand_api_p || m_nand_api_p->Initialize(&Host(), m_bListedAdapter) != 0)
        Fail(ERR_CONFIG, __LINE__, "NandAPI initialize failed");
    ReadOptionsBeforeScheme();
    m_uSdelayBusyPoll = 50u * ((1u << ((Parms().ResetFlags >> 8) & 0xFu)) - 1u);
    gx_printf("m_uSdelayBusyPoll = #%d(uS)\n", static_cast<int>(m_uSdelayBusyPoll));
    InitEngine();
    BuildScheme();
    ReadOptionsAfterScheme();
    SetUpDies();
    PrintDeviceNotes();
    PostLog("While an addressed error report, The address is formatted as:\n");
    PostLog("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");
    DecideSuperBoost();
    ReadExtraIDs();
}

void StdNand::AllocBadBlockInfo() {
    if (!m_PrimaryBadBlockInfo_p) {
        m_PrimaryBadBlockInfo_p = static_cast<u8*>(Host().HostMalloc(m_DevBlocks));
        if (!m_PrimaryBadBlockInfo_p)
            Fail(ERR_RUNTIME, __LINE__, "No enough memory m_PrimaryBadBlockInfo_p");
        std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    }
    if (!m_SecondaryBadBlockInfo_p) {
        m_SecondaryBadBlockInfo_p = static_cast<u8*>(Host().HostMalloc(m_DevBlocks));
        if (!m_SecondaryBadBlockInfo_p)
            Fail(ERR_RUNTIME, __LINE__, "No enough memory m_SecondaryBadBlockInfo_p");
        std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    }
}

void StdNand::InitEngine() {
    // An unknown address style would make every command silently send nothing.
    if (AleCycles() < 0) Fail(ERR_CONFIG, __LINE__, "m_AleStyle invalid");
    SetUpEngine();
}

void StdNand::ReadOptionsBeforeScheme() {
    FlashProgAPI& host = Host();
    u32 v = 0;
    if (OptionPresent(host, "BB: max allowed", v) && v < m_DevBlocks) m_BlkBadMax = v;
    ReadMarkOptions();
    if (OptionPresent(host, "Check BB Marker In DataFile", v)) m_bCheckBBMarkInDataFile = v != 0;
    if (OptionPresent(host, "Error bits allowed in one page", v)) {
        if (v > 14)
            Fail(ERR_RUNTIME, __LINE__, "Error bits allowed in one page exceeds maximum of 16");
        m_ErrBitsPerPage = m_ErrBitsPerPageOption = v;
        PostLog("Error bits allowed in one page=%d", static_cast<int>(v));
    }
    if (OptionPresent(host, "Force OTP Blank Check", v) && v != 0) {
        m_bForceOTPBlankCheck = true;
        gx_printf("Force OTP Blank Check Enabled \n");
    }
    // The scheme that exists decides; a second Initialize keeps it and its ID.
    if (!m_bb_mgr_p) {
        m_BBSchemeID = 1;
        OptionPresent(host, m_BBSchemeOptionName ? m_BBSchemeOptionName : "Bad block handling type",
                      m_BBSchemeID);
    }
    if (m_BBSchemeID == 0)
        gx_printf("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");
    if (OptionPresent(host, "Fill00 to Initial BB", v) && v != 0) {
        if (host.JobTypeGet() != 1)
            Fail(ERR_RUNTIME, __LINE__, "\"Fill00 to Initial BB\" can only be used in Program Job");
        m_bFill00InitialBB = true;
    }
    ReadVerifyOptions();
    AllocFreePageArrays();
}

void StdNand::ReadMarkOptions() {
    FlashProgAPI& host = Host();
    const bool sixteenSmall = m_DataWidth == 16 && m_MainWords < 1024;
    u32 v = 0;
    if (OptionPresent(host, "BB: mark position", v) && v < m_SpareWords) {
        m_BadBlkmarkOffset = v;
        if (sixteenSmall) {
            std::memset(m_DefaultBBmark16, 0, sizeof m_DefaultBBmark16);
            m_DefaultBBmark16[kDefaultMarkListLen - 1] = kMarkListEnd;
            m_DefaultBBmark16[v < kDefaultMarkListLen - 1 ? v : 0] = 2;
        }
    }
    if (m_DataWidth == 16 && !m_bUse8BitBadBlockMarking &&
        OptionPresent(host, "BB: mark mask", v) && v != 0xFFFF) {
        m_BBMarkCompMask = static_cast<u16>(v);
        // Codes 1/2 compare the whole word, 3/4 the low byte, 5/6 the high byte.
        const u16 form = m_BBMarkCompMask == 0xFF00 ? 2 : m_BBMarkCompMask == 0x00FF ? 4 : 0;
        for (u16& code : m_DefaultBBmark16)
            if (code >= 1 && code <= 6) code = static_cast<u16>((code % 2 ? 1 : 2) + form);
    }
}

void StdNand::ReadVerifyOptions() {
    static const char* const kVerifyAfter = "Verify After Programming";
    static const char* const kVerifyLevel = "Verify Level";
    FlashProgAPI& host = Host();
    u32 v = 0;
    if (OptionPresent(host, kVerifyAfter, v)) {
        if (v > 1) Fail(ERR_RUNTIME, __LINE__, "Unexpected setting for %s", kVerifyAfter);
        m_bVerifyAfterProg = v == 1;
        PostLog("%s=%d", kVerifyAfter, static_cast<int>(v));
    }
    v = 100;
    OptionPresent(host, kVerifyLevel, v);
    switch (v) {
        case 10:
            m_VerifyStep = 10;
            break;
        case 25:
            m_VerifyStep = 4;
            break;
        case 50:
            m_VerifyStep = 2;
            break;
        case 100:
            m_VerifyStep = 1;
            break;
        default:
            Fail(ERR_RUNTIME, __LINE__, "Unexpected setting for %s", kVerifyLevel);
    }
}

void StdNand::AllocFreePageArrays() {
    FlashProgAPI& host = Host();
    u32 v = 0;
    if (OptionPresent(host, "Skip Free Pages", v)) m_bSkipFreePages = v != 0;
    if (OptionPresent(host, "Skip Last Free Space", v)) m_bSkipLastFreeSpace = v != 0;
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) return;
    const u32 bitmapBytes = (m_DataBlocks * m_PagesPerBlock + 7) / 8;
    if (!m_pPageFreeStatus) {
        m_pPageFreeStatus = static_cast<u8*>(host.HostMalloc(bitmapBytes));
        if (!m_pPageFreeStatus)
            Fail(ERR_RUNTIME, __LINE__, "No enough space for m_pPageFreeStatus");
    }
    std::memset(m_pPageFreeStatus, 0, bitmapBytes);
    if (!m_pBlockLastFreeSpaceBgnPage) {
        m_pBlockLastFreeSpaceBgnPage = static_cast<u16*>(host.HostMalloc(m_DataBlocks * 2));
        if (!m_pBlockLastFreeSpaceBgnPage)
            Fail(ERR_RUNTIME, __LINE__, "No enough space for m_pBlockLastFreeSpaceBgnPage");
    }
    for (u32 b = 0; b < m_DataBlocks; ++b) m_pBlockLastFreeSpaceBgnPage[b] = 0xFFFF;
}

void StdNand::BuildScheme() {
    BadBlockMgr::GetAllBBSchemes();
    if (!m_bb_mgr_p) {
        BadBlockMgr::BB_SCHEME_PARAMS params = {m_DevBlocks,
                                                m_DataBlocks,
                                                m_PagesPerBlock,
                                                m_BlkBadMax,
                                                m_MainWords,
                                                m_SpareWords,
                                                &Host(),
                                                m_DataWidth,
                                                static_cast<u32>(m_DieAvailStart),
                                                static_cast<u32>(m_DieDataStart),
                                                static_cast<u32>(m_DieAvailEnd),
                                                static_cast<u32>(m_DieDataEnd),
                                                static_cast<u32>(m_WholeAvailMax)};
        m_bb_mgr_p = BadBlockMgr::Construct(&params, m_BBSchemeOptionName);
    }
    if (!m_bb_mgr_p) Fail(ERR_RUNTIME, __LINE__, "Initialization failed");
    if (u32 offset = m_bb_mgr_p->GetBadBlockMarkOffset()) m_BadBlkmarkOffset = offset & 0xFFu;
    m_bb_mgr_p->Initialize();
    m_bb_mgr_p->NewImageDataNotify();
    m_bSchemeReady = true;
}

void StdNand::ReadOptionsAfterScheme() {
    FlashProgAPI& host = Host();
    if (const char* info = host.InfoStringGet(19)) gx_printf("InfoString 19: %s\n", info);
    ReadDetectionStyle();
    u32 v = 0;
    if (OptionPresent(host, "forcely close safety ID check", v) && v != 0) {
        m_bNoSafetyIDCheck = true;
        PostLog("Warning: the safety ID check before each scanned block is switched off\n");
    }
    if (OptionPresent(host, "Hardware ECC", v)) m_bHardwareECC = v == 1;
    for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) m_pHwRegs[i] = host.HwAddrGet(13 + i);
    m_ReadyBitMask = 0x40;
    const u32 busFlags = Parms().BusFlags;
    if (busFlags & (1u << 23)) {
        m_ReadyBitMask = static_cast<u16>(1u << ((busFlags >> 20) & 0x7u));
        gx_printf("Ready Bit status is 0x%X\n", m_ReadyBitMask);
    }
    if (!m_pBlankPage) {
        m_pBlankPage = static_cast<u8*>(host.HostMalloc(m_PageBytes));
        if (!m_pBlankPage) Fail(ERR_RUNTIME, __LINE__, "No enough memory m_pBlankPage");
    }
    std::memset(m_pBlankPage, 0xFF, m_PageBytes);
}

void StdNand::ReadDetectionStyle() {
    u32 v = 0;
    if (!OptionPresent(Host(), "bad block detection", v) || v == 0) return;
    m_BBDetection = v;
    m_BBMarkStyle = static_cast<u32>(m_bb_mgr_p->BB_QueryStyle());
    PostLog("Warning: bad block detection is done the way the bad block scheme asks\n");
    PostLog("Warning: devices the scheme cannot read %s\n",
            v == 1 ? "fail the job" : "are scanned for factory marks instead");
    switch (m_BBMarkStyle) {
        case BadBlockMgr::BBMARK_DEFAULT:
            PostLog("BBM Use BBMARK_DEFAULT BB mark style\n");
            break;
        case BadBlockMgr::BBMARK_PAGECHECK:
            PostLog("BBM Use BBMARK_PAGECHECK BB mark style\n");
            break;
        case BadBlockMgr::BBMARK_TABLE:
            PostLog("BBM Use BBMARK_TABLE BB mark style\n");
            break;
        default:
            Fail(ERR_RUNTIME, __LINE__, "Error: Unknown BB MARK STYLE");
    }
}

void StdNand::SetUpDies() {
    if (m_pDieInfo) return;
    if (m_NumDies > 1) Fail(ERR_RUNTIME, __LINE__, "Error: No die info while die numbers > 1");
    m_OwnDie = NandDieInfo{};
    m_OwnDie.DevCode = Parms().DeviceID;
    m_OwnDie.PinCE = m_pinCE;
    m_OwnDie.FirstBlock = 0;
    m_OwnDie.LastBlock = m_DevBlocks - 1;
    m_pDieInfo = &m_OwnDie;
}

void StdNand::PrintDeviceNotes() {
    const DEVPARMS& p = Parms();
    for (u32 d = 0; d < m_NumDies; ++d)
        gx_printf("Die %d: code 0x%X, CE pin %d, blocks %d to %d\n", static_cast<int>(d),
                  static_cast<unsigned>(m_pDieInfo[d].DevCode),
                  static_cast<int>(m_pDieInfo[d].PinCE), static_cast<int>(m_pDieInfo[d].FirstBlock),
                  static_cast<int>(m_pDieInfo[d].LastBlock));
    if (p.OptionFlags & (1u << 12)) gx_printf("SUBTRACT_STARTBLK for die block translate = true\n");
    if (m_bForceStdMode) gx_printf("Force GXII to use std mode\n");
    if (m_PageBytes % 4)
        gx_printf("Warnning, pagesize = #%dB not 4bytes aligned!\n", static_cast<int>(m_PageBytes));
    if (m_bb_mgr_p->BBMDisturbBlankCheck())
        gx_printf("Warning: the blank check asks the bad block scheme which sockets to check\n");
    const int preProg = m_bb_mgr_p->GetNumBlocksPreProg();
    const u32 flagBytes = static_cast<u32>(preProg > 0 ? preProg : 0) + 5;
    if (m_pPreProgFlags) Host().HostFree(m_pPreProgFlags);
    m_pPreProgFlags = static_cast<u8*>(Host().HostMalloc(flagBytes));
    if (!m_pPreProgFlags) Fail(ERR_RUNTIME, __LINE__, "No enough memory m_pPreProgFlags");
    std::memset(m_pPreProgFlags, 0, flagBytes);
    if (preProg > 0) gx_printf("#%d blocks needs to be pre-programmed!\n", preProg);
}

void StdNand::DecideSuperBoost() {
    FlashProgAPI& host = Host();
    m_bSBDisabled = false;
    if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
        PostLog("Disable SB as Skip Free Pages enabled.\n");
        m_bSBDisabled = true;
        return;
    }
    const u32 blocks = m_bb_mgr_p->NumBlocksProgGet();
    for (u32 b = 0; b < blocks; ++b) {
        if (host.BlockEnableGet(1, b + static_cast<u32>(m_HostBlockBase)) &&
            QueryExpOnChipECCState(static_cast<int>(b))) {
            PostLog("Disable SB as On-Chip ECC enabled.\n");
            m_bSBDisabled = true;
            return;
        }
    }
    if (m_NumDies > 1) {
        PostLog("Disable SB as Multi-Dies not supported yet\n");
        m_bSBDisabled = true;
        return;
    }
    u32 v = 0;
    if (OptionPresent(host, "Disable Super-Boost", v) && v != 0) {
        PostLog("Disable SB as special feature disabled it\n");
        m_bSBDisabled = true;
        return;
    }
    if (m_nand_api_p->IsSBSupported()) {
        PostLog("Super-Boost: the image is streamed from the programmer's mass storage\n");
        PostLog("Super-Boost: schemes must hand out image pages unchanged\n");
    }
}

void StdNand::ReadExtraIDs() {
    static const char* const kCount = "extra ID: check extra IDs";
    FlashProgAPI& host = Host();
    u32 count = 0;
    m_ExtraIDCount = 0;
    if (!OptionPresent(host, kCount, count) || count == 0) return;
    if (count > kMaxExtraIDs) Fail(ERR_RUNTIME, __LINE__, "Unexpected setting for %s", kCount);
    char line[32 + kMaxExtraIDs * 8];
    int len = std::snprintf(line, sizeof line, "check #%d extra IDs: ", static_cast<int>(count));
    for (u32 j = 0; j < count; ++j) {
        char name[40];
        std::snprintf(name, sizeof name, "extra ID: %dth ID value", static_cast<int>(j + 1));
        u32 value = 0xFFFF;
        OptionPresent(host, name, value);
        m_ExtraIDs[j] = static_cast<u16>(value);
        len += std::snprintf(line + len, sizeof line - static_cast<std::size_t>(len), "_0x%X",
                             static_cast<unsigned>(m_ExtraIDs[j]));
    }
    m_ExtraIDCount = count;
    PostLog("%s", line);
}

// ---- shared helpers -------------------------------------------------------------------

void StdNand::Fail(u32 code, u32 line, const char* fmt, ...) const {
    char text[256];
    const char* shown = nullptr;
    if (fmt) {
        va_list args;
        va_start(args, fmt);
        std::vsnprintf(text, sizeof text, fmt, args);
        va_end(args);
        shown = text;
    }
    Host().HostErrorReport(code, line, kFile, shown);
    std::abort();  // the host's report does not return
}

void StdNand::PostLog(const char* fmt, ...) const {
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    Post2EvtLog(text);
}
