// The aligned object pool: the large objects (algorithm, engine driver, schemes)
// live in one static buffer, handed out as a stack. A free always releases the most
// recently taken block, so every owner returns exactly the blocks it took, in the
// reverse order of taking.
#include <cstdint>
#include <cstdio>

#include "framework/LM_Phapi.h"

namespace {

constexpr const char* kFileName = "LM_Phapi.cpp";

alignas(LM_Phapi::kPoolAlign) unsigned char PsHeapBuff[LM_Phapi::kPoolBytes];

// Start of every outstanding block, plus where the next one starts (offsets into
// the buffer).
std::uintptr_t g_blockStart[LM_Phapi::kPoolMaxBlocks + 1];
u32 g_blockCount = 0;

std::uintptr_t RoundUp(std::uintptr_t v) {
    return (v + LM_Phapi::kPoolAlign - 1) & ~static_cast<std::uintptr_t>(LM_Phapi::kPoolAlign - 1);
}

}  // namespace

void* LM_Phapi::AlignedBufGet(u32 size) {
    const auto bufferStart = reinterpret_cast<std::uintptr_t>(PsHeapBuff);
    if (g_blockCount == 0) g_blockStart[0] = RoundUp(bufferStart);
    if (g_blockCount >= kPoolMaxBlocks) {
        ExceptionThrow(ERR_BUF_POOL, __LINE__, kFileName, "too many elements allocated");
        return nullptr;
    }
    if (size == 0) size = 1;
    const std::uintptr_t start = g_blockStart[g_blockCount];
    const std::uintptr_t bufferEnd = bufferStart + kPoolBytes;
    // Compared as room left, so a huge size cannot wrap the end past the buffer.
    if (size > bufferEnd - start || RoundUp(start + size) > bufferEnd) {
        char text[48];
        std::snprintf(text, sizeof text, "unable to alloc %u bytes", static_cast<unsigned>(size));
        ExceptionThrow(ERR_BUF_POOL, __LINE__, kFileName, text);
        return nullptr;
    }
    g_blockStart[++g_blockCount] = RoundUp(start + size);
    return PsHeapBuff + (start - bufferStart);
}

void LM_Phapi::AlignedBufFree(void*) {
    if (g_blockCount > 0) --g_blockCount;
}

u32 LM_Phapi::PoolBlocksOutstanding() {
    return g_blockCount;
}
