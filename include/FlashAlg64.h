// The direct base of the NAND algorithm: the image-paging view at the start of the
// object, the algorithm view (FlashAlg) after it, and the 64-bit descriptions.
// Operations not provided report ERR_NOT_SUPPORTED with file "FlashAlg64" (the
// algorithm view's Program, Verify and Read keep FlashAlg's reports).
//
// Views are converted with static_cast between these base sub-objects, never by
// byte offsets.
#pragma once

#include "Alg64.h"
#include "AlgImagePaging.h"
#include "FlashAlg.h"

class FlashAlg64 : public AlgImagePaging, public FlashAlg, public Alg64 {
  public:
    FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, DEVSECTORGROUPS* groups = nullptr,
               DEVPARMS_64* parms64 = nullptr, ALGO_TYPE_E algoType = ALGO_TYPE_FLASHALG);
    ~FlashAlg64() override = default;

    // Image-paging view.
    ALG_RESULT_E Program(ImagePageInfo& info) override;
    ALG_RESULT_E Verify(ImagePageInfo& info) override;
    ALG_RESULT_E VerifySecProt() override;
    ALG_RESULT_E Read(ImagePageInfo& info) override;
    virtual ALG_RESULT_E ReadSecProt();  // image-paging slot 9

    // Algorithm view.
    using FlashAlg::Program;
    using FlashAlg::Read;
    using FlashAlg::Verify;
    void PowerUp() override;
    void PowerDown() override;
    bool IDCheck() override;
    ALG_RESULT_E BlankCheck() override;
    ALG_RESULT_E Erase() override;
    ALG_RESULT_E Protect() override;
    int Function1(void* data, int size) override;
    int Function2(void* data, int size) override;
    int Function3(void* data, int size) override;
    int Op1(void* data, int size) override;
    int Op2(void* data, int size) override;
    int Op3(void* data, int size) override;
    int EraseBlock(int block) override;
    int ProgramBlock(int block) override;
    int ProtectBlock(int block) override;
};
