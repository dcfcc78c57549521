// Software Hamming ECC generators. One computation of the 512-byte code serves every
// generator; they differ only in byte numbering, complement and destination.
#include "bbm/codec/HammingEcc.h"

#include <array>
#include <cstring>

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

u32 HammingParityPairs(const u8* data, u32 bytes, u32 addressBits, u32 addressXor) {
    const u32 addressMask = (1u << addressBits) - 1;
    u32 columns = 0;  // XOR of all bytes
    u32 lines = 0;    // XOR of the addresses of bytes with odd parity
    for (u32 a = 0; a < bytes; ++a) {
        columns ^= data[a];
        if (kByteParity[data[a]]) lines ^= (a ^ addressXor) & addressMask;
    }
    // LPk0 is the total parity XOR LPk1.
    const u32 lines1 = lines;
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
