// Sparse page storage of one die's array: a block costs a pointer until it is touched, a
// page costs nothing until it holds a cleared bit. An absent page reads all 0xFF.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace sim::nand {

class NandStore {
  public:
    NandStore(std::uint32_t blocks, std::uint32_t pagesPerBlock, std::uint32_t pageBytes)
        : m_pagesPerBlock(pagesPerBlock), m_pageBytes(pageBytes), m_blocks(blocks) {}

    // Copies the page into `out` (pageBytes bytes).
    void Read(std::uint32_t block, std::uint32_t page, std::uint8_t* out) const {
        const std::uint8_t* p = Find(block, page);
        if (p) {
            std::memcpy(out, p, m_pageBytes);
        } else {
            std::memset(out, 0xFF, m_pageBytes);
        }
    }

    // The page's bytes for writing, allocated (all 0xFF) on first use.
    std::uint8_t* Writable(std::uint32_t block, std::uint32_t page) {
        std::unique_ptr<Block>& b = m_blocks[block];
        if (!b) b = std::make_unique<Block>(m_pagesPerBlock);
        std::unique_ptr<std::uint8_t[]>& p = b->pages[page];
        if (!p) {
            p.reset(new std::uint8_t[m_pageBytes]);
            std::memset(p.get(), 0xFF, m_pageBytes);
        }
        return p.get();
    }

    bool Programmed(std::uint32_t block, std::uint32_t page) const {
        const Block* b = m_blocks[block].get();
        return b && b->programmed[page];
    }
    void SetProgrammed(std::uint32_t block, std::uint32_t page, bool programmed = true) {
        Writable(block, page);
        m_blocks[block]->programmed[page] = programmed ? 1 : 0;
    }

    // Every page back to 0xFF, every page unprogrammed, the memory returned.
    void Erase(std::uint32_t block) { m_blocks[block].reset(); }

  private:
    struct Block {
        explicit Block(std::uint32_t pages) : pages(pages), programmed(pages, 0) {}
        std::vector<std::unique_ptr<std::uint8_t[]>> pages;
        std::vector<std::uint8_t> programmed;
    };

    const std::uint8_t* Find(std::uint32_t block, std::uint32_t page) const {
        const Block* b = m_blocks[block].get();
        return b ? b->pages[page].get() : nullptr;
    }

    std::uint32_t m_pagesPerBlock;
    std::uint32_t m_pageBytes;
    std::vector<std::unique_ptr<Block>> m_blocks;
};

}  // namespace sim::nand
