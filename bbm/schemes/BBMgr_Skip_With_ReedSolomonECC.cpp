// "Skip With ReedSolomonECC": the plain skip under a product's name. It keeps four
// page buffers and a byte-swap helper for its product's ECC work, which nothing here
// uses.
#include <cstring>

#include "bbm/BBSchemeFile.h"
#include "bbm/schemes/BBMgr_Skip.h"
#include "platform/ose/ose.h"

class BBMgr_Skip_With_ReedSolomonECC : public BBMgr_Skip {
  public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Skip_With_ReedSolomonECC() override {
        for (u8*& buffer : m_pPageBuf) {
            if (buffer != nullptr) m_pProgAPI->HostFree(buffer);
            buffer = nullptr;
        }
        ose::dbgprintf("BBMgr_Skip_With_ReedSolomonECC: dtor\n");
    }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        BadBlockMgr::Initialize();
        u32 markPosition = 0;
        m_pProgAPI->SFValueGet("BB: mark position", &markPosition);
        for (u8*& buffer : m_pPageBuf) {
            if (buffer != nullptr) continue;
            buffer = static_cast<u8*>(m_pProgAPI->HostMalloc(m_PageBytes));
            if (buffer != nullptr) std::memset(buffer, 0, m_PageBytes);
        }
    }
    int BadBlocksReadNotify() override {
        const int result = BadBlockMgr::BadBlocksReadNotify();
        u32 fill = 0;
        m_pProgAPI->SFValueGet("Fill00 to Initial BB", &fill);
        ose::dbgprintf("m_bSetBBTable = %d\n", 1);
        return result;
    }
    // Slot 46: swaps the two bytes of each 16-bit word of the first count bytes, in
    // place; an odd count is error 553.
    virtual void SwapBuff(u8* buffer, u32 count) {
        if (count != 0) BBMgr_SwapEndian(buffer, count, nullptr, 16);
    }

    u8* m_pPageBuf[MAX_SOCKET_NUM] = {};  // page bytes each, host memory, cleared
};

BB_SCHEME_CONSTRUCT(BBMgr_Skip_With_ReedSolomonECC)
BB_SCHEME_REGISTER(BBMgr_Skip_With_ReedSolomonECC, "Skip With ReedSolomonECC", 0xF2,
                   "BBMgr_Skip_With_ReedSolomonECC", BBMgr_Skip_With_ReedSolomonECC::Construct)
