/*
 * Answers questions about the module from two sources: the static scheme registry, and the scheme
 * object currently held in LM_Phapi::m_BBMgr_p. A missing scheme, a failed query or a different
 * kind of algorithm gives an empty result or false instead of an error.
 */
#include "sim/programmer/ModuleView.h"

#include <cstdint>

#include "FlashAlg.h"
#include "bbm/BadBlockMgr.h"
#include "framework/LM_Phapi.h"
#include "lm/LmAlgInit.h"
#include "nand/stdnand.h"
#include "sim/host/SimHost.h"

namespace sim::programmer {
namespace {

// Bit 0 of the device record's OptionFlags: erase through the scheme.
constexpr u32 kOptionEraseUsingBBM = 0x1;

// The entry's ID and name; false when either query fails (the module's listing shows
// such an entry as an error and no job can select it by name).
bool Describe(BadBlockMgr::BBQueryFn fn, SchemeEntry& entry) {
    // The query writes the ID into a pointer-sized slot, so it is received as void* and then
    // narrowed to u32.
    void* id = nullptr;
    const char* name = nullptr;
    if (fn == nullptr || !fn(BadBlockMgr::BB_QUERY_ID, &id) ||
        !BadBlockMgr::BBSchemeGetName(fn, &name))
        return false;
    entry.id = static_cast<u32>(reinterpret_cast<std::uintptr_t>(id));
    entry.name = name;
    return true;
}

// Only the low 16 bits of the type are compared; higher bits do not affect the match. This check
// is what permits the unchecked static_cast.
StdNand* NandAlgorithm(FlashAlg* alg) {
    if (alg == nullptr || (alg->AlgoTypeGet() & 0xFFFF) != AlgorithmTypes::ALGO_TYPE_STDNAND)
        return nullptr;
    return static_cast<StdNand*>(alg);
}

}  // namespace

// Entries that cannot be described are skipped, so a position in the result can differ from the
// registry index.
std::vector<SchemeEntry> RegisteredSchemes() {
    std::vector<SchemeEntry> schemes;
    for (int n = 0; n < BadBlockMgr::BBSchemeCount(); ++n) {
        SchemeEntry entry;
        if (Describe(BadBlockMgr::BBSchemeEntry(n), entry)) schemes.push_back(std::move(entry));
    }
    return schemes;
}

std::optional<SchemeEntry> FindScheme(u32 id) {
    BadBlockMgr::BBQueryFn fn = nullptr;
    SchemeEntry entry;
    if (!BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(id), &fn) || !Describe(fn, entry))
        return std::nullopt;
    return entry;
}

const char* SchemeOptionName() {
    return BadBlockMgr::m_spec_func_BB_type;
}

namespace module {

const ose::ProcessDescriptor& Process() {
    return lm_alg_main_process;
}

void ResetForLoad() {
    LM_Phapi::ResetForLoad();
}

// Asks the algorithm block by block, so the order is ascending and blocks == 0 gives an empty
// list.
std::vector<u32> BadBlocks(FlashAlg* alg, unsigned socket, u32 blocks) {
    std::vector<u32> bad;
    StdNand* nand = NandAlgorithm(alg);
    if (nand == nullptr) return bad;
    for (u32 block = 0; block < blocks; ++block)
        if (nand->IsBlockBad(block, socket)) bad.push_back(block);
    return bad;
}

// Either the device record's option bit or the scheme's own demand is enough. Without a scheme the
// answer is false even when the bit is set.
bool EraseThroughScheme(FlashAlg* alg) {
    BadBlockMgr* scheme = LM_Phapi::m_BBMgr_p;
    if (alg == nullptr || scheme == nullptr) return false;
    return (alg->GetDevParms()->OptionFlags & kOptionEraseUsingBBM) != 0 ||
           scheme->NeedBBMStyleErase() != 0;
}

std::optional<std::array<u32, MAX_SOCKET_NUM>> TranslateBlock(u32 block) {
    BadBlockMgr* scheme = LM_Phapi::m_BBMgr_p;
    if (scheme == nullptr) return std::nullopt;
    std::array<u32, MAX_SOCKET_NUM> device;
    // Prefilled with the logical number, so a socket the scheme leaves unwritten reads as
    // untranslated: for block 7 it stays 7.
    device.fill(block);
    try {
        scheme->BlockNumTranslate(block, device.data());
    } catch (const host::HostError&) {
        return std::nullopt;
    }
    return device;
}

std::optional<u32> SchemeProgBlocks() {
    BadBlockMgr* scheme = LM_Phapi::m_BBMgr_p;
    if (scheme == nullptr) return std::nullopt;
    return scheme->NumBlocksProgGet();
}

}  // namespace module
}  // namespace sim::programmer
