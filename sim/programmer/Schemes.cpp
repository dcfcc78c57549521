#include "sim/programmer/Schemes.h"

#include <cstdint>

#include "bbm/BadBlockMgr.h"

namespace sim::programmer {
namespace {

// The entry's ID and name; false when either query fails (the module's listing shows
// such an entry as an error and no job can select it by name).
bool Describe(BadBlockMgr::BBQueryFn fn, SchemeEntry& entry) {
    void* id = nullptr;
    const char* name = nullptr;
    if (fn == nullptr || !fn(BadBlockMgr::BB_QUERY_ID, &id) ||
        !BadBlockMgr::BBSchemeGetName(fn, &name))
        return false;
    entry.id = static_cast<u32>(reinterpret_cast<std::uintptr_t>(id));
    entry.name = name;
    return true;
}

}  // namespace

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

}  // namespace sim::programmer
