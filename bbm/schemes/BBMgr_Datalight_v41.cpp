#include "bbm/schemes/BBMgr_Datalight_v41.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "bbm/BBSchemeFile.h"
#include "bbm/codec/DatalightEcc.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kEcc1Option = "ECC1 store from";
constexpr const char* kEcc2Option = "ECC2 store from";
constexpr const char* kHardwareEccOption = "Hardware ECC";
constexpr const char* kStatusOption = "Block Status Position";
constexpr const char* kHeaderEccOption = "FlashFX: Header ECC";
constexpr u16 kDefaultEcc1 = 12;
constexpr u16 kDefaultEcc2 = 8;
constexpr u16 kHardwareEccStatusPos = 3;
constexpr u8 kBlockStatusGood = 0x0F;

}  // namespace

void BBMgrDatalight_v41::PrintConstructLine() {
    ose::dbgprintf("BBMgrDatalight_v41 construct\n");
}

BBMgrDatalight_v41::~BBMgrDatalight_v41() {
    ose::dbgprintf("BBMgrDatalight_v41 Destruct()\n");
}

void BBMgrDatalight_v41::Initialize() {
    ose::dbgprintf("BBMgrDatalight_v41 Initialize()\n");
    BBMgrDatalight_v3::Initialize();

    m_ECC1Pos = kDefaultEcc1;
    m_ECC2Pos = kDefaultEcc2;
    const u32 eccLimit = m_SpareBytes >= kDclEccBytes ? m_SpareBytes - kDclEccBytes : 0;
    u32 v = 0;
    if (m_pProgAPI->SFValueGet(kEcc1Option, &v) && v <= eccLimit) m_ECC1Pos = static_cast<u16>(v);
    if (m_pProgAPI->SFValueGet(kEcc2Option, &v) && v <= eccLimit) m_ECC2Pos = static_cast<u16>(v);
    m_StatusPos = static_cast<u16>(m_ECC2Pos - 1);
    m_HardwareEcc = 0;
    if (m_pProgAPI->SFValueGet(kHardwareEccOption, &v) && v == 1) {
        m_HardwareEcc = 1;
        m_StatusPos = kHardwareEccStatusPos;
    }
    if (m_pProgAPI->SFValueGet(kStatusOption, &v)) m_StatusPos = static_cast<u16>(v);

    char line[96];
    if (m_HardwareEcc != 0)
        std::snprintf(line, sizeof line, "HW ECC will be used for the header.");
    else
        std::snprintf(line, sizeof line,
                      "Two copies of ECC result stored from #%u and #%u of spare area, 0 based.",
                      m_ECC1Pos, m_ECC2Pos);
    LogPost(line);
    if (m_StatusPos < m_SpareBytes) {
        std::snprintf(
            line, sizeof line,
            "Block Status is stored at #%uth byte of spare area, 0 based. will be updated",
            m_StatusPos);
        LogPost(line);
    }
    m_HeaderEcc = 1;
    if (m_pProgAPI->SFValueGet(kHeaderEccOption, &v) && v == 0) m_HeaderEcc = 0;
}

int BBMgrDatalight_v41::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                    ImagePageInfo& window) {
    const int result = BBMgrDatalight_v3::PageDataGet(block, page, mode, data, window);
    if (block < m_UserBlocks || page != 0 || m_HeaderEcc == 0) return result;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if (data[s] != nullptr) PutHeaderEcc(data[s]);
    return result;
}

void BBMgrDatalight_v41::PutHeaderEcc(u8* page) {
    u8* spare = page + m_MainBytes;
    if (m_StatusPos < m_SpareBytes) spare[m_StatusPos] = kBlockStatusGood;
    if (m_HardwareEcc != 0) return;
    if (m_BytesPerWord == 2) BBMgr_SwapEndian(page, m_PageBytes, nullptr, 16);
    const u32 distance = static_cast<u32>(std::abs(int{m_ECC1Pos} - int{m_ECC2Pos}));
    for (u32 i = 0; i < m_MainBytes / kDclSectorBytes; ++i) {
        const u32 e = DclEccGenerate(page + kDclSectorBytes * i, kDclSectorBytes);
        if (3 * i + 3 > distance) break;
        for (const u32 p : {u32{m_ECC1Pos}, u32{m_ECC2Pos}})
            if (p + 3 * i + kDclEccBytes <= m_SpareBytes) DclEccStore(e, spare + p + 3 * i);
    }
    if (m_BytesPerWord == 2) BBMgr_SwapEndian(page, m_PageBytes, nullptr, 16);
}

BB_SCHEME_CONSTRUCT(BBMgrDatalight_v41)
BB_SCHEME_REGISTER(BBMgrDatalight_v41, "Datalight FlashFX Pro 4.1", 0xD2, "BBMgr_Datalight_v41",
                   BBMgrDatalight_v41::Construct)
