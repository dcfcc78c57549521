/*
 * Turns fault text into a FaultConfig and checks that config against a chip's geometry.
 * ParseFaults cuts the text into items at semicolons and whitespace, ParseItem looks up each
 * item's key in FAULT_KEYS, and the handler found there stores the value. Bad text throws a
 * FaultParseError that quotes the item, while CheckFaults returns a message, empty when the faults
 * fit. Parsing knows no geometry, so block, page and spare byte numbers are checked for range only
 * in CheckFaults.
 */
#include "sim/nand/NandFaults.h"

#include <cctype>
#include <cstdint>

#include "sim/nand/NandChip.h"

namespace sim::nand {

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

// The error message in ParseIdBytes spells this number out, so the two change together.
constexpr std::size_t MAX_ID_BYTES = 16;

[[noreturn]] void Fail(std::string_view item, const std::string& problem) {
    throw FaultParseError("fault \"" + std::string(item) + "\": " + problem);
}

// Decimal or 0x hex; `hex` reads bare hex digits too.
bool ParseNumber(std::string_view s, u64 max, u64& out, bool hex = false) {
    unsigned base = hex ? 16 : 10;
    // The length test leaves a bare "0x" unstripped; its x then fails as a digit.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return false;
    u64 v = 0;
    for (char ch : s) {
        // The cast matters: std::tolower is undefined for a negative char.
        const int c = std::tolower(static_cast<unsigned char>(ch));
        u64 digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<u64>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<u64>(c - 'a' + 10);
        } else {
            return false;
        }
        // Tests v * base + digit > max without computing it, so nothing overflows. With max 0xFF
        // and base 16, v = 15 and digit 15 pass (240 / 16 = 15), but v = 16 and digit 0 fail (255
        // / 16 = 15). max must be at least 15, or the subtraction could wrap.
        if (v > (max - digit) / base) return false;
        v = v * base + digit;
    }
    // Written on success alone; after a failure the caller's value is unchanged.
    out = v;
    return true;
}

u32 Number32(std::string_view item, std::string_view s, const char* what) {
    u64 v = 0;
    if (!ParseNumber(s, UINT32_MAX, v)) {
        Fail(item, "\"" + std::string(s) + "\" is not a " + what + " (decimal or 0x hex)");
    }
    return static_cast<u32>(v);
}

// Calls `each` for every ','-separated element; empty elements are an error.
template <typename F>
void ForEachElement(std::string_view item, std::string_view value, F each) {
    while (true) {
        const std::size_t comma = value.find(',');
        const std::string_view element = value.substr(0, comma);
        // Catches "1,,2" and also a trailing comma: "1," leaves an empty rest for the next round.
        if (element.empty()) Fail(item, "empty list element");
        each(element);
        if (comma == std::string_view::npos) return;
        value.remove_prefix(comma + 1);
    }
}

// Appends, so a repeated key adds to the list, and duplicates are kept.
void ParseBlocks(std::string_view item, std::string_view value, FaultConfig& f) {
    ForEachElement(item, value,
                   [&](std::string_view e) { f.badBlocks.push_back(Number32(item, e, "block")); });
}

void ParseCounted(std::string_view item, std::string_view value, std::vector<CountedFault>& out,
                  const char* what) {
    ForEachElement(item, value, [&](std::string_view e) {
        const std::size_t colon = e.find(':');
        CountedFault c;
        // Without a colon, substr(0, npos) is the whole element and `after` keeps its default.
        // "7:3" gives target 7 and after 3; "7:" fails because the count is empty.
        c.target = Number32(item, e.substr(0, colon), what);
        if (colon != std::string_view::npos) c.after = Number32(item, e.substr(colon + 1), "count");
        out.push_back(c);
    });
}

void ParseWeakBlocks(std::string_view item, std::string_view v, FaultConfig& f) {
    ParseCounted(item, v, f.weakBlocks, "block");
}
void ParseWeakPages(std::string_view item, std::string_view v, FaultConfig& f) {
    ParseCounted(item, v, f.weakPages, "page");
}
void ParseGravePages(std::string_view item, std::string_view v, FaultConfig& f) {
    ParseCounted(item, v, f.gravePages, "page");
}

void ParseFlipBits(std::string_view item, std::string_view value, FaultConfig& f) {
    ForEachElement(item, value, [&](std::string_view e) {
        const std::size_t colon = e.find(':');
        if (colon == std::string_view::npos)
            Fail(item, "\"" + std::string(e) + "\" needs PAGE:BITS");
        FlipFault flip;
        flip.page = Number32(item, e.substr(0, colon), "page");
        flip.bits = Number32(item, e.substr(colon + 1), "bit count");
        if (flip.bits == 0) Fail(item, "a bit count of 0 flips nothing");
        f.flipBits.push_back(flip);
    });
}

void ParseIdBytes(std::string_view item, std::string_view value, FaultConfig& f) {
    std::vector<std::uint8_t> bytes;
    ForEachElement(item, value, [&](std::string_view e) {
        u64 v = 0;
        // Unlike the other numbers here, these are hex even without a prefix: "10" is 16.
        if (!ParseNumber(e, 0xFF, v, true)) {
            Fail(item, "\"" + std::string(e) + "\" is not a hex byte");
        }
        bytes.push_back(static_cast<std::uint8_t>(v));
    });
    if (bytes.size() > MAX_ID_BYTES) Fail(item, "more than 16 ID bytes");
    // Replaces earlier ID bytes rather than appending, so the last id_bytes item wins.
    f.idBytes = std::move(bytes);
}

// "all" and a list exclude each other: each form clears what the other set, so the last markbytes
// item decides.
void ParseMarkBytes(std::string_view item, std::string_view value, FaultConfig& f) {
    if (value == "all") {
        f.markAllSpare = true;
        f.markBytes.reset();
        return;
    }
    std::vector<u32> bytes;
    ForEachElement(item, value,
                   [&](std::string_view e) { bytes.push_back(Number32(item, e, "spare byte")); });
    f.markBytes = std::move(bytes);
    f.markAllSpare = false;
}

void ParseMarkPages(std::string_view item, std::string_view value, FaultConfig& f) {
    std::vector<u32> pages;
    ForEachElement(item, value,
                   [&](std::string_view e) { pages.push_back(Number32(item, e, "page")); });
    f.markPages = std::move(pages);
}

void ParseStuckBusy(std::string_view, std::string_view, FaultConfig& f) {
    f.stuckBusy = true;
}

void ParseBitflips(std::string_view item, std::string_view value, FaultConfig& f) {
    f.bitflips = Number32(item, value, "bit count");
}

// Uses ParseNumber directly because a seed may fill all 64 bits, which Number32 would reject.
void ParseSeed(std::string_view item, std::string_view value, FaultConfig& f) {
    u64 v = 0;
    if (!ParseNumber(value, UINT64_MAX, v)) {
        Fail(item, "\"" + std::string(value) + "\" is not a seed (decimal or 0x hex)");
    }
    f.seed = v;
}

// `parse` gets the whole item only to quote it in errors; `value` is the part after the first '='.
struct FaultKey {
    const char* key;
    bool takesValue;
    void (*parse)(std::string_view item, std::string_view value, FaultConfig& into);
};

// The one place that ties a key to its handler; the list of known keys in ParseItem's error
// follows this order.
constexpr FaultKey FAULT_KEYS[] = {
    {"badblocks", true, ParseBlocks},
    {"weakblocks", true, ParseWeakBlocks},
    {"weakpages", true, ParseWeakPages},
    {"gravepages", true, ParseGravePages},
    {"flipbits", true, ParseFlipBits},
    {"id_bytes", true, ParseIdBytes},
    {"stuckbusy", false, ParseStuckBusy},
    {"bitflips", true, ParseBitflips},
    {"seed", true, ParseSeed},
    {"markbytes", true, ParseMarkBytes},
    {"markpages", true, ParseMarkPages},
};

void ParseItem(std::string_view item, FaultConfig& into) {
    const std::size_t eq = item.find('=');
    const std::string_view key = item.substr(0, eq);
    for (const FaultKey& k : FAULT_KEYS) {
        if (key != k.key) continue;
        if (!k.takesValue && eq != std::string_view::npos) Fail(item, "takes no value");
        if (k.takesValue && (eq == std::string_view::npos || eq + 1 == item.size())) {
            Fail(item, "needs a value (" + std::string(key) + "=...)");
        }
        // eq is a real position whenever a value is taken, since the check above rejected a
        // missing '='.
        k.parse(item, k.takesValue ? item.substr(eq + 1) : std::string_view{}, into);
        return;
    }
    std::string known;
    for (const FaultKey& k : FAULT_KEYS) known += known.empty() ? k.key : std::string(", ") + k.key;
    Fail(item, "unknown key \"" + std::string(key) + "\" (known: " + known + ")");
}

// Whitespace ends an item, so lists must be written without blanks: "badblocks=3, 4" splits into
// "badblocks=3," and "4", and fails.
bool IsSeparator(char c) {
    return c == ';' || std::isspace(static_cast<unsigned char>(c));
}

// `limit` is the first number out of range; the `after` counts are not checked.
std::string CheckCounted(const std::vector<CountedFault>& list, const char* key, u64 limit,
                         const char* what) {
    for (const CountedFault& c : list) {
        if (c.target >= limit) {
            return std::string("fault \"") + key + "\": " + what + " " + std::to_string(c.target) +
                   " beyond the chip's " + std::to_string(limit);
        }
    }
    return "";
}

}  // namespace

// Seed and mark settings are not considered: a config holding just those counts as empty.
bool FaultConfig::Empty() const {
    return badBlocks.empty() && weakBlocks.empty() && weakPages.empty() && gravePages.empty() &&
           flipBits.empty() && !idBytes && !stuckBusy && bitflips == 0;
}

void ParseFaults(std::string_view text, FaultConfig& into) {
    // Works on a copy, so when an item throws, `into` keeps its old state, without the items
    // parsed before it.
    FaultConfig result = into;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsSeparator(text[i])) ++i;
        std::size_t end = i;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        // False only when separators ran to the end of the text.
        if (end > i) ParseItem(text.substr(i, end - i), result);
        i = end;
    }
    into = std::move(result);
}

FaultConfig ParseFaults(std::string_view text) {
    FaultConfig f;
    ParseFaults(text, f);
    return f;
}

// Returns the first problem found. Block and page numbers count through all dies: two dies of 1024
// blocks with 64 pages allow blocks 0 to 2047 and pages 0 to 131071.
std::string CheckFaults(const FaultConfig& faults, const ChipGeometry& g) {
    // Widened before multiplying, so a large geometry does not wrap at 32 bits.
    const u64 blocks = static_cast<u64>(g.blocks) * g.dies;
    const u64 pages = blocks * g.pagesPerBlock;
    for (u32 b : faults.badBlocks) {
        if (b >= blocks) {
            return "fault \"badblocks\": block " + std::to_string(b) + " beyond the chip's " +
                   std::to_string(blocks);
        }
    }
    std::string e = CheckCounted(faults.weakBlocks, "weakblocks", blocks, "block");
    if (e.empty()) e = CheckCounted(faults.weakPages, "weakpages", pages, "page");
    if (e.empty()) e = CheckCounted(faults.gravePages, "gravepages", pages, "page");
    if (!e.empty()) return e;
    // Spare area included: 2048 + 64 bytes give 16896 bits.
    const u64 pageBits = static_cast<u64>(g.PageBytes()) * 8;
    for (const FlipFault& f : faults.flipBits) {
        if (f.page >= pages) {
            return "fault \"flipbits\": page " + std::to_string(f.page) + " beyond the chip's " +
                   std::to_string(pages);
        }
        if (f.bits > pageBits) return "fault \"flipbits\": more bits than the page holds";
    }
    if (faults.bitflips > pageBits) {
        return "fault \"bitflips\": " + std::to_string(faults.bitflips) +
               " bits, more than the page's " + std::to_string(pageBits);
    }
    if (faults.markBytes) {
        // ParseMarkBytes never stores an empty list; this catches a config filled in by code.
        if (faults.markBytes->empty()) return "fault \"markbytes\": no bytes";
        for (u32 b : *faults.markBytes)
            if (b >= g.spareBytes)
                return "fault \"markbytes\": spare byte " + std::to_string(b) +
                       " beyond the spare area's " + std::to_string(g.spareBytes);
    }
    if (faults.markPages) {
        // These pages count within a block, unlike the chip-wide numbers of weakpages, gravepages
        // and flipbits.
        for (u32 p : *faults.markPages)
            if (p >= g.pagesPerBlock)
                return "fault \"markpages\": page " + std::to_string(p) + " beyond the block's " +
                       std::to_string(g.pagesPerBlock);
    }
    if (faults.markAllSpare && g.spareBytes == 0) return "fault \"markbytes\": no spare area";
    if (faults.idBytes && faults.idBytes->empty()) return "fault \"id_bytes\": no bytes";
    return "";
}

}  // namespace sim::nand
