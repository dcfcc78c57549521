// "None": every logical block goes to the device block of the same number on every
// socket, and every bad block is accepted.
#include "bbm/BBSchemeFile.h"
#include "bbm/BadBlockMgr.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_None.cpp";
// Where option "Bad Block Marker Offset" = 1 moves the mark on a 2048-word page.
constexpr u32 kMovedMarkOffset = 48;

}  // namespace

class BBMgr_None : public BadBlockMgr {
  public:
    BBMgr_None(const ConstructionRecord& record) : BadBlockMgr(record) {
        ApplyMarkOffsetOption(kMovedMarkOffset, __LINE__, kFile);
    }
    ~BBMgr_None() override { ose::dbgprintf("BBMgr_None: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void BlockNumTranslate(u32 logical, u32* device) override {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) device[s] = logical;
    }
    u32 NumBlocksProgGet() override {
        return m_DevBlocks < m_DataBlocks ? m_DevBlocks : m_DataBlocks;
    }
    u32 NumBlocksReadGet() override { return m_DataBlocks; }
    int BadBlocksReadNotify() override { return 0; }
};

BB_SCHEME_CONSTRUCT(BBMgr_None)
BB_SCHEME_REGISTER(BBMgr_None, "None", 0, "BBMgr_None", BBMgr_None::Construct)
