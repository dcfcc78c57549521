// "Skip Bad Blocks" and the two product names that build the same scheme.
#include "bbm/schemes/BBMgr_Skip.h"

#include "bbm/BBSchemeFile.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip.cpp";

}  // namespace

BBMgr_Skip::BBMgr_Skip(const ConstructionRecord& record) : BadBlockMgr(record) {}

BBMgr_Skip::~BBMgr_Skip() {
    ose::dbgprintf("BBMgr_Skip: dtor\n");
}

void BBMgr_Skip::BlockNumTranslate(u32 logical, u32* device) {
    BlockNumTranslate(logical, device, 0);
}

u32 BBMgr_Skip::NumBlocksProgGet() {
    // Unsigned, as the device records give it: BlkBadMax never exceeds DevBlocks.
    const u32 room = m_DevBlocks - m_BlkBadMax;
    return m_DataBlocks < room ? m_DataBlocks : room;
}

u32 BBMgr_Skip::NumBlocksReadGet() {
    return NumBlocksProgGet();
}

void BBMgr_Skip::BlockNumTranslate(u32 logical, u32* device, u32 start) {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u64 d = SkipTranslateSocket(s, logical, start);
        if (d >= m_DevBlocks) ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
        device[s] = static_cast<u32>(d);
    }
}

BB_SCHEME_CONSTRUCT(BBMgr_Skip)

// All three names build a plain BBMgr_Skip and answer this file's name; no code looks
// at the two product IDs.
BB_SCHEME_REGISTER(BBMgr_Skip, "Skip Bad Blocks", 0x01, "BBMgr_Skip", BBMgr_Skip::Construct)
BB_SCHEME_REGISTER(BBMgr_Skip_AtmelLargepage, "Skip with Atmel BBM Largepage", 0xB5, "BBMgr_Skip",
                   BBMgr_Skip::Construct)
BB_SCHEME_REGISTER(BBMgr_Skip_3ByteECC, "Skip With 3 ByteECC", 0x116, "BBMgr_Skip",
                   BBMgr_Skip::Construct)
