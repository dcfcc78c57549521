// StdNand: the bad-block scan. By default the factory marks are read from the mark
// pages of every block; a scheme may instead compare pages against its own data
// (page check) or read its own table pages (table) and fill the information array
// itself. Every block (and table page) is preceded by a safety ID check.
#include <cstdio>
#include <cstring>

#include "framework/LM_Phapi.h"
#include "nand/HostBuffer.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"
#include "platform/hw/hw.h"

namespace {
constexpr u16 kAllOnes = 0xFFFF;
}  // namespace

// ---- mark pages -----------------------------------------------------------------------

int StdNand::GetBBMarkPages(int) {
    if (m_BBMarkPageCount == 0) {
        const u32 bits = (Parms().OptionFlags >> 4) & 0x7u;
        m_BBMarkPageCount = bits == 0 ? 2 : __builtin_popcount(bits);
    }
    return m_BBMarkPageCount;
}

int StdNand::GetRealBBMarkPage(int block, int k) {
    const u32 bits = (Parms().OptionFlags >> 4) & 0x7u;
    const int last = GetBBMarkPages(block) - 1;
    const int ppb = static_cast<int>(m_PagesPerBlock);
    if (bits == 0) return k;
    if ((bits & 0x4u) && k == 0) return 0;           // bit 6: the first page
    if ((bits & 0x1u) && k == last) return ppb - 1;  // bit 4: the last page
    if (bits & 0x2u) return ppb - 2;                 // bit 5: the second-to-last page
    return k;
}

// ---- mark-code lists ------------------------------------------------------------------

u16 StdNand::SpecialBBmarkCompare(const u16* codes) {
    FlashProgAPI& host = Host();
    u32 flagType = 0;
    host.SFValueGet("Bad Block Flag Type", &flagType);
    const bool flagMode = flagType != 0;
    u16 expected = kAllOnes;
    if (flagMode) {
        u32 flag = 0;
        if (!host.SFValueGet("Special BB flag", &flag))
            Fail(ERR_CONFIG, __LINE__, "Cannot find Special BB mark");
        expected = static_cast<u16>(flag);
    }
    // Each list entry stands for the next bus word of the spare area from where the
    // read started: codes 1-6 compare it, other codes pass over it, 15 ends the list.
    auto readWord = [&](u16 code) -> u8 {
        const bool examined = code >= 1 && code <= 6;
        SetCompare(expected, examined ? MarkCodeMask(code) : kAllOnes);
        u8 bad = GangRead();
        if (!examined) return 0;
        if (flagMode) bad = static_cast<u8>(~bad & 0x0Fu & ActiveMask());
        return bad;
    };
    const u16 result = EvalMarkCodes(codes, m_SpareWords + 1, readWord);
    SetCompare(kAllOnes, m_DefaultBBMarkMask);
    return result;
}

// ---- safety ID check and page reads ----------------------------------------------------

// Posts prefix followed by the host's socket numbers of the mask ("1, " for bit 3 up
// to "4, " for bit 0).
void StdNand::PostSocketList(const char* prefix, u8 mask) {
    static const char* const kNames[MAX_SOCKET_NUM] = {"4, ", "3, ", "2, ", "1, "};
    char line[160];
    std::snprintf(line, sizeof line, "%s", prefix);
    for (int i = MAX_SOCKET_NUM - 1; i >= 0; --i)
        if (mask & (1u << i)) std::strncat(line, kNames[i], sizeof line - std::strlen(line) - 1);
    Post2EvtLog(line);
}

int StdNand::SafetyIDCheck(u32 block) {
    if (m_bNoSafetyIDCheck) return 0;
    if (m_bSkipNextSafetyCheck) {
        m_bSkipNextSafetyCheck = false;
        return 0;
    }
    if (Parms().BusFlags & (1u << 17)) CeToggle();
    SendReadID();
    u16 expected = 0;
    const u8 mask = ReadIDBytes(expected);
    if (!mask) return 0;
    char prefix[96];
    std::snprintf(prefix, sizeof prefix,
                  "StdNand::BadBlockMemUpdate(): ID read failed at blk=%d on socket(s): ",
                  static_cast<int>(block));
    PostSocketList(prefix, mask);
    return MisCompare(DEV_OP_IDCHECK, mask, 0, expected) == 0 ? 1 : 0;
}

int StdNand::ScanReadPage(u32 block, const u32* dieBlocks, u32 page) {
    if (!IsLargePage())
        return BlkAddSet(CMD_READ, true, block, dieBlocks, page, m_read_timeout, false);
    if (BlkAddSet(CMD_READ, false, block, dieBlocks, page, m_read_timeout, false)) return 1;
    SendCmd(CMD_READ_START);
    if (BusyWait(static_cast<int>(m_read_timeout), DEV_OP_READ, DeviceAddrCompute(block, page),
                 true))
        return 1;
    SendCmd(CMD_READ);
    Spin(10);
    return 0;
}

// ---- BadBlockMemUpdate ----------------------------------------------------------------

int StdNand::BadBlockMemUpdate(u8* info) {
    FlashProgAPI& host = Host();
    m_bHostSwapsBytes = host.HwFlagGet(8) != 0;
    m_bSkipNextSafetyCheck = false;
    host.BBScanModeSet(0);
    Spin(5000);
    if (ResetDevice()) return ScanEnd(1);
    m_bb_mgr_p->BB_InitialHandleBBMark();
    if (m_BBDetection && m_BBMarkStyle != BadBlockMgr::BBMARK_DEFAULT) {
        bool done = false;
        if (ScanSchemeStyle(info, &done)) return ScanEnd(1);
        if (done) return ScanEnd(0);
    }
    if (ScanDefault(info)) return ScanEnd(1);
    if (ResetDevice()) return ScanEnd(1);
    return ScanEnd(0);
}

int StdNand::ScanEnd(int result) {
    SetCompare(kAllOnes, m_DefaultBBMarkMask);
    Host().BBScanModeSet(1);
    return result;
}

int StdNand::ScanSchemeStyle(u8* info, bool* done) {
    CePin(0);
    const int failed =
        m_BBMarkStyle == BadBlockMgr::BBMARK_TABLE ? ScanTableStyle() : ScanPageCheckStyle();
    if (failed) return 1;
    const u8 active = static_cast<u8>(ActiveMask());
    if (!active) return 1;
    if (m_bb_mgr_p->BB_GetBadBlockInfo(info)) {
        *done = true;
        return 0;
    }
    if (m_BBDetection == 1) {
        PostLog("BB mark style As error met\n");
        MisCompare(DEV_OP_BBSCAN, active, 0, 0);
        return 1;
    }
    PostLog("Use BBMARK_DEFAULT BB mark style As error met\n");
    return ResetDevice() ? 1 : 0;
}

int StdNand::ScanTableStyle() {
    FlashProgAPI& host = Host();
    const u32 bytes = m_WordsPerPage * 2;
    HostBuffer b0(host, bytes, 0), b1(host, bytes, 0), b2(host, bytes, 0), b3(host, bytes, 0);
    if (!b0.get() || !b1.get() || !b2.get() || !b3.get())
        Fail(ERR_RUNTIME, __LINE__, "No enough memory allocated\n");
    u16* buffers[MAX_SOCKET_NUM] = {b0.words(), b1.words(), b2.words(), b3.words()};
    const u32 limit = m_PagesPerBlock * m_DevBlocks;
    for (u32 n = 0; n < limit && n < static_cast<u32>(m_bb_mgr_p->BB_TableGetNumPages()); ++n) {
        int block = 0, page = 0;
        m_bb_mgr_p->BB_TableQueryPage(static_cast<int>(n), block, page);
        if (static_cast<u32>(page) >= m_PagesPerBlock)
            Fail(ERR_ASSERT, __LINE__, "assert failed: page < m_PagesPerBlock");
        u32 dieBlocks[MAX_SOCKET_NUM], dieIndex[MAX_SOCKET_NUM];
        if (!BlockNumTranslate(static_cast<u32>(block), nullptr, dieBlocks, dieIndex)) return 1;
        if (dieIndex[0] == kNoDie || !SwitchToDie(dieIndex[0], dieIndex)) continue;
        if (SafetyIDCheck(static_cast<u32>(block))) return 1;
        if (ScanReadPage(static_cast<u32>(block), dieBlocks, static_cast<u32>(page))) return 1;
        // One gang read strobes every socket's next word out; each socket's word is then
        // in its own read-back register.
        for (u32 w = 0; w < m_WordsPerPage; ++w) {
            GangRead();
            for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) buffers[i][w] = hw::Read16(m_pHwRegs[i]);
        }
        if (m_bb_mgr_p->BB_TableAnalyzeResult(static_cast<int>(n), buffers) == 0) break;
    }
    SwitchToDie(0, nullptr);
    return 0;
}

int StdNand::ScanPageCheckStyle() {
    FlashProgAPI& host = Host();
    const u32 bytes = m_WordsPerPage * 2;
    HostBuffer data(host, bytes, 0);
    if (!data.get()) Fail(ERR_RUNTIME, __LINE__, "NO enough memory for pcompdata\n");
    HostBuffer mask(host, bytes, 0);
    if (!mask.get()) Fail(ERR_RUNTIME, __LINE__, "NO enough memory for pcompmask\n");
    HostBuffer result(host, bytes, 0);
    if (!result.get()) Fail(ERR_RUNTIME, __LINE__, "NO enough memory for pcompresult\n");
    for (u32 die = 0; die < m_NumDies; ++die) {
        if (!SwitchToDie(die, nullptr)) continue;
        for (u32 b = m_pDieInfo[die].FirstBlock; b <= m_pDieInfo[die].LastBlock; ++b) {
            if (SafetyIDCheck(b)) return 1;
            u32 dieBlocks[MAX_SOCKET_NUM];
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            const int block = static_cast<int>(b);
            const int pages = m_bb_mgr_p->BB_MarkGetNumPages(block);
            for (int k = 0; k < pages && k < static_cast<int>(m_PagesPerBlock); ++k) {
                int page = 0;
                m_bb_mgr_p->BB_MarkQueryPage(block, k, page, data.words(), mask.words());
                if (static_cast<u32>(page) >= m_PagesPerBlock)
                    Fail(ERR_ASSERT, __LINE__, "assert failed: page < m_PagesPerBlock");
                if (ScanReadPage(b, dieBlocks, static_cast<u32>(page))) return 1;
                for (u32 w = 0; w < m_WordsPerPage; ++w) {
                    SetCompare(data.words()[w], mask.words()[w]);
                    m_nand_api_p->SetDataPins(kAllOnes, true);
                    result.words()[w] = GangRead();
                }
                const u16 r = m_bb_mgr_p->BB_MarkAnalyzePageResult(block, k, result.words());
                if ((r >> 8) & ActiveMask()) break;  // bad somewhere: no further page needed
            }
        }
    }
    SwitchToDie(0, nullptr);
    return 0;
}

// ---- the default scan -----------------------------------------------------------------

int StdNand::ScanDefault(u8* info) {
    CePin(0);
    const bool skipOnce = (Parms().OptionFlags & 0x2u) != 0;
    for (u32 die = 0; die < m_NumDies; ++die) {
        SwitchToDie(die, nullptr);
        for (u32 b = m_pDieInfo[die].FirstBlock; b <= m_pDieInfo[die].LastBlock; ++b) {
            if (SafetyIDCheck(b)) return 1;
            u32 dieBlocks[MAX_SOCKET_NUM];
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            u8 mask = 0;
            if (ScanBlockMarks(b, dieBlocks, &mask)) return 1;
            if (m_bFill00InitialBB && mask) FillInitialBadBlock(b, dieBlocks, mask);
            info[b] = mask;
            if (skipOnce && mask) m_bSkipNextSafetyCheck = true;
        }
        SetDutsState(0xFF);
    }
    return 0;
}

u16 StdNand::MarkCompMaskForScan() const {
    if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking) return m_bHostSwapsBytes ? 0xFF00 : 0x00FF;
    return m_BBMarkCompMask;
}

int StdNand::ScanBlockMarks(u32 block, const u32* dieBlocks, u8* mask) {
    const DEVPARMS& p = Parms();
    const bool special = m_bb_mgr_p->HasSpecialBBmark() != 0;
    const bool builtInList = !special && m_DataWidth == 16 && m_MainWords < 1024;
    const bool large = IsLargePage();
    // A code list carries the mark position itself; the plain mark is read at its offset.
    const u32 column =
        (special || builtInList ? 0 : m_BadBlkmarkOffset) + (large ? m_MainWords : 0);
    for (int k = 0; k < GetBBMarkPages(static_cast<int>(block)); ++k) {
        const u32 page = static_cast<u32>(GetRealBBMarkPage(static_cast<int>(block), k));
        if (p.ResetFlags & (1u << 6)) {
            CeToggle();
            SendCmd(CMD_RESET);
            if (BusyWait(static_cast<int>(m_ResetTimeout), DEV_OP_READ, 0, true)) return 1;
        }
        u32 rows[MAX_SOCKET_NUM];
        for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) rows[i] = dieBlocks[i] * m_PagesPerBlock + page;
        SendCmd(large ? CMD_READ : CMD_READ_SMALL_SPARE);
        SendAddress(column, rows, false);
        if (large) SendCmd(CMD_READ_START);
        if (BusyWait(static_cast<int>(m_read_timeout), DEV_OP_READ, DeviceAddrCompute(block, page),
                     true))
            return 1;
        Spin(10);
        SendCmd(large ? CMD_READ : CMD_READ_SMALL_SPARE);
        if (large && (p.BusFlags & 0x10u)) SendCmd(CMD_READ_START);

        SetCompare(kAllOnes, MarkCompMaskForScan());
        m_nand_api_p->SetDataPins(kAllOnes, true);
        if (special)
            *mask |= static_cast<u8>(SpecialBBmarkCompare(m_bb_mgr_p->GetSpecialBBmark()));
        else if (builtInList)
            *mask |= static_cast<u8>(SpecialBBmarkCompare(m_DefaultBBmark16));
        else
            *mask |= GangRead();
        SetCompare(kAllOnes, m_DefaultBBMarkMask);
    }
    return 0;
}

void StdNand::FillInitialBadBlock(u32 block, const u32* dieBlocks, u8 mask) {
    HostBuffer zeros(Host(), m_PageBytes, 0x00);
    if (!zeros.get()) Fail(ERR_RUNTIME, __LINE__, "No Enough Memory!");
    for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!(mask & (1u << i))) continue;
        for (int k = 0; k < GetBBMarkPages(static_cast<int>(block)); ++k)
            PageProgramDut(static_cast<int>(i), block, dieBlocks,
                           GetRealBBMarkPage(static_cast<int>(block), k), zeros.get(),
                           m_WordsPerPage);
    }
}

void StdNand::AddNewBadBlocksToTable(u8* info) {
    const u16 active = ActiveMask();
    for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!(active & (1u << i)) || !m_MarkBadLists[i]) continue;
        for (int n = 0; n < m_MarkBadCounts[i]; ++n) {
            const u32 block = m_MarkBadLists[i][n];
            if (block < m_DevBlocks) info[block] |= static_cast<u8>(1u << i);
        }
    }
}
