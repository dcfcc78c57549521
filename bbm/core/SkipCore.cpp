#include "bbm/core/SkipCore.h"

#include "bbm/BadBlockMgr.h"
#include "framework/LM_Phapi.h"

void SkipTranslateAll(BadBlockMgr& mgr, u32 logical, u32* device, u32 start, u32 line,
                      const char* file) {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u64 d = mgr.SkipTranslateSocket(s, logical, start);
        if (d >= mgr.m_DevBlocks) {
            if (mgr.m_pProgAPI != nullptr)
                mgr.m_pProgAPI->HostErrorReport(ERR_ADDR_RANGE, line, file, nullptr);
            ExcErrorMsg(ERR_ADDR_RANGE, static_cast<u16>(line), file, nullptr);
        }
        device[s] = static_cast<u32>(d);
    }
}
