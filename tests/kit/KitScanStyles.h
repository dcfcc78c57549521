// Page-check and table-style answers for the kit scheme, so that a test can run the
// NAND algorithm's scheme-driven scans and see what reached the scheme.
#pragma once

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "kit/KitSchemes.h"

namespace kit {

// What a page-check scan handed to the scheme: per (block, n) the page asked for and
// the mismatch bits of every bus word.
struct PageCheckRecord {
    std::vector<u8> badSockets;                // per device block: sockets whose mark word differed
    std::vector<std::pair<int, int>> queried;  // (block, page) in call order
};

// Page check of one word: page `page` of every block, bus word `word` compared in its
// low byte with 0xFF (the factory mark of an 8-bit device at spare byte word -
// mainWords). The analysis marks the sockets whose word differed and the scheme
// hands that array back. `record` is filled as the scan runs.
KitAnswers PageCheckAnswers(u32 devBlocks, u32 pageWords, u32 word, int page,
                            std::shared_ptr<PageCheckRecord> record);

// What a table-style scan handed to the scheme: per table page n, the four sockets'
// words of that page.
struct TableRecord {
    std::vector<std::array<std::vector<u16>, MAX_SOCKET_NUM>> pages;
};

// Table style over the given (block, page) list. Each socket's table page holds, in
// its main bytes, a count N and then N little-endian 16-bit bad blocks; the scheme
// hands those back as the bad-block information (bit s for socket s).
KitAnswers TableAnswers(std::vector<std::pair<int, int>> tablePages, u32 pageWords, u32 devBlocks,
                        std::shared_ptr<TableRecord> record);

// A table page in the format TableAnswers reads: count, then the blocks.
std::vector<u8> TablePage(const std::vector<u16>& badBlocks, u32 pageBytes);

}  // namespace kit
