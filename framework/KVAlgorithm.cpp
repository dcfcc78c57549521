#include "KVAlgorithm.h"

#include "FlashAlg64.h"
#include "framework/LM_Phapi.h"
#include "platform/ose/ose.h"

using ose::dbgprintf;

KVAlgorithm::KVAlgorithm(DEVPARMS* parms, DEVPINS* pins)
    : KVAlgorithm(parms, pins, ALGO_TYPE_KVALGORITHM, PROG_API_PLAIN) {}

KVAlgorithm::KVAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E algoType,
                         PROG_API_TYPE_E apiType)
    : m_DevParms_p(parms), m_DevPins_p(pins), m_AlgoType(algoType), m_ProgAPIType(apiType) {
    dbgprintf("KVAlgorithm Constructed\n");
}

void KVAlgorithm::ProgApiPtrSet(ProgAPI* api) {
    m_ProgAPI_p = api;
    if (APITypeGet() == PROG_API_FLASH) LM_Phapi::LMRegisterAPI(static_cast<FlashProgAPI*>(api));
}

void KVAlgorithm::Initialize() {
    ProgAPI* api = m_ProgAPI_p;
    if (api == nullptr) return;
    m_BaseAddrA1 = api->BaseAddrA();
    m_GangSktBaseAddr1 = api->GangSktBaseAddr();
    m_BaseAddrA2 = api->BaseAddrA();
    m_GangSktBaseAddr2 = api->GangSktBaseAddr();
    m_BaseAddrA3 = api->BaseAddrA();
    m_GangSktBaseAddr3 = api->GangSktBaseAddr();
    m_CompareDataAddr = api->CompareDataAddr();
    m_CompareMaskAddr = api->CompareMaskAddr();
    dbgprintf("KVAlgorithm Initialized\n");
}

DEVPARMS* KVAlgorithm::GetDevParms() {
    return m_DevParms_p;
}
DEVPINS* KVAlgorithm::GetDevPins() {
    return m_DevPins_p;
}
u32 KVAlgorithm::AlgoTypeGet() {
    return m_AlgoType;
}
AlgorithmTypes::PROG_API_TYPE_E KVAlgorithm::APITypeGet() {
    return m_ProgAPIType;
}

void KVAlgorithm::PowerUp() {
    m_ProgAPI_p->Supply1Set(m_DevParms_p->Supply1Value, 1);
    m_ProgAPI_p->Supply2Set(m_DevParms_p->Supply2Value, 1);
    m_ProgAPI_p->Supply3Set(m_DevParms_p->Supply3Value, 1);
}

void KVAlgorithm::PowerDown() {
    m_ProgAPI_p->Supply1Set(0, 1);
    m_ProgAPI_p->Supply2Set(0, 1);
    m_ProgAPI_p->Supply3Set(0, 1);
}

void KVAlgorithm::ReportNotSupported(const char* file, u16 line) {
    LM_Phapi::ExceptionThrow(ERR_NOT_SUPPORTED, line, file, nullptr);
}

void KVAlgorithm::AlgorithmDestruct(KVAlgorithm* view) {
    if (view == nullptr) return;
    switch (view->AlgoTypeGet()) {
        case ALGO_TYPE_3:
        case ALGO_TYPE_4:
            delete static_cast<FlashAlg*>(view);
            return;
        case ALGO_TYPE_STDNAND:
        case ALGO_TYPE_8:
        case ALGO_TYPE_9: {
            auto* object = static_cast<FlashAlg64*>(static_cast<FlashAlg*>(view));
            AlgImagePaging* paging = object;
            if (view->m_AlgoType & ALGO_TYPE_POOL_FLAG) {
                dbgprintf("KVAlg Destruct: manual delete from LM_Phapi buffer\n");
                paging->~AlgImagePaging();
                LM_Phapi::AlignedBufFree(object);
            } else {
                delete paging;
            }
            return;
        }
        case ALGO_TYPE_6:
            delete static_cast<AlgImagePaging*>(
                static_cast<FlashAlg64*>(static_cast<FlashAlg*>(view)));
            return;
        default:
            return;
    }
}
