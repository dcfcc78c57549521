// "Skip With ReedSolomonECC": the plain skip under a product's name. It keeps four
// page buffers and a byte-swap helper for its product's ECC work, which nothing here
// uses.
#include "bbm/BBSchemeFile.h"
#include "bbm/core/HostMemory.h"
#include "bbm/schemes/BBMgr_Skip.h"
#include "platform/ose/ose.h"

class BBMgr_Skip_With_ReedSolomonECC : public BBMgr_Skip {
  public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Skip_With_ReedSolomonECC() override {
        ose::dbgprintf("BBMgr_Skip_With_ReedSolomonECC: dtor\n");
    }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        BadBlockMgr::Initialize();
        u32 markPosition = 0;
        m_pProgAPI->SFValueGet("BB: mark position", &markPosition);
        // A socket the host has no memory for goes without; nothing here uses them.
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            m_pPageBuf.Array(s).AllocateFilled(*m_pProgAPI, m_PageBytes, 0);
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

    SocketPages m_pPageBuf;  // page bytes each, host memory, cleared
};

BB_SCHEME_CONSTRUCT(BBMgr_Skip_With_ReedSolomonECC)
BB_SCHEME_REGISTER(BBMgr_Skip_With_ReedSolomonECC, "Skip With ReedSolomonECC", 0xF2,
                   "BBMgr_Skip_With_ReedSolomonECC", BBMgr_Skip_With_ReedSolomonECC::Construct)
