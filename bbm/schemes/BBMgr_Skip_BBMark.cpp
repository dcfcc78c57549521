// "Skip with Specail Bad Block Mark": the plain skip for devices whose factory marks
// are not where the NAND algorithm looks by default. The scheme hands the algorithm a
// mark-code list built from two options: which spare positions the scan tests and
// the mark programming writes.
#include <cstdio>
#include <iterator>

#include "bbm/BBSchemeFile.h"
#include "bbm/core/MarkCodes.h"
#include "bbm/frames/SkipFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_BBMark.cpp";
constexpr SkipStyle kSkipStyle{kFile};
static_assert(Check(kSkipStyle));

constexpr const char* kOptionMarkOffset = "Bad Block Marker Offset";
constexpr const char* kOptionMarkMasks = "Bad Block Mark Masks";

// Codes of the list (one per spare-area bus word, in read order).

constexpr u32 kListEntries = 32;
constexpr u32 kEndEntry = kListEntries - 1;
// The positions every list examines besides the option's.
constexpr u32 kFixedMarkEntries[] = {0, 5};

// The code of the examined positions on a 16-bit bus, by "Bad Block Mark Masks"; a
// value beyond the table examines nothing. An 8-bit bus always tests the byte.
constexpr u16 kBus16Codes[] = {markcode::kWord, markcode::kLowByte, markcode::kHighByte};

}  // namespace

class BBMgr_Skip_BBMark : public SkipFrame {
  public:
    BBMgr_Skip_BBMark(const ConstructionRecord& record) : SkipFrame(kSkipStyle, record) {}

    ~BBMgr_Skip_BBMark() override { ose::dbgprintf("BBMgr_Skip_BBMark: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // The base set-up; the list is built by the first Initialize that gets its options
    // and kept from then on, whatever the options say later.
    void Initialize() override {
        BadBlockMgr::Initialize();
        if (!m_pSpecialBBmark.Held()) BuildMarkList();
    }

    // Only a built list is offered: without one the algorithm keeps its own marks.
    int HasSpecialBBmark() override { return m_pSpecialBBmark.HasSpecialBBmark(); }
    u16* GetSpecialBBmark() override { return m_pSpecialBBmark.Codes(); }

    // kListEntries codes in the host's memory; none until built, or when the host had
    // no memory for it.
    MarkCodeList m_pSpecialBBmark;

  private:
    // The options are read and checked before anything is allocated, so a failed
    // Initialize leaves no half-built list behind and the next one tries again.
    void BuildMarkList() {
        u32 offset = 0;
        SFValueGetPrivate(kOptionMarkOffset, &offset, __LINE__, kFile);
        u32 masks = 0;
        m_pProgAPI->SFValueGet(kOptionMarkMasks, &masks);
        if (m_BusWidth != 8 && m_BusWidth != 16)
            ReportError(ERR_RUNTIME, __LINE__, kFile,
                        "device data width specified niether 16 nor 8!?");
        // Entry 31 is the end code; a position on or beyond it would leave the list
        // without an end or write outside it.
        if (offset >= kEndEntry) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "%s %u is beyond the mark list (0 to %u)",
                          kOptionMarkOffset, offset, kEndEntry - 1);
            ReportError(ERR_RUNTIME, __LINE__, kFile, msg);
        }
        u16 code = markcode::kLowByte;
        if (m_BusWidth == 16)
            code = masks < std::size(kBus16Codes) ? kBus16Codes[masks] : markcode::kNone;

        if (!m_pSpecialBBmark.Build(*m_pProgAPI, kListEntries)) return;
        m_pSpecialBBmark.Set(kEndEntry, markcode::kEnd);
        for (u32 at : kFixedMarkEntries) m_pSpecialBBmark.Set(at, code);
        m_pSpecialBBmark.Set(offset, code);
    }
};

BB_SCHEME_CONSTRUCT(BBMgr_Skip_BBMark)

BB_SCHEME_REGISTER(BBMgr_Skip_BBMark, "Skip with Specail Bad Block Mark", 0x3C, "BBMgr_Skip_BBMark",
                   BBMgr_Skip_BBMark::Construct)
