// The parts every scheme source file has besides its class: the four static answers,
// the query function built from them and the static registration. A scheme file
// declares `static BadBlockMgr* Construct(BB_SCHEME_PARAMS*)` in its class and writes
//
//     BB_SCHEME_CONSTRUCT(BBMgr_Foo)               // Construct, override 0
//     BB_SCHEME_REGISTER(BBMgr_Foo, "Foo", 0x42, "BBMgr_Foo", BBMgr_Foo::Construct)
//
// A file that offers one constructor under further names registers it again with
// another tag. Registration runs in the static initialisers; the registry is built on
// first use, so the order of the scheme files does not matter.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

// What a query function answers for the four queries of BB_SUPPORT_QUERY_E; false
// for any other query or a null out.
bool BBSchemeQueryAnswer(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** out, const char* name,
                         u32 uniqueId, const char* fileName, BadBlockMgr::BBSchemeCtor ctor);

// Defines Class::Construct: the object from the pool, built from the record's 13
// values and the given mark-offset override.
#define BB_SCHEME_CONSTRUCT_OVERRIDE(Class, markOffsetOverride)              \
    BadBlockMgr* Class::Construct(BadBlockMgr::BB_SCHEME_PARAMS* p) {        \
        return BadBlockMgr::ConstructInPool<Class>(p, (markOffsetOverride)); \
    }
#define BB_SCHEME_CONSTRUCT(Class) BB_SCHEME_CONSTRUCT_OVERRIDE(Class, 0)

// Registers one query function under Tag (any identifier unique in the file).
#define BB_SCHEME_REGISTER(Tag, name, uniqueId, fileName, ctor)                             \
    namespace {                                                                             \
    namespace Tag##_registration {                                                          \
        const char* const _BBSchemeName = (name);                                           \
        constexpr u32 _BBUniqueID = (uniqueId);                                             \
        const char* const _BBFileName = (fileName);                                         \
        const BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = (ctor);                            \
        bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** out) {             \
            return BBSchemeQueryAnswer(query, out, _BBSchemeName, _BBUniqueID, _BBFileName, \
                                       _fpBBSchemeCtr);                                     \
        }                                                                                   \
        [[maybe_unused]] const int _BBRegResult = BadBlockMgr::AddBBScheme(QueryBBScheme);  \
    }                                                                                       \
    }
