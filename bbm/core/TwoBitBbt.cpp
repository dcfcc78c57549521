#include "bbm/core/TwoBitBbt.h"

#include <cstring>

namespace bbt {

namespace {

const u8* Signature(Copy copy) {
    return copy == Copy::Main ? kMainSignature : kMirrorSignature;
}

}  // namespace

void WriteHeader(u8* page, const TwoBitBbtLayout& l, Copy copy) {
    u8* h = page + l.headerOffset;
    std::memcpy(h, Signature(copy), kSignatureBytes);
    h[4] = l.version;
    h[5] = 0xFF;
    h[6] = 0xFF;
}

bool HasHeader(const u8* page, const TwoBitBbtLayout& l, Copy copy) {
    const u8* h = page + l.headerOffset;
    return std::memcmp(h, Signature(copy), kSignatureBytes) == 0 && h[4] == l.version &&
           h[5] == 0xFF;
}

void MarkBad(u8* page, const TwoBitBbtLayout& l, u32 block) {
    page[TableByteOffset(l, block / 4)] &= static_cast<u8>(~(3u << (2 * (block % 4))));
}

}  // namespace bbt
