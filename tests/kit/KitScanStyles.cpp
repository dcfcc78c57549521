/*
 * Builds KitAnswers whose callbacks play the scheme's part in page-check and table scans. The
 * callbacks of one scan share a record through a shared_ptr: the analysis step fills it and
 * getBadBlockInfo reads it back, so that query belongs after the scan. TablePage writes the byte
 * layout that the table decoder reads.
 */
#include "kit/KitScanStyles.h"

#include <algorithm>

namespace kit {

KitAnswers PageCheckAnswers(u32 devBlocks, u32 pageWords, u32 word, int page,
                            std::shared_ptr<PageCheckRecord> record) {
    // Sized up front because the analysis indexes by block without a bounds check; scanned blocks
    // must stay below devBlocks.
    record->badSockets.assign(devBlocks, 0);
    KitAnswers a;
    a.queryStyle = BadBlockMgr::BBMARK_PAGECHECK;
    a.markNumPages = [](int) { return 1; };
    a.markQueryPage = [record, pageWords, word, page](int block, int, int& pageOut, u16* data,
                                                      u16* mask) {
        pageOut = page;
        std::fill(data, data + pageWords, u16{0xFFFF});
        std::fill(mask, mask + pageWords, u16{0xFFFF});
        // Clear mask bits are the compared ones, so only this word's low byte counts.
        mask[word] = 0xFF00;
        record->queried.emplace_back(block, page);
        return 1;
    };
    a.markAnalyze = [record, word](int block, int, u16* read) -> u16 {
        // The low nibble is the socket mask: 0x0005 is stored as 5 and returned as 0x0500.
        const u8 bad = static_cast<u8>(read[word] & 0x0F);
        record->badSockets[static_cast<std::size_t>(block)] = bad;
        return static_cast<u16>(bad << 8);
    };
    a.getBadBlockInfo = [record](BadBlockMgr& s, u8* info) {
        std::copy(record->badSockets.begin(), record->badSockets.end(), info);
        (void)s;
        return 1;
    };
    return a;
}

KitAnswers TableAnswers(std::vector<std::pair<int, int>> tablePages, u32 pageWords, u32 devBlocks,
                        std::shared_ptr<TableRecord> record) {
    KitAnswers a;
    a.queryStyle = BadBlockMgr::BBMARK_TABLE;
    const int count = static_cast<int>(tablePages.size());
    a.tableNumPages = [count] { return count; };
    a.tableQueryPage = [tablePages](int n, int& block, int& page) {
        block = tablePages[static_cast<std::size_t>(n)].first;
        page = tablePages[static_cast<std::size_t>(n)].second;
        return 1;
    };
    a.tableAnalyze = [record, pageWords](int, u16** data) {
        std::array<std::vector<u16>, MAX_SOCKET_NUM> page;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) page[s].assign(data[s], data[s] + pageWords);
        record->pages.push_back(std::move(page));
        return 1;
    };
    a.getBadBlockInfo = [record, devBlocks](BadBlockMgr&, u8* info) {
        if (record->pages.empty()) return 0;
        const auto& page = record->pages.front();
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            const std::vector<u16>& w = page[s];
            const u32 n = w[0] & 0xFF;
            // The size test ends the loop when the count, say 0xFF from an erased page, exceeds
            // what the page holds.
            for (u32 k = 0; k < n && 2 + 2 * k < w.size(); ++k) {
                // Each word carries one table byte in its low half: words 0x34 and 0x01 give block
                // 0x134.
                const u32 block = (w[1 + 2 * k] & 0xFF) | (w[2 + 2 * k] & 0xFF) << 8;
                if (block < devBlocks) info[block] |= static_cast<u8>(1u << s);
            }
        }
        return 1;
    };
    return a;
}

std::vector<u8> TablePage(const std::vector<u16>& badBlocks, u32 pageBytes) {
    std::vector<u8> page(pageBytes, 0xFF);
    // The count is one byte and the writes below are unchecked: pass at most 255 blocks and a
    // pageBytes of at least 1 + 2 * count.
    page[0] = static_cast<u8>(badBlocks.size());
    for (std::size_t k = 0; k < badBlocks.size(); ++k) {
        page[1 + 2 * k] = static_cast<u8>(badBlocks[k] & 0xFF);
        page[2 + 2 * k] = static_cast<u8>(badBlocks[k] >> 8);
    }
    return page;
}

}  // namespace kit
