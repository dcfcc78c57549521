/*
 * Supplies fixed device records to a FlashAlg64-derived object and counts its constructions and
 * destructions in two statics that nothing here resets.
 */
#include "kit/KitAlgorithm.h"

#include <new>

#include "framework/LM_Phapi.h"

namespace kit {

DEVPARMS g_kitParms = {1, 9999, 0,   0, 0xAD,   0xA1, 8, 0, 0x08400000,     1024, 4, 330, 0, 180,
                       0, 3000, 700, 0, 0x8000, 1,    4, 0, {0, 0, 0, 0, 0}};
DEVPINS g_kitPins[4] = {{8, 1}, {10, 1}, {32, 4}, {1, 10}};
DEVSECTORS g_kitSects[1] = {{0, 0x20FFF}};

int KitAlgorithm::s_constructed = 0;
int KitAlgorithm::s_destroyed = 0;

KitAlgorithm::KitAlgorithm()
    : FlashAlg64(&g_kitParms, g_kitPins, g_kitSects, nullptr, nullptr, ALGO_TYPE_STDNAND) {
    m_AlgoType |= ALGO_TYPE_POOL_FLAG;
    ++s_constructed;
}

KitAlgorithm::~KitAlgorithm() {
    ++s_destroyed;
}

FlashAlg* CreatePoolAlgorithm() {
    void* block = LM_Phapi::AlignedBufGet(sizeof(KitAlgorithm));
    // Checked first because placement new would construct on the null pointer; on this path
    // s_constructed does not change.
    if (block == nullptr) return nullptr;
    return new (block) KitAlgorithm();
}

}  // namespace kit
