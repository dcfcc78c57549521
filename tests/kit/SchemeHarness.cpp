/*
 * Drives one bad-block scheme against a simulated host and board and records what it answers. The
 * rig first installs board and host in the global platform layer; Build then makes the scheme,
 * Initialize prepares it, PowerUp feeds it bad blocks, and Translations, Page and Program ask for
 * the resulting mapping and data. Sockets travel as bits of one active mask, bit s for socket s.
 * The methods that drive the scheme use m_scheme without a check, so Build has to come first.
 */
#include "kit/SchemeHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "framework/LM_Phapi.h"
#include "platform/hw/hw.h"
#include "sim/ose/OseSim.h"

namespace kit {

BadBlockMgr::BB_SCHEME_PARAMS SchemeGeometry::Params(FlashProgAPI* host) const {
    return {DevBlocks, DataBlocks,    PagesPerBlock, BlkBadMax,   MainWords,  SpareWords,   host,
            BusWidth,  DieAvailStart, DieDataStart,  DieAvailEnd, DieDataEnd, WholeAvailMax};
}

// The problem handler belongs to the class, not to this host. It captures nothing, so it holds no
// reference to the rig and may stay set after it.
SchemeRig::SchemeRig(const sim::host::HostConfig& config) : board(), host(board, config) {
    sim::host::SimHost::SetProblemHandler([](const std::string& text) { ADD_FAILURE() << text; });
    hw::SetBus(&board);
    LM_Phapi::ResetForLoad();
    LM_Phapi::LMRegisterAPI(&host);
}

// The body runs before board and host are destroyed, so the platform layer lets go of them while
// they still exist.
SchemeRig::~SchemeRig() {
    LM_Phapi::ResetForLoad();
    hw::SetBus(nullptr);
}

// m_poolBlocks is declared after m_rig, so the baseline is counted once the rig has reset the
// platform layer.
SchemeHarness::SchemeHarness(const SchemeGeometry& geometry, u32 schemeId,
                             const sim::host::HostConfig& config)
    : m_geometry(geometry),
      m_schemeId(schemeId),
      m_rig(config),
      m_poolBlocks(LM_Phapi::PoolBlocksOutstanding()) {}

// The scheme goes first, while m_rig is still alive, and only then can the pool count return to
// its baseline.
SchemeHarness::~SchemeHarness() {
    if (m_scheme != nullptr) m_scheme->DeleteObj();
    EXPECT_EQ(LM_Phapi::PoolBlocksOutstanding(), m_poolBlocks) << "pool blocks left behind";
}

BadBlockMgr& SchemeHarness::Build() {
    m_rig.host.SetOption(BadBlockMgr::m_spec_func_BB_type, m_schemeId);
    BadBlockMgr::BB_SCHEME_PARAMS params = m_geometry.Params(&m_rig.host);
    m_scheme = BadBlockMgr::Construct(&params, nullptr);
    return *m_scheme;
}

// Clearing the output first limits the result to lines sent during destruction. The pointer is
// nulled so that the harness destructor does not delete the scheme again.
std::string SchemeHarness::Destroy() {
    ose::sim::DebugOutputClear();
    if (m_scheme != nullptr) m_scheme->DeleteObj();
    m_scheme = nullptr;
    return ose::sim::DebugOutput();
}

// The mark offset is read before the scheme initialises, so the result is its answer at that
// point.
u32 SchemeHarness::Initialize() {
    const u32 markOffset = m_scheme->GetBadBlockMarkOffset();
    m_scheme->Initialize();
    m_scheme->NewImageDataNotify();
    return markOffset;
}

std::vector<u16> SchemeHarness::ReadWords(const PageReader& pages, u32 socket, u32 block,
                                          u32 page) const {
    const u32 words = m_geometry.MainWords + m_geometry.SpareWords;
    std::vector<u8> bytes = pages ? pages(socket, block, page) : std::vector<u8>{};
    // A short page is filled up with erased bytes and a long one cut, so the word loop stays in
    // range.
    bytes.resize(m_geometry.PageBytes(), 0xFF);
    std::vector<u16> out(words);
    for (u32 w = 0; w < words; ++w) {
        // On a 16-bit bus the bytes 0x34 0x12 give 0x1234; on an 8-bit bus 0x5A gives 0xFF5A.
        out[w] = m_geometry.BusWidth == 16 ? static_cast<u16>(bytes[2 * w] | bytes[2 * w + 1] << 8)
                                           : static_cast<u16>(0xFF00 | bytes[w]);
    }
    return out;
}

void SchemeHarness::ScanSchemeStyle(int style, const PageReader& pages) {
    const u16 active = ActiveDUTMaskGet();
    const u32 words = m_geometry.MainWords + m_geometry.SpareWords;
    if (style == BadBlockMgr::BBMARK_TABLE) {
        std::array<std::vector<u16>, MAX_SOCKET_NUM> buffers;
        const u32 limit = m_geometry.PagesPerBlock * m_geometry.DevBlocks;
        // The page count is asked again on every pass, so the scheme may change it as it analyses;
        // the limit ends the scan at the device's page count regardless.
        for (int n = 0; n < m_scheme->BB_TableGetNumPages() && static_cast<u32>(n) < limit; ++n) {
            int block = 0;
            int page = 0;
            m_scheme->BB_TableQueryPage(n, block, page);
            u16* data[MAX_SOCKET_NUM];
            for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
                // Inactive sockets get a page too, so every pointer handed to the scheme is valid.
                // The buffers own the words that data points at.
                buffers[s] = ReadWords(pages, s, static_cast<u32>(block), static_cast<u32>(page));
                data[s] = buffers[s].data();
            }
            if (m_scheme->BB_TableAnalyzeResult(n, data) == 0) break;
        }
    } else if (style == BadBlockMgr::BBMARK_PAGECHECK) {
        std::vector<u16> cmp(words), mask(words), result(words);
        for (u32 b = 0; b < m_geometry.DevBlocks; ++b) {
            const int block = static_cast<int>(b);
            for (int k = 0; k < m_scheme->BB_MarkGetNumPages(block) &&
                            static_cast<u32>(k) < m_geometry.PagesPerBlock;
                 ++k) {
                int page = 0;
                m_scheme->BB_MarkQueryPage(block, k, page, cmp.data(), mask.data());
                // Results are per page; without the reset a mismatch bit from the previous page
                // would carry over.
                std::fill(result.begin(), result.end(), 0);
                for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
                    if (!(active & (1u << s))) continue;
                    const std::vector<u16> read = ReadWords(pages, s, b, static_cast<u32>(page));
                    for (u32 w = 0; w < words; ++w)
                        if ((read[w] ^ cmp[w]) & ~mask[w]) result[w] |= static_cast<u16>(1u << s);
                }
                const u16 r = m_scheme->BB_MarkAnalyzePageResult(block, k, result.data());
                // The high byte of the answer holds socket bits: 0x0100 with socket 0 active ends
                // the checks of this block and moves on to the next.
                if ((r >> 8) & active) break;
            }
        }
    }
}

PowerUpResult SchemeHarness::PowerUp(const BadBlocks& bad, const PageReader& pages,
                                     u32 bbDetection) {
    PowerUpResult r;
    r.info.assign(m_geometry.DevBlocks, 0);
    const u16 active = ActiveDUTMaskGet();
    r.initialHandle = m_scheme->BB_InitialHandleBBMark();

    bool filled = false;
    if (bbDetection != 0) {
        const int style = m_scheme->BB_QueryStyle();
        if (style != BadBlockMgr::BBMARK_DEFAULT) {
            std::vector<u8> schemeInfo(m_geometry.DevBlocks, 0);
            ScanSchemeStyle(style, pages);
            filled = m_scheme->BB_GetBadBlockInfo(schemeInfo.data()) != 0;
            if (filled) r.info = schemeInfo;
        }
    }
    r.schemeFilledInfo = filled;
    // The caller's list counts only when the scheme gave no information of its own. Block 3 bad on
    // active sockets 0 and 1 gives info[3] = 0x03; a block number past the device makes at()
    // throw.
    if (!filled) {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            if (active & (1u << s))
                for (u32 b : bad[s]) r.info.at(b) |= static_cast<u8>(1u << s);
    }

    int counts[MAX_SOCKET_NUM] = {};
    u32* lists[MAX_SOCKET_NUM] = {};
    r.markPage.assign(m_geometry.PageBytes(), 0xFF);
    r.blocksToMarkBad =
        m_scheme->GetBlocksToMarkBad(counts, lists, r.markPage.data(), &r.newBadPages);
    // With the answer 2 the lists are not read. Otherwise they are copied for every socket, but
    // only active sockets enter r.info, which has to be complete before the reports below.
    if (r.blocksToMarkBad != 2) {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (lists[s] != nullptr) r.newBadBlocks[s].assign(lists[s], lists[s] + counts[s]);
            if (!(active & (1u << s))) continue;
            for (u32 b : r.newBadBlocks[s]) r.info.at(b) |= static_cast<u8>(1u << s);
        }
    }

    m_scheme->NewDevicesNotify();
    // Blocks are reported in ascending order, and the first non-zero answer ends the reports.
    for (u32 b = 0; b < m_geometry.DevBlocks && r.reportBadBlock == 0; ++b)
        if (r.info[b] != 0) r.reportBadBlock = m_scheme->ReportBadBlock(r.info[b], b);
    r.reportBack = m_scheme->ReportBackBadBlock(r.info.data());
    m_scheme->PostBadBlockInfo();
    r.readNotify = m_scheme->BadBlocksReadNotify();
    return r;
}

std::array<std::vector<u32>, MAX_SOCKET_NUM> SchemeHarness::Translations() {
    std::array<std::vector<u32>, MAX_SOCKET_NUM> map;
    const u32 blocks = m_scheme->NumBlocksProgGet();
    for (u32 b = 0; b < blocks; ++b) {
        u32 device[MAX_SOCKET_NUM];
        m_scheme->BlockNumTranslate(b, device);
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) map[s].push_back(device[s]);
    }
    return map;
}

ImagePageInfo SchemeHarness::WindowOver(std::vector<u8>& image) const {
    ImagePageInfo w;
    w.pData = image.data();
    // Points at the last byte itself, not one past it. The window borrows the image, which must
    // not be resized while the window is in use.
    w.pDataLast = image.empty() ? nullptr : image.data() + image.size() - 1;
    w.FirstBlock = 0;
    w.NumBlocks = m_geometry.DataBlocks;
    return w;
}

PageData SchemeHarness::Page(u32 block, u32 page, ImagePageInfo& window) {
    PageData pd;
    pd.words = m_scheme->NumWordsProgPerPageGet(block, page);
    u8* data[MAX_SOCKET_NUM] = {};
    m_scheme->PageDataGet(block, page, pd.mode, data, window);
    const u32 bytes = pd.words * (m_geometry.BusWidth / 8);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // In shared mode the pointer of socket 0 serves all sockets. The bytes are copied, so the
        // result does not depend on how long the scheme keeps its buffer.
        u8* p = pd.mode == BadBlockMgr::DATA_MODE_SHARED ? data[0] : data[s];
        if (p != nullptr) pd.data[s] = std::vector<u8>(p, p + bytes);
    }
    return pd;
}

DeviceContents SchemeHarness::Program(std::vector<u8>& image) {
    DeviceContents out;
    ImagePageInfo window = WindowOver(image);
    const u16 active = ActiveDUTMaskGet();
    const u32 blocks = std::min(m_scheme->NumBlocksProgGet(), m_geometry.DataBlocks);
    for (u32 b = 0; b < blocks; ++b) {
        u32 device[MAX_SOCKET_NUM];
        m_scheme->BlockNumTranslate(b, device);
        for (u32 p = 0; p < m_geometry.PagesPerBlock; ++p) {
            PageData pd = Page(b, p, window);
            for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
                if (!(active & (1u << s)) || !pd.data[s] || device[s] == 0xFFFFFFFFu) continue;
                // Device block 5, page 3 with 64 pages per block is key 323. If two logical blocks
                // map to one device block, the later data replaces the earlier.
                out[s][device[s] * m_geometry.PagesPerBlock + p] = std::move(*pd.data[s]);
            }
        }
    }
    return out;
}

std::vector<u8> PatternImage(const SchemeGeometry& g, u32 blocks) {
    const u32 pageBytes = g.PageBytes();
    std::vector<u8> image(std::size_t{blocks} * g.PagesPerBlock * pageBytes);
    for (std::size_t i = 0; i < image.size(); ++i) {
        const std::size_t n = i / pageBytes;
        // The sum is cut to a byte: page 37 starts with 259 & 0xFF = 3. As 7 is odd, 256
        // consecutive pages differ; page 256 looks like page 0 again.
        image[i] = static_cast<u8>(n * 7 + i % pageBytes);
    }
    return image;
}

}  // namespace kit
