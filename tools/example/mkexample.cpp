// Writes the example image the README's first job programs: a few blocks in device
// layout (2048 main + 64 spare bytes a page, 64 pages a block), every page different,
// so that a page that lands in the wrong place or a lost spare area shows in a dump.
// The bad-block mark bytes (spare bytes 0 and 1) stay 0xFF: an image never carries a
// mark of its own.
//
//   mkexample FILE [BLOCKS]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned kMainBytes = 2048;
constexpr unsigned kSpareBytes = 64;
constexpr unsigned kPagesPerBlock = 64;
constexpr unsigned kDefaultBlocks = 10;

std::vector<unsigned char> Page(unsigned block, unsigned page) {
    std::vector<unsigned char> bytes(kMainBytes + kSpareBytes, 0xFF);
    const unsigned n = block * kPagesPerBlock + page;
    char header[64];
    const int length =
        std::snprintf(header, sizeof header, "nandprog example: block %u page %u\n", block, page);
    for (unsigned i = 0; i < kMainBytes; ++i)
        bytes[i] = static_cast<unsigned char>(n * 131 + i * 7 + (i >> 8));
    for (int i = 0; i < length; ++i)
        bytes[static_cast<unsigned>(i)] = static_cast<unsigned char>(header[i]);
    // Spare bytes 2-5: the page number, big-endian.
    for (unsigned i = 0; i < 4; ++i)
        bytes[kMainBytes + 2 + i] = static_cast<unsigned char>(n >> (24 - 8 * i));
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: mkexample FILE [BLOCKS]\n");
        return 2;
    }
    const unsigned blocks =
        argc == 3 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : kDefaultBlocks;
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    for (unsigned b = 0; b < blocks; ++b)
        for (unsigned p = 0; p < kPagesPerBlock; ++p) {
            const std::vector<unsigned char> page = Page(b, p);
            out.write(reinterpret_cast<const char*>(page.data()),
                      static_cast<std::streamsize>(page.size()));
        }
    out.close();
    if (!out) {
        std::fprintf(stderr, "mkexample: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
