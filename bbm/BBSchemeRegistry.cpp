// The registry of bad-block schemes: one query function per scheme, in registration
// order (the link order of the scheme files), and the construction of the scheme the
// user chose by its unique ID.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bbm/BBSchemeFile.h"
#include "bbm/BadBlockMgr.h"
#include "framework/LM_Phapi.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBSchemeRegistry.cpp";

// The listing is collected in a buffer of kListBytes and flushed to the debug output
// whenever it holds kListFlush characters.
constexpr std::size_t kListBytes = 2048;
constexpr std::size_t kListFlush = 1024;

struct Registry {
    BadBlockMgr::BBQueryFn BBQ_Ptrs[BadBlockMgr::MAX_BB_SCHEMES];
    int iNumBBQEntries;
};

// Built on first use, so registrations from static initialisers of any file, in any
// order, find it ready.
Registry& TheRegistry() {
    static Registry registry{};
    return registry;
}

[[noreturn]] void ReportTo(FlashProgAPI* api, u32 code, u32 line, const char* text) {
    if (api != nullptr) api->HostErrorReport(code, line, kFile, text);
    ExcErrorMsg(code, static_cast<u16>(line), kFile, text);
}

bool QueryId(BadBlockMgr::BBQueryFn fn, u32* id) {
    void* out = nullptr;
    if (fn == nullptr || !fn(BadBlockMgr::BB_QUERY_ID, &out)) return false;
    *id = static_cast<u32>(reinterpret_cast<std::uintptr_t>(out));
    return true;
}

BadBlockMgr::BBQueryFn FindById(u32 id) {
    const Registry& reg = TheRegistry();
    for (int i = 0; i < reg.iNumBBQEntries; ++i) {
        u32 entryId = 0;
        if (QueryId(reg.BBQ_Ptrs[i], &entryId) && entryId == id) return reg.BBQ_Ptrs[i];
    }
    return nullptr;
}

// One listing line for an entry; false when any of the four queries fails.
bool ListingLine(BadBlockMgr::BBQueryFn fn, char* line, std::size_t size) {
    void* name = nullptr;
    void* id = nullptr;
    void* file = nullptr;
    void* ctor = nullptr;
    if (!fn(BadBlockMgr::BB_QUERY_NAME, &name) || !fn(BadBlockMgr::BB_QUERY_ID, &id) ||
        !fn(BadBlockMgr::BB_QUERY_FILE, &file) || !fn(BadBlockMgr::BB_QUERY_CTOR, &ctor))
        return false;
    std::snprintf(line, size, "    %-30s\tID=0x%2X  FileName=%-20s\n",
                  name != nullptr ? static_cast<const char*>(name) : "",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(id)),
                  file != nullptr ? static_cast<const char*>(file) : "");
    return true;
}

}  // namespace

bool BBSchemeQueryAnswer(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** out, const char* name,
                         u32 uniqueId, const char* fileName, BadBlockMgr::BBSchemeCtor ctor) {
    if (out == nullptr) return false;
    switch (query) {
        case BadBlockMgr::BB_QUERY_NAME:
            *out = const_cast<char*>(name);
            return true;
        case BadBlockMgr::BB_QUERY_ID:
            *out = reinterpret_cast<void*>(static_cast<std::uintptr_t>(uniqueId));
            return true;
        case BadBlockMgr::BB_QUERY_FILE:
            *out = const_cast<char*>(fileName);
            return true;
        case BadBlockMgr::BB_QUERY_CTOR:
            *out = reinterpret_cast<void*>(ctor);
            return true;
    }
    return false;
}

int BadBlockMgr::AddBBScheme(BBQueryFn fn) {
    Registry& reg = TheRegistry();
    if (reg.iNumBBQEntries >= static_cast<int>(MAX_BB_SCHEMES)) {
        ose::dbgprintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n",
                       reg.iNumBBQEntries);
        return -1;
    }
    reg.BBQ_Ptrs[reg.iNumBBQEntries] = fn;
    return ++reg.iNumBBQEntries;
}

int BadBlockMgr::GetAllBBSchemes() {
    const Registry& reg = TheRegistry();
    char text[kListBytes];
    std::size_t used = std::snprintf(text, sizeof text, "Registered Bad Blocking schemes are:\n");
    for (int i = 0; i < reg.iNumBBQEntries; ++i) {
        if (reg.BBQ_Ptrs[i] == nullptr)
            ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: fpQuery!=NULL");
        char line[256];
        if (!ListingLine(reg.BBQ_Ptrs[i], line, sizeof line))
            std::snprintf(line, sizeof line, "Error querying BadBlocking Scheme\n");
        // A line is shorter than the room left after a flush, so text never overflows.
        used += std::snprintf(text + used, sizeof text - used, "%s", line);
        if (used >= kListFlush) {
            ose::dbgprintf("%s", text);
            used = 0;
            text[0] = '\0';
        }
    }
    if (used > 0) ose::dbgprintf("%s", text);
    return reg.iNumBBQEntries;
}

BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* params, const char* optionName) {
    FlashProgAPI* api = params->pProgAPI;
    const char* option = optionName != nullptr ? optionName : m_spec_func_BB_type;
    char text[256];

    u32 id = 0;
    if (!api->SFValueGet(option, &id)) {
        std::snprintf(text, sizeof text, "Missing parameter: %s", option);
        ReportTo(api, ERR_RUNTIME, __LINE__, text);
    }
    const BBQueryFn fn = FindById(id);
    if (fn == nullptr) {
        std::snprintf(text, sizeof text, "Unsupported %s ID=0x%2X", option, id);
        ReportTo(api, ERR_RUNTIME, __LINE__, text);
    }
    const char* name = nullptr;
    if (!BBSchemeGetName(fn, &name))
        ReportTo(api, ERR_RUNTIME, __LINE__, "Error querying BadBlocking Scheme");

    std::snprintf(text, sizeof text, "Bad blocking scheme = %s", name);
    api->EventLogPost(text);

    BadBlockMgr* scheme = nullptr;
    if (!BBSchemeContruct(fn, params, &scheme))
        ReportTo(api, ERR_RUNTIME, __LINE__, "Error constructing BadBlocking Scheme");
    return scheme;
}

bool BadBlockMgr::GetBBSchemeCallBack(int id, BBQueryFn* out) {
    *out = FindById(static_cast<u32>(id));
    return *out != nullptr;
}

bool BadBlockMgr::BBSchemeGetName(BBQueryFn fn, const char** name) {
    *name = nullptr;
    void* out = nullptr;
    if (fn == nullptr || !fn(BB_QUERY_NAME, &out)) return false;
    *name = static_cast<const char*>(out);
    return *name != nullptr;
}

bool BadBlockMgr::BBSchemeContruct(BBQueryFn fn, BB_SCHEME_PARAMS* params, BadBlockMgr** out) {
    void* ctor = nullptr;
    if (fn == nullptr || !fn(BB_QUERY_CTOR, &ctor) || ctor == nullptr) return false;
    *out = reinterpret_cast<BBSchemeCtor>(ctor)(params);
    return true;
}

BadBlockMgr::BBQueryFn BadBlockMgr::BBSchemeEntry(int n) {
    const Registry& reg = TheRegistry();
    return n >= 0 && n < reg.iNumBBQEntries ? reg.BBQ_Ptrs[n] : nullptr;
}

int BadBlockMgr::BBSchemeCount() { return TheRegistry().iNumBBQEntries; }
