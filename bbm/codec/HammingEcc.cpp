// Software Hamming ECC generators. One computation of the 512-byte code serves every
// generator; they differ only in byte numbering, complement and destination.
#include "bbm/codec/HammingEcc.h"

#include <array>
#include <cstring>

#include "ByteOrder.h"

u8 ecc_gen[3];

namespace {

constexpr u32 kSectorBytes = 512;
constexpr u32 kStreamBytes = 256;

constexpr u8 Parity8(u32 v) {
    v &= 0xFF;
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return static_cast<u8>(v & 1);
}

constexpr std::array<u8, 256> MakeByteParity() {
    std::array<u8, 256> t{};
    for (u32 v = 0; v < 256; ++v) t[v] = Parity8(v);
    return t;
}
constexpr std::array<u8, 256> kByteParity = MakeByteParity();

// Column masks of the 512-byte code: bits whose index has bit j set / clear.
constexpr u8 kColumnOnes[3] = {0xAA, 0xCC, 0xF0};
constexpr u8 kColumnZeros[3] = {0x55, 0x33, 0x0F};

constexpr u32 Bit(u32 v, u32 k) {
    return (v >> k) & 1;
}

}  // namespace

namespace {

// Words of eight bytes, taken as a little-endian load: byte j of the word in bits 8j up.
constexpr u32 kWordBytes = 8;
// Words of a chunk, folded together: a power of two.
constexpr u32 kChunkWords = 64;
constexpr u32 kChunkBits = 6;  // log2 kChunkWords

u32 Parity64(u64 v) {
    v ^= v >> 32;
    v ^= v >> 16;
    v ^= v >> 8;
    return kByteParity[v & 0xFF];
}

// The XOR of the words of a chunk into `all`, and for each word-address bit k below
// kChunkBits the XOR of the words whose address (word index XOR wordXor) has it set
// into lines[k]. The words fold pairwise, level by level: at level k each value is the
// XOR of an aligned group of 2^k words, and of each pair of groups the one whose
// address bit k is set goes into lines[k].
void FoldChunk(const u8* data, u32 wordXor, u64* lines, u64& all) {
    u64 v[kChunkWords / 2];
    {  // level 0 straight from the data
        const u32 set = 1 ^ (wordXor & 1);
        u64 odd = 0;
        for (u32 i = 0; i < kChunkWords / 2; ++i) {
            const u64 even = bo::GetLE64(data + kWordBytes * (2 * i));
            const u64 next = bo::GetLE64(data + kWordBytes * (2 * i + 1));
            odd ^= set ? next : even;
            v[i] = even ^ next;
        }
        lines[0] ^= odd;
    }
    for (u32 k = 1, n = kChunkWords / 2; n > 1; ++k, n /= 2) {
        const u32 set = 1 ^ ((wordXor >> k) & 1);  // the member of a pair with bit k set
        u64 odd = 0;
        for (u32 i = 0; i < n / 2; ++i) {
            odd ^= v[2 * i + set];
            v[i] = v[2 * i] ^ v[2 * i + 1];
        }
        lines[k] ^= odd;
    }
    all ^= v[0];
}

}  // namespace

// Eight bytes a step. The XOR of all words gives the column parities and, byte by byte,
// the line parities of the address bits inside a word; the XOR of the words whose
// address has bit k set gives the line parity of address bit 3 + k.
u32 HammingParityPairs(const u8* data, u32 bytes, u32 addressBits, u32 addressXor) {
    const u32 addressMask = (1u << addressBits) - 1;
    const u32 wordXor = addressXor >> 3;
    const u32 words = bytes / kWordBytes;
    u64 lines[32] = {};  // by word-address bit
    u64 all = 0;
    u32 w = 0;
    for (; w + kChunkWords <= words; w += kChunkWords) {
        u64 chunk = 0;
        FoldChunk(data + kWordBytes * w, wordXor, lines, chunk);
        const u32 high = (w ^ wordXor) >> kChunkBits << kChunkBits;
        for (u32 k = kChunkBits; k < 29; ++k)
            if ((high >> k) & 1) lines[k] ^= chunk;
        all ^= chunk;
    }
    for (; w < words; ++w) {
        const u64 v = bo::GetLE64(data + kWordBytes * w);
        const u32 a = w ^ wordXor;
        for (u32 k = 0; k < 29; ++k)
            if ((a >> k) & 1) lines[k] ^= v;
        all ^= v;
    }
    u32 lines1 = 0;  // bit k: parity of the data bits whose byte address has bit k set
    for (u32 k = 3; k < addressBits; ++k) lines1 |= Parity64(lines[k - 3]) << k;
    for (u32 k = 0; k < 3 && k < addressBits; ++k) {
        u64 mask = 0;
        for (u32 j = 0; j < kWordBytes; ++j)
            if (((j ^ addressXor) >> k) & 1) mask |= u64{0xFF} << (8 * j);
        lines1 |= Parity64(all & mask) << k;
    }
    u32 columns = 0;  // XOR of all bytes
    for (u32 j = 0; j < kWordBytes; ++j) columns ^= static_cast<u32>(all >> (8 * j)) & 0xFF;
    for (u32 a = kWordBytes * words; a < bytes; ++a) {
        columns ^= data[a];
        if (kByteParity[data[a]]) lines1 ^= (a ^ addressXor) & addressMask;
    }
    lines1 &= addressMask;
    // LPk0 is the total parity XOR LPk1.
    const u32 lines0 = kByteParity[columns & 0xFF] ? lines1 ^ addressMask : lines1;
    u32 pairs = 0;
    for (u32 k = 0; k < addressBits; ++k)
        pairs |= Bit(lines1, k) << (2 * k + 1) | Bit(lines0, k) << (2 * k);
    for (u32 j = 0; j < 3; ++j)
        pairs |= u32{kByteParity[columns & kColumnOnes[j]]} << (2 * (addressBits + j) + 1) |
                 u32{kByteParity[columns & kColumnZeros[j]]} << (2 * (addressBits + j));
    return pairs;
}

namespace {

// The 24 bits for data numbered with byte address = offset XOR addressXor.
void Code512(const u8* data, u32 addressXor, u8 out[3]) {
    const u32 pairs = HammingParityPairs(data, kSectorBytes, 9, addressXor);
    out[0] = static_cast<u8>(pairs);
    out[1] = static_cast<u8>(pairs >> 8);
    out[2] = static_cast<u8>(pairs >> 16);
}

// The byte of a 32-bit word that a little-endian processor numbers 0 is its last.
constexpr u32 kLittleEndianWordXor = 3;

// ---- YAFFS 256-byte code ----

// Entry v: bit 7 parity of v & 0xF0, 6 of 0x0F, 5 of 0xCC, 4 of 0x33, 3 of 0xAA,
// 2 of 0x55, 1 zero, 0 parity of v.
constexpr std::array<u8, 256> MakeYaffsColumnParity() {
    constexpr u8 masks[8] = {0xFF, 0x00, 0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    std::array<u8, 256> t{};
    for (u32 v = 0; v < 256; ++v) {
        u8 e = 0;
        for (u32 bit = 0; bit < 8; ++bit)
            if (masks[bit] != 0) e |= static_cast<u8>(Parity8(v & masks[bit]) << bit);
        t[v] = e;
    }
    return t;
}
constexpr std::array<u8, 256> kYaffsColumnParity = MakeYaffsColumnParity();

struct YaffsParity {
    u32 CP;   // XOR of the column-parity entries
    u32 LP;   // XOR of the indices of odd rows
    u32 LPn;  // XOR of the complemented indices of odd rows
};

YaffsParity YaffsStream(const u8* stream) {
    YaffsParity p{0, 0, 0};
    for (u32 i = 0; i < kStreamBytes; ++i) {
        const u8 e = kYaffsColumnParity[stream[i]];
        p.CP ^= e;
        if (e & 1) {
            p.LP ^= i;
            p.LPn ^= i ^ 0xFF;
        }
    }
    return p;
}

// Each ECC byte holds four pairs, bit 7 first: the named bit of stream A, then the
// same bit of stream B.
enum YaffsValue : u8 { ZERO, LP, LPN, CP };
struct YaffsPairBit {
    YaffsValue value;
    u8 bit;
};
constexpr u32 kYaffsEccFirst = 8;
constexpr YaffsPairBit kYaffsLayout[6][4] = {
    {{LPN, 4}, {LPN, 3}, {LPN, 2}, {LPN, 1}}, {{LPN, 0}, {CP, 6}, {CP, 4}, {CP, 2}},
    {{LP, 1}, {LP, 0}, {CP, 7}, {CP, 5}},     {{CP, 3}, {LPN, 7}, {LPN, 6}, {LPN, 5}},
    {{ZERO, 0}, {ZERO, 0}, {LP, 7}, {LP, 6}}, {{LP, 5}, {LP, 4}, {LP, 3}, {LP, 2}},
};

u32 PairBit(const YaffsParity& p, YaffsPairBit sel) {
    switch (sel.value) {
        case LP:
            return Bit(p.LP, sel.bit);
        case LPN:
            return Bit(p.LPn, sel.bit);
        case CP:
            return Bit(p.CP, sel.bit);
        case ZERO:
            break;
    }
    return 0;
}

// Interleaves bits hi..hi-3 of the odd-row index parity r and its complement n into
// one byte, r first (r7 n7 r6 n6 ... from bit 7 down for hi = 7).
u8 trans_result(u32 r, u32 n, u32 hi) {
    u8 v = 0;
    for (u32 k = 0; k < 4; ++k) {
        const u32 shift = 6 - 2 * k;
        v |= static_cast<u8>(Bit(r, hi - k) << (shift + 1) | Bit(n, hi - k) << shift);
    }
    return v;
}

}  // namespace

void SmartMediaEcc21(const u8* data, u8* out) {
    // The YAFFS pass over a 256-byte stream yields the same parities: its column
    // entry holds CP0..CP5 in bits 2..7.
    const YaffsParity p = YaffsStream(data);
    const u32 columns = (p.CP >> 2) & 0x3F;
    out[0] = static_cast<u8>(~trans_result(p.LP, p.LPn, 3));
    out[1] = static_cast<u8>(~trans_result(p.LP, p.LPn, 7));
    out[2] = static_cast<u8>((~columns << 2) | 3);
}

void EccGen3(const u8* data, bool invert) {
    Code512(data, 0, ecc_gen);
    if (invert)
        for (u8& b : ecc_gen) b = static_cast<u8>(~b);
}

void make_ecc_512(const u8* data) {
    Code512(data, kLittleEndianWordXor, ecc_gen);
}

void EccGen_S(const u8* data, u8* out) {
    Code512(data, 0, out);
    for (u32 i = 0; i < 3; ++i) out[i] = static_cast<u8>(~out[i]);
}

void stream_split(const u16* words, u8* odd, u8* even) {
    const u8* bytes = reinterpret_cast<const u8*>(words);
    for (u32 i = 0; i < kStreamBytes; ++i) {
        const u8 h = bytes[2 * i];
        const u8 l = bytes[2 * i + 1];
        u8 o = 0;
        u8 e = 0;
        for (u32 k = 0; k < 4; ++k) {
            o |= static_cast<u8>(Bit(h, 2 * k + 1) << k | Bit(l, 2 * k + 1) << (k + 4));
            e |= static_cast<u8>(Bit(h, 2 * k) << k | Bit(l, 2 * k) << (k + 4));
        }
        odd[i] = o;
        even[i] = e;
    }
}

void yaffs_ECCCalculate(const u8* streamA, const u8* streamB, u8* out) {
    const YaffsParity a = YaffsStream(streamA);
    const YaffsParity b = YaffsStream(streamB);
    std::memset(out, 0xFF, 16);
    for (u32 n = 0; n < 6; ++n) {
        u8 v = 0;
        for (u32 pair = 0; pair < 4; ++pair) {
            const u32 shift = 6 - 2 * pair;
            v |= static_cast<u8>(PairBit(a, kYaffsLayout[n][pair]) << (shift + 1) |
                                 PairBit(b, kYaffsLayout[n][pair]) << shift);
        }
        out[kYaffsEccFirst + n] = v;
    }
}

void EccGen_ZUL6B(const u16* words, u8* out) {
    u8 odd[kStreamBytes];
    u8 even[kStreamBytes];
    stream_split(words, odd, even);
    yaffs_ECCCalculate(odd, even, out);
}
