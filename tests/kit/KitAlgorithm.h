// A small test algorithm of type 5 derived from FlashAlg64, built in the object pool
// the way the NAND algorithm is, for tests that run the handshake before (or
// without) the NAND algorithm. Its own device records are test-only.
#pragma once

#include "FlashAlg64.h"

namespace kit {

class KitAlgorithm : public FlashAlg64 {
  public:
    KitAlgorithm();
    ~KitAlgorithm() override;
    // Like the NAND algorithm: the stored word's low 16 bits, so the pool flag is
    // not seen by the host.
    u32 AlgoTypeGet() override { return m_AlgoType & 0xFFFF; }
    u32 StoredTypeWord() const { return m_AlgoType; }
    FlashProgAPI* Host() const { return m_FlashProgAPI_p; }

    static int s_constructed;
    static int s_destroyed;
};

// Takes a pool block and builds a KitAlgorithm in it; null when the pool gives none.
FlashAlg* CreatePoolAlgorithm();

// Test device records (one die, 1024 blocks of 64 pages of 2048 + 64 bytes).
extern DEVPARMS g_kitParms;
extern DEVPINS g_kitPins[4];
extern DEVSECTORS g_kitSects[1];

}  // namespace kit
