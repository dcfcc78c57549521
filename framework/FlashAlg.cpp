/*
 * Supplies the default behaviour of a flash algorithm. The device operations do no work: each
 * reports itself as not supported under this file's tag and a fixed line number, and those with a
 * result pass on a failing value, which is false, ALG_FAIL or 0. What does work is the
 * bookkeeping: the sector table, the sector count and the typed pointer to the programming API.
 */
#include "FlashAlg.h"

#include "framework/LM_Phapi.h"

namespace {

constexpr const char* kFile = "FlashAlg";

// Lines the "not supported" reports carry; the host shows them.
enum DefaultLine : u16 {
    // These are constants and not __LINE__, so moving code in this file does not change what the
    // host shows.
    kLinePowerUp = 28,
    kLinePowerDown = 34,
    kLineIDCheck = 40,
    kLineBlankCheck = 47,
    kLineErase = 54,
    kLineProgram = 61,
    kLineProtect = 68,
    kLineVerify = 75,
    kLineRead = 82,
    kLineEraseBlock = 90,
    kLineProgramBlock = 98,
    kLineProtectBlock = 106,
    kLineFunction1 = 115,
    kLineFunction2 = 124,
    kLineFunction3 = 133,
    kLineOp1 = 142,
    kLineOp2 = 151,
    kLineOp3 = 160,
};

}  // namespace

// Keeps the caller's sector table by pointer, so the table must outlive this object.
FlashAlg::FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, ALGO_TYPE_E algoType)
    : KVAlgorithm(parms, pins, algoType, PROG_API_FLASH), m_DevSectors_p(sects) {}

// Stores the pointer twice: the base keeps the general type, this class the flash type. The
// downcast is unchecked, so api must really be a FlashProgAPI; null stays null.
void FlashAlg::ProgApiPtrSet(ProgAPI* api) {
    KVAlgorithm::ProgApiPtrSet(api);
    m_FlashProgAPI_p = static_cast<FlashProgAPI*>(api);
}

void FlashAlg::PowerUp() {
    ReportNotSupported(kFile, kLinePowerUp);
}
void FlashAlg::PowerDown() {
    ReportNotSupported(kFile, kLinePowerDown);
}
bool FlashAlg::IDCheck() {
    return NotSupported(kFile, kLineIDCheck, false);
}
ALG_RESULT_E FlashAlg::BlankCheck() {
    return NotSupported(kFile, kLineBlankCheck, ALG_FAIL);
}
ALG_RESULT_E FlashAlg::Erase() {
    return NotSupported(kFile, kLineErase, ALG_FAIL);
}
ALG_RESULT_E FlashAlg::Program() {
    return NotSupported(kFile, kLineProgram, ALG_FAIL);
}
ALG_RESULT_E FlashAlg::Protect() {
    return NotSupported(kFile, kLineProtect, ALG_FAIL);
}
ALG_RESULT_E FlashAlg::Verify() {
    return NotSupported(kFile, kLineVerify, ALG_FAIL);
}

DEVSECTORS* FlashAlg::GetDevSectors() {
    // Hands out the constructor's own pointer, so changes made through it reach the caller's
    // table.
    return m_DevSectors_p;
}
u32 FlashAlg::GetNumSectors() {
    // The count comes from the device parameters and not from the sector table, so the two must
    // agree. It is read afresh on each call and needs a non-null m_DevParms_p.
    return m_DevParms_p->NumSectors;
}
ALG_RESULT_E FlashAlg::Read() {
    return NotSupported(kFile, kLineRead, ALG_FAIL);
}
int FlashAlg::Function1(void*, int) {
    // For the int operations from here on, 0 is the value handed over as the unsupported result.
    return NotSupported(kFile, kLineFunction1, 0);
}
int FlashAlg::Function2(void*, int) {
    return NotSupported(kFile, kLineFunction2, 0);
}
int FlashAlg::Function3(void*, int) {
    return NotSupported(kFile, kLineFunction3, 0);
}
int FlashAlg::Op1(void*, int) {
    return NotSupported(kFile, kLineOp1, 0);
}
int FlashAlg::Op2(void*, int) {
    return NotSupported(kFile, kLineOp2, 0);
}
int FlashAlg::Op3(void*, int) {
    return NotSupported(kFile, kLineOp3, 0);
}
int FlashAlg::EraseBlock(int) {
    return NotSupported(kFile, kLineEraseBlock, 0);
}
int FlashAlg::ProgramBlock(int) {
    return NotSupported(kFile, kLineProgramBlock, 0);
}
int FlashAlg::ProtectBlock(int) {
    return NotSupported(kFile, kLineProtectBlock, 0);
}
