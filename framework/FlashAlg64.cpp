#include "FlashAlg64.h"

#include "framework/LM_Phapi.h"

namespace {

constexpr const char* kFile = "FlashAlg64";

// Lines the "not supported" reports carry; the host shows them.
enum DefaultLine : u16 {
    kLinePowerUp = 27,
    kLinePowerDown = 33,
    kLineIDCheck = 39,
    kLineBlankCheck = 46,
    kLineErase = 53,
    kLinePagingProgram = 60,
    kLineProtect = 67,
    kLinePagingVerify = 74,
    kLinePagingRead = 81,
    kLinePagingVerifySecProt = 90,
    kLinePagingReadSecProt = 96,
    kLineEraseBlock = 108,
    kLineProgramBlock = 116,
    kLineProtectBlock = 124,
    kLineFunction1 = 133,
    kLineFunction2 = 142,
    kLineFunction3 = 151,
    kLineOp1 = 160,
    kLineOp2 = 169,
    kLineOp3 = 178,
};

}  // namespace

FlashAlg64::FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, DEVSECTORGROUPS* groups,
                       DEVPARMS_64* parms64, ALGO_TYPE_E algoType)
    : FlashAlg(parms, pins, sects, algoType), Alg64(groups, parms64) {}
ALG_RESULT_E FlashAlg64::Program(ImagePageInfo&) {
    return NotSupported(kFile, kLinePagingProgram, ALG_FAIL);
}
ALG_RESULT_E FlashAlg64::Verify(ImagePageInfo&) {
    return NotSupported(kFile, kLinePagingVerify, ALG_FAIL);
}
ALG_RESULT_E FlashAlg64::VerifySecProt() {
    return NotSupported(kFile, kLinePagingVerifySecProt, ALG_FAIL);
}
ALG_RESULT_E FlashAlg64::Read(ImagePageInfo&) {
    return NotSupported(kFile, kLinePagingRead, ALG_FAIL);
}
ALG_RESULT_E FlashAlg64::ReadSecProt() {
    return NotSupported(kFile, kLinePagingReadSecProt, ALG_FAIL);
}

void FlashAlg64::PowerUp() {
    ReportNotSupported(kFile, kLinePowerUp);
}
void FlashAlg64::PowerDown() {
    ReportNotSupported(kFile, kLinePowerDown);
}
bool FlashAlg64::IDCheck() {
    return NotSupported(kFile, kLineIDCheck, false);
}
ALG_RESULT_E FlashAlg64::BlankCheck() {
    return NotSupported(kFile, kLineBlankCheck, ALG_FAIL);
}
ALG_RESULT_E FlashAlg64::Erase() {
    return NotSupported(kFile, kLineErase, ALG_FAIL);
}
ALG_RESULT_E FlashAlg64::Protect() {
    return NotSupported(kFile, kLineProtect, ALG_FAIL);
}
int FlashAlg64::Function1(void*, int) {
    return NotSupported(kFile, kLineFunction1, 0);
}
int FlashAlg64::Function2(void*, int) {
    return NotSupported(kFile, kLineFunction2, 0);
}
int FlashAlg64::Function3(void*, int) {
    return NotSupported(kFile, kLineFunction3, 0);
}
int FlashAlg64::Op1(void*, int) {
    return NotSupported(kFile, kLineOp1, 0);
}
int FlashAlg64::Op2(void*, int) {
    return NotSupported(kFile, kLineOp2, 0);
}
int FlashAlg64::Op3(void*, int) {
    return NotSupported(kFile, kLineOp3, 0);
}
int FlashAlg64::EraseBlock(int) {
    return NotSupported(kFile, kLineEraseBlock, 0);
}
int FlashAlg64::ProgramBlock(int) {
    return NotSupported(kFile, kLineProgramBlock, 0);
}
int FlashAlg64::ProtectBlock(int) {
    return NotSupported(kFile, kLineProtectBlock, 0);
}
