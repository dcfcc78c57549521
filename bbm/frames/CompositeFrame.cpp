#include "bbm/frames/CompositeFrame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/LM_Phapi.h"
#include "platform/ose/ose.h"

namespace {

constexpr u32 kEnableProgVerifyRead = 1;

}  // namespace

CompositeFrame::~CompositeFrame() {
    // The pool returns its most recent block: the FlashFX scheme was built last.
    if (m_pFXBBM != nullptr) m_pFXBBM->DeleteObj();
    m_pFXBBM = nullptr;
    if (m_pFrontBBM != nullptr) m_pFrontBBM->DeleteObj();
    m_pFrontBBM = nullptr;
}

BadBlockMgr* CompositeFrame::Construct(BB_SCHEME_PARAMS* params, int id) {
    BBQueryFn fn = nullptr;
    if (!GetBBSchemeCallBack(id, &fn)) {
        char text[48];
        std::snprintf(text, sizeof text, "%s ID=0x%2X", "Unsupported ", static_cast<u32>(id));
        ReportError(ERR_RUNTIME, m_Texts.unsupportedLine, m_Texts.file, text);
    }
    const char* name = nullptr;
    if (!BBSchemeGetName(fn, &name))
        ReportError(ERR_RUNTIME, m_Texts.nameLine, m_Texts.file, "Error, BBM not contructed");
    char line[96];
    std::snprintf(line, sizeof line, "Bad blocking scheme = %s", name);
    LogPost(line);
    BadBlockMgr* scheme = nullptr;
    if (!BBSchemeContruct(fn, params, &scheme) || scheme == nullptr)
        ReportError(ERR_RUNTIME, m_Texts.constructLine, m_Texts.file, "Error, BBM not contructed");
    return scheme;
}

BadBlockMgr::BB_SCHEME_PARAMS CompositeFrame::OwnParams(u32 cut) const {
    return BB_SCHEME_PARAMS{
        m_DevBlocks - cut, m_DataBlocks - cut, m_PagesPerBlock, m_BlkBadMax,
        m_MainWords,       m_SpareWords,       m_pProgAPI,      static_cast<u8>(m_BusWidth),
        m_DieAvailStart,   m_DieDataStart,     m_DieAvailEnd,   m_DieDataEnd,
        m_WholeAvailMax};
}

void CompositeFrame::InitializeInner(int frontId, u32 cut, u32 reduce, const char* frontMissing,
                                     u32 frontLine, u32 fxLine) {
    if (m_pFrontBBM == nullptr) {
        BB_SCHEME_PARAMS front = OwnParams(0);
        m_pFrontBBM = Construct(&front, frontId);
    }
    if (m_pFXBBM == nullptr) {
        BB_SCHEME_PARAMS fx = OwnParams(reduce);
        m_pFXBBM = Construct(&fx, static_cast<int>(kFlashFxSchemeId));
    }
    if (m_pFrontBBM == nullptr) ReportError(ERR_RUNTIME, frontLine, m_Texts.file, frontMissing);
    m_pFrontBBM->Initialize();
    m_pFrontBBM->NewImageDataNotify();
    if (m_pFXBBM == nullptr) ReportError(ERR_RUNTIME, fxLine, m_Texts.file, "FX41 not contructed");
    m_pFXBBM->Initialize();
    m_pFXBBM->NewImageDataNotify();
    // Each inner Initialize registered its scheme with the platform layer; the scheme
    // the algorithm owns is this one.
    LM_Phapi::m_BBMgr_p = this;
    const u32 f = FlashFxBlocks();
    m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, f + cut - 2, true);
    m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, f + cut - 1, true);
    m_pProgAPI->BlockEnableCommit();
}

u32 CompositeFrame::ProgBlocks(u32 cut) {
    return std::min({m_DataBlocks, m_DevBlocks, FlashFxBlocks() + cut});
}

int CompositeFrame::SplitPageData(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                  ImagePageInfo& window, u32 cut, u32 rangeLine, u32 limit,
                                  u32 limitLine) {
    if (block >= NumBlocksProgGet() || page >= m_PagesPerBlock)
        ReportError(ERR_ADDR_RANGE, rangeLine, m_Texts.file, nullptr);
    const int result = BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block < FlashFxBlocks() + cut - 2 || page > 0)
        return m_pFrontBBM->PageDataGet(block, page, mode, data, window);
    if (block >= limit)
        ReportError(ERR_RUNTIME, limitLine, m_Texts.file, "PageDataGet() block_num over range!");
    const int fx = m_pFXBBM->PageDataGet(block - cut, page, mode, data, window);
    const u32 sockets = mode == DATA_MODE_SHARED ? 1 : MAX_SOCKET_NUM;
    for (u32 s = 0; s < sockets; ++s)
        if (data[s] != nullptr)
            std::memcpy(data[s] + m_MainBytes, kSpareMarker, sizeof kSpareMarker);
    return result != 0 ? result : fx;
}

void CompositeFrame::FlashFxTranslate(u32 block, u32 cut, u32* device) {
    m_pFXBBM->BlockNumTranslate(block - cut, device);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) device[s] += cut;
}

int CompositeFrame::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) {
    return BadBlockMgr::PageDataGetRead(block, page, data, window);
}

void CompositeFrame::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    m_pFrontBBM->NewDevicesNotify();
    m_pFXBBM->NewDevicesNotify();
}

int CompositeFrame::BadBlocksReadNotify() {
    const int base = BadBlockMgr::BadBlocksReadNotify();
    const int front = m_pFrontBBM->BadBlocksReadNotify();
    const int fx = m_pFXBBM->BadBlocksReadNotify();
    return base != 0 ? base : front != 0 ? front : fx;
}
