// "BBM ICERA 4bit ECC": the ICERA layout of the frame with one more header word (offset
// 56: the last block of boot code copy 3) and, per 528-byte fragment of each header and
// bitmap page, the 52 check bits of the 4-bit-correcting BCH code over GF(2^13)
// (x^13 + x^10 + x^8 + x^7 + x^5 + x^3 + x^2 + x + 1) at spare byte 8 + 16 j of the
// fragment's number: two little-endian words, the lower 32 bits, then the upper 20. The
// code only detects: a page whose check bits differ is not read.
#include <cstring>

#include "ByteOrder.h"
#include "bbm/BBSchemeFile.h"
#include "bbm/codec/Bch4Gf13.h"
#include "bbm/core/HostMemory.h"
#include "bbm/frames/IceraFrame.h"
#include "framework/LM_Phapi.h"

namespace {

constexpr IceraStyle kStyle{"BBMgr_ICERA_4bitECC.cpp", true, 8};
static_assert(Check(kStyle));

constexpr u32 kFieldPoly = 0x25AF;
// The shift register's feedback constant, upper 20 bits and lower 32 bits: the
// generator's coefficients x^0 .. x^51 from bit 51 down to bit 0.
constexpr u32 kParityFeedback[2] = {0x97479, 0x8D860000};
constexpr u32 kUpperMask = (1u << (kBch4Gf13ParityBits - 32)) - 1;
static_assert(kParityFeedback[0] <= kUpperMask);
// A fragment's message bits when it runs to the code's limit: 254 words and 11 bits.
constexpr u32 kLongMessageBits = 254 * 32 + 11;
static_assert(kLongMessageBits == kBch4Gf13MaxMessageBits);

}  // namespace

class BBMgr_ICERA_4bitECC : public IceraFrame {
  public:
    explicit BBMgr_ICERA_4bitECC(const ConstructionRecord& record) : IceraFrame(kStyle, record) {}
    ~BBMgr_ICERA_4bitECC() override = default;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // Slot 3: the frame's, then the code is checked against its feedback constant.
    void Initialize() override;
    // Table page n of the scan: each active socket's page, its check bits recomputed and
    // compared with the ones read; any difference ends the scan of this page (0), the
    // bits of the sockets before stay taken.
    int BB_TableAnalyzeResult(int n, u16** data) override;

    // The check bits of every fragment of a page (buffer order, page bytes), in place:
    // fragment j's 528 bytes, the last fragment's first 520 (its own check bits left out).
    void Calculate4bitECC(u8* page);
    // The shift register after the message of a fragment: the page bytes from `words`
    // taken as little-endian 32-bit words, each bit 0 first. (length + 3) / 4 words are
    // read; from length x 8 = 8139 on, 254 words and bits 0-10 of the next.
    // parity[0] = the lower 32 bits, parity[1] the upper 20.
    static void CalculateParity(const u8* words, u32 length, u32* parity);

  protected:
    u8* SealTablePage(u32 s, u8* devicePage) override;
};

void BBMgr_ICERA_4bitECC::Initialize() {
    IceraFrame::Initialize();
    // One message bit of 1 leaves the feedback constant itself in the register.
    const u8 one = 1;
    const u64 feedback = u64{kParityFeedback[0]} << 32 | kParityFeedback[1];
    if (Bch4Gf13ReflectedRemainder(kFieldPoly, &one, 1) != feedback)
        ExcErrorMsg(ERR_ASSERT, __LINE__, kStyle.file, "assert failed: parity feedback");
}

void BBMgr_ICERA_4bitECC::CalculateParity(const u8* words, u32 length, u32* parity) {
    const u32 bits = u64{length} * 8 >= kLongMessageBits ? kLongMessageBits : (length + 3) / 4 * 32;
    const u64 r = Bch4Gf13ReflectedRemainder(kFieldPoly, words, bits);
    parity[0] = static_cast<u32>(r);
    parity[1] = static_cast<u32>(r >> 32) & kUpperMask;
}

// Each group of four page bytes of the device's byte sequence is one little-endian word
// of the register's input, so the page is worked on in device order.
void BBMgr_ICERA_4bitECC::Calculate4bitECC(u8* page) {
    ToDeviceOrder(page);
    const u32 n = Fragments();
    for (u32 j = 0; j < n; ++j) {
        const u32 length = j + 1 == n ? kFragmentBytes - 8 : kFragmentBytes;
        u32 parity[2];
        CalculateParity(page + j * kFragmentBytes, length, parity);
        bo::PutLE32(page + FragmentCodeAt(j), parity[0]);
        bo::PutLE32(page + FragmentCodeAt(j) + 4, parity[1]);
    }
    ToDeviceOrder(page);  // back to the buffer's order
}

u8* BBMgr_ICERA_4bitECC::SealTablePage(u32 s, u8* devicePage) {
    ToDeviceOrder(devicePage);
    u8* work = m_WorkPage[s];
    std::memcpy(work, devicePage, m_PageBytes);
    Calculate4bitECC(work);
    return work;
}

int BBMgr_ICERA_4bitECC::BB_TableAnalyzeResult(int n, u16** data) {
    if (!IsTablePage(n)) return 0;
    HostArray<u8> saved;
    if (!saved.Allocate(*m_pProgAPI, m_SpareBytes)) Fail(__LINE__, "Unable to allocate memory");
    return AnalyzeTablePage(n, data, [this, &saved](u8* page) {
        std::memcpy(saved.get(), page + m_MainBytes, m_SpareBytes);
        Calculate4bitECC(page);
        return std::memcmp(saved.get(), page + m_MainBytes, m_SpareBytes) == 0;
    });
}

BB_SCHEME_CONSTRUCT(BBMgr_ICERA_4bitECC)
BB_SCHEME_REGISTER(BBMgr_ICERA_4bitECC, "BBM ICERA 4bit ECC", 0xF0, "BBMgr_ICERA_4bitECC",
                   BBMgr_ICERA_4bitECC::Construct)
