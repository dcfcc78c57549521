// Sparse page storage of one die's array. A block costs a null pointer until one of its
// pages is written; then all its pages share one allocation, of which only the pages
// written since the last erase are ever filled (the others stay untouched memory). A page
// never written reads all 0xFF and is answered without being materialised.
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

    // The page's bytes (pageBytes of them), or null while the page reads all 0xFF.
    const std::uint8_t* Find(std::uint32_t block, std::uint32_t page) const {
        const Block* b = m_blocks[block].get();
        if (b == nullptr || (b->state[page] & kHeld) == 0) return nullptr;
        return b->Page(page, m_pageBytes);
    }

    // Copies the page into `out` (pageBytes bytes).
    void Read(std::uint32_t block, std::uint32_t page, std::uint8_t* out) const {
        const std::uint8_t* p = Find(block, page);
        if (p) {
            std::memcpy(out, p, m_pageBytes);
        } else {
            std::memset(out, 0xFF, m_pageBytes);
        }
    }

    // The page's bytes for writing, all 0xFF on first use since the block's last erase
    // (left as they are when the caller overwrites every byte: `fill` false).
    std::uint8_t* Writable(std::uint32_t block, std::uint32_t page, bool fill = true) {
        std::unique_ptr<Block>& b = m_blocks[block];
        if (!b) {
            b = std::make_unique<Block>(m_pagesPerBlock, m_pageBytes);
            m_bytesHeld += static_cast<std::uint64_t>(m_pagesPerBlock) * m_pageBytes;
        }
        std::uint8_t* p = b->Page(page, m_pageBytes);
        if ((b->state[page] & kHeld) == 0) {
            if (fill) std::memset(p, 0xFF, m_pageBytes);
            b->state[page] |= kHeld;
        }
        return p;
    }

    // Program physics: every bit that is 0 in `data` (pageBytes bytes) cleared in the page,
    // new = old AND data; a page that reads all 0xFF takes `data` as it stands.
    void ClearBits(std::uint32_t block, std::uint32_t page, const std::uint8_t* data) {
        if (Find(block, page) == nullptr) {
            std::memcpy(Writable(block, page, false), data, m_pageBytes);
            return;
        }
        std::uint8_t* cells = Writable(block, page);
        std::uint32_t i = 0;
        for (; i + 8 <= m_pageBytes; i += 8) {
            std::uint64_t c, v;
            std::memcpy(&c, cells + i, 8);
            std::memcpy(&v, data + i, 8);
            c &= v;
            std::memcpy(cells + i, &c, 8);
        }
        for (; i < m_pageBytes; ++i) cells[i] &= data[i];
    }

    bool Programmed(std::uint32_t block, std::uint32_t page) const {
        const Block* b = m_blocks[block].get();
        return b && (b->state[page] & kProgrammed) != 0;
    }
    void SetProgrammed(std::uint32_t block, std::uint32_t page, bool programmed = true) {
        Writable(block, page);
        std::uint8_t& state = m_blocks[block]->state[page];
        state = static_cast<std::uint8_t>(programmed ? state | kProgrammed : state & ~kProgrammed);
    }

    // Every page back to 0xFF, every page unprogrammed, the memory returned.
    void Erase(std::uint32_t block) {
        if (!m_blocks[block]) return;
        m_blocks[block].reset();
        m_bytesHeld -= static_cast<std::uint64_t>(m_pagesPerBlock) * m_pageBytes;
    }

    // Bytes of page storage allocated: whole blocks, for the blocks written since their erase.
    std::uint64_t BytesHeld() const { return m_bytesHeld; }

  private:
    static constexpr std::uint8_t kHeld = 1;        // the page's bytes are valid
    static constexpr std::uint8_t kProgrammed = 2;  // programmed since the block's erase

    struct Block {
        // The page bytes are left uninitialised: memory of pages never written is not touched.
        Block(std::uint32_t pages, std::uint32_t pageBytes)
            : bytes(new std::uint8_t[static_cast<std::size_t>(pages) * pageBytes]),
              state(pages, 0) {}
        std::uint8_t* Page(std::uint32_t page, std::uint32_t pageBytes) const {
            return bytes.get() + static_cast<std::size_t>(page) * pageBytes;
        }
        std::unique_ptr<std::uint8_t[]> bytes;
        std::vector<std::uint8_t> state;
    };

    std::uint32_t m_pagesPerBlock;
    std::uint32_t m_pageBytes;
    std::vector<std::unique_ptr<Block>> m_blocks;
    std::uint64_t m_bytesHeld = 0;
};

}  // namespace sim::nand
