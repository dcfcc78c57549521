// Flash-device operations. Every operation a device algorithm does not provide
// reports ERR_NOT_SUPPORTED (file "FlashAlg", a fixed line) and returns a failure.
#pragma once

#include "KVAlgorithm.h"

class FlashAlg : public KVAlgorithm {
  public:
    // Types 2 (or the derived algorithm's) and 2.
    FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
             ALGO_TYPE_E algoType = ALGO_TYPE_FLASHALG);

    // Also keeps the host object as the flash host every later call goes through.
    void ProgApiPtrSet(ProgAPI* api) override;
    void PowerUp() override;
    void PowerDown() override;
    // Slots 11-28.
    virtual bool IDCheck();  // true = the IDs match
    virtual ALG_RESULT_E BlankCheck();
    virtual ALG_RESULT_E Erase();
    virtual ALG_RESULT_E Program();
    virtual ALG_RESULT_E Protect();
    virtual ALG_RESULT_E Verify();
    virtual DEVSECTORS* GetDevSectors();
    virtual u32 GetNumSectors();  // DEVPARMS NumSectors
    virtual ALG_RESULT_E Read();
    virtual int Function1(void* data, int size);
    virtual int Function2(void* data, int size);
    virtual int Function3(void* data, int size);
    virtual int Op1(void* data, int size);
    virtual int Op2(void* data, int size);
    virtual int Op3(void* data, int size);
    virtual int EraseBlock(int block);
    virtual int ProgramBlock(int block);
    virtual int ProtectBlock(int block);
    // The slot after the 28 above.
    virtual ~FlashAlg() = default;

  protected:
    FlashProgAPI* m_FlashProgAPI_p = nullptr;
    DEVSECTORS* m_DevSectors_p;
};
