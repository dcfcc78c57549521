// Every registered scheme in one table: what its query function answers (unique ID,
// name, source file), the class its Construct builds, the trace lines its constructor
// and its destructor chain send, and for the skips the file their range error names.
// The registry table test holds the table to the registry; family tests look a row up
// to check the lines a scheme sends after the paths they drive. A new scheme is one row.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"

namespace kit {

struct SchemeRow {
    u32 id;
    const char* name;
    const char* file;   // the query's source-file answer
    const char* klass;  // the class Construct builds
    std::string trace;  // what destroying it sends, in order
    // The file of error 40 when a skip translates a logical block at the device end
    // (the scheme freshly built, no bad blocks); null = not asked.
    const char* rangeErrorFile = nullptr;
    // What building it on this device sends (its constructor's lines).
    std::string ctorTrace = "";
};

// A failing row shows as its ID.
void PrintTo(const SchemeRow& row, std::ostream* os);

// Every row, in the table's order.
const std::vector<SchemeRow>& SchemeRows();
// The row of scheme `id`; a test failure and an empty row when there is none.
const SchemeRow& RowOf(u32 id);

}  // namespace kit
