// "BBM ICERA": the ICERA header blocks, boot code copies and file-system partitions of
// the frame, each header and bitmap page protected by a 14-bit code per 528-byte
// fragment at spare byte 8 + 16 j of the fragment's number (low byte first).
#include <cstring>

#include "ByteOrder.h"
#include "bbm/BBSchemeFile.h"
#include "bbm/codec/HammingEcc.h"
#include "bbm/frames/IceraFrame.h"
#include "framework/LM_Phapi.h"
#include "platform/ose/ose.h"

namespace {

constexpr IceraStyle kStyle{"BBMgr_ICERA.cpp", false, 2};
static_assert(Check(kStyle));

// Byte addresses of a fragment need 10 bits.
constexpr u32 kFragmentAddressBits = 10;
static_assert(IceraFrame::kFragmentBytes <= 1u << kFragmentAddressBits);

}  // namespace

class BBMgr_ICERA : public IceraFrame {
  public:
    explicit BBMgr_ICERA(const ConstructionRecord& record) : IceraFrame(kStyle, record) {}
    ~BBMgr_ICERA() override = default;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // Table page n of the scan: every active socket's bitmap page is taken when each of
    // its fragments carries its code; the first mismatch rejects the page (0).
    int BB_TableAnalyzeResult(int n, u16** data) override;

    // The 14-bit code of `length` bytes (a multiple of 4, at most 1024): bits 4-13 the
    // XOR of the byte indices of the bytes of odd parity, bits 0-3 sums of the column
    // parities c0-c7 (c_i the parity of bit i over all bytes): b0 = c0^c1^c5^c6^c7,
    // b1 = c1^c3^c4^c7, b2 = c0^c1^c2^c4^c6, b3 = c0^c2^c3^c5.
    static u32 mphalnand_ECCCalculate(const unsigned char* data, u32 length);

  protected:
    u8* SealTablePage(u32 s, u8* devicePage) override;

  private:
    // Checks (and rewrites) every fragment's code of a page in device order; false at the
    // first mismatch, its details on the debug output.
    bool CodesMatch(u8* devicePage);
};

u32 BBMgr_ICERA::mphalnand_ECCCalculate(const unsigned char* data, u32 length) {
    const u32 bytes = length / 4 * 4;
    u32 x = 0;
    for (u32 i = 0; i < bytes; ++i) x ^= data[i];
    auto c = [x](u32 i) { return x >> i & 1u; };
    const u32 low = (c(0) ^ c(1) ^ c(5) ^ c(6) ^ c(7)) | (c(1) ^ c(3) ^ c(4) ^ c(7)) << 1 |
                    (c(0) ^ c(1) ^ c(2) ^ c(4) ^ c(6)) << 2 | (c(0) ^ c(2) ^ c(3) ^ c(5)) << 3;
    // The parity pairs' "set" halves: bit k of the XOR of the odd bytes' indices.
    const u32 pairs = HammingParityPairs(data, length, kFragmentAddressBits);
    u32 r = 0;
    for (u32 k = 0; k < kFragmentAddressBits; ++k) r |= (pairs >> (2 * k + 1) & 1u) << k;
    return r << 4 | low;
}

// Fragments in order: a later fragment covers the codes of the earlier ones as written.
u8* BBMgr_ICERA::SealTablePage(u32 /*s*/, u8* devicePage) {
    for (u32 j = 0; j < Fragments(); ++j) {
        u8* code = devicePage + FragmentCodeAt(j);
        code[0] = code[1] = 0;
        const u32 ecc = mphalnand_ECCCalculate(devicePage + j * kFragmentBytes, kFragmentBytes);
        bo::PutLE16(code, static_cast<u16>(ecc));
    }
    ToDeviceOrder(devicePage);  // back to the buffer's order
    return devicePage;
}

bool BBMgr_ICERA::CodesMatch(u8* devicePage) {
    for (u32 j = 0; j < Fragments(); ++j) {
        u8* code = devicePage + FragmentCodeAt(j);
        const u16 stored = bo::GetLE16(code);
        code[0] = code[1] = 0;
        const u32 ecc = mphalnand_ECCCalculate(devicePage + j * kFragmentBytes, kFragmentBytes);
        bo::PutLE16(code, static_cast<u16>(ecc));
        if (stored == ecc) continue;
        ose::dbgprintf("ICERA: fragment %u holds 0x%04X, its code is 0x%04X\n", j,
                       static_cast<unsigned>(stored), ecc);
        return false;
    }
    return true;
}

int BBMgr_ICERA::BB_TableAnalyzeResult(int n, u16** data) {
    if (!IsTablePage(n)) return 0;
    return AnalyzeTablePage(n, data, [this](u8* page) {
        ToDeviceOrder(page);
        return CodesMatch(page);
    });
}

BB_SCHEME_CONSTRUCT(BBMgr_ICERA)
BB_SCHEME_REGISTER(BBMgr_ICERA, "BBM ICERA", 0x98, "BBMgr_ICERA", BBMgr_ICERA::Construct)
