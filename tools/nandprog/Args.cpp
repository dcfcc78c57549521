/*
 * Turns command-line text and a settings file into checked values, and throws UsageError for input
 * that does not fit. List options are cut by SplitCommas and Trim before each item is checked, and
 * numbers go through ParseNumber, whose limit comes from the caller. ReadOptionsFile hands its
 * lines to ParseSetting, which calls ParseNumber and then CheckOptionWidth, so a setting meets the
 * same checks wherever it was written. Text that has not yet been checked goes into messages
 * through Shown. Nothing is kept from one call to the next.
 */
#include "Args.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace nandprog {
namespace {

// Text of nothing but white space gives an empty string: the first loop runs up to end and the
// second then has nothing to do. The casts matter because isspace is undefined for a negative
// char.
std::string Trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// Empty parts are kept: "1,,2" gives three parts and "" gives one empty part. The result is thus
// never empty, and the callers refuse a stray or trailing comma when they check the empty item.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // After the last comma the count is npos - start, which is still far larger than the text;
        // substr cuts it to what is left.
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

struct OpName {
    const char* name;
    sim::programmer::JobOp op;
};
// The error message in ParseOps spells these names out by hand, so a new entry has to be added
// there too.
constexpr OpName kOpNames[] = {
    {"erase", sim::programmer::JobOp::Erase},     {"blank", sim::programmer::JobOp::BlankCheck},
    {"program", sim::programmer::JobOp::Program}, {"verify", sim::programmer::JobOp::Verify},
    {"read", sim::programmer::JobOp::Read},
};

// Options whose value the module keeps in fewer than 32 bits: a larger value would be
// cut silently, so it is refused. A name ending in '#' stands for any number there.
struct OptionWidth {
    // The whole option name when suffix is null, otherwise only the text before the number.
    const char* name;
    const char* suffix;  // after the number, for a numbered family
    unsigned bits;
};
// An option that matches no row passes CheckOptionWidth with any 32-bit value.
constexpr OptionWidth kOptionWidths[] = {
    {"Error bits allowed per sector", nullptr, 8},
    {"sector structure for error bits", nullptr, 8},
    {"BB: mark mask", nullptr, 16},
    {"extra ID: ", "th ID value", 16},
};

// A numbered name needs the prefix, at least one digit and the suffix: "extra ID: 3th ID value"
// matches, "extra ID: th ID value" does not.
bool NameMatches(const OptionWidth& w, const std::string& name) {
    if (w.suffix == nullptr) return name == w.name;
    const std::string prefix = w.name;
    const std::string suffix = w.suffix;
    // The length test comes first because it also keeps name.size() - suffix.size() from wrapping
    // below zero, here and in the loop after it.
    if (name.size() <= prefix.size() + suffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    for (size_t i = prefix.size(); i < name.size() - suffix.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// Bounds of an options file: a settings file is a few hundred short lines.
constexpr std::uint64_t kOptionsFileMaxBytes = 1 << 20;
constexpr size_t kOptionsLineMaxBytes = 1024;

}  // namespace

// The limit is tested before each input byte and an escape is appended whole, so a cut never
// leaves half of one.
std::string Shown(const std::string& text, size_t max) {
    std::string shown;
    size_t i = 0;
    for (; i < text.size() && shown.size() < max; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\' || c == '"') {
            shown += '\\';
            shown += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        }
    }
    if (i < text.size()) shown += "...";
    return shown;
}

// Asks stat for the type before anything is opened, because opening a FIFO for reading can block
// until a writer appears. stat follows symbolic links, so a link to a regular file is accepted.
void CheckRegularFile(const std::string& path, const std::string& what) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw UsageError(what + ": cannot open \"" + Shown(path, 256) +
                         "\": " + std::strerror(errno));
    if (S_ISREG(st.st_mode)) return;
    const char* kind = S_ISDIR(st.st_mode)    ? "a directory"
                       : S_ISFIFO(st.st_mode) ? "a FIFO"
                       : S_ISCHR(st.st_mode)  ? "a character device"
                       : S_ISBLK(st.st_mode)  ? "a block device"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "not a plain file";
    throw UsageError(what + ": \"" + Shown(path, 256) + "\" is " + kind + ", not a regular file");
}

void CheckOptionWidth(const std::string& name, std::uint32_t value, const std::string& where) {
    for (const OptionWidth& w : kOptionWidths) {
        if (!NameMatches(w, name)) continue;
        // For 8 bits this is 255, so 255 passes and 256 is refused. The shift is done in 64 bits,
        // which would also hold a width of 32.
        const std::uint64_t max = (std::uint64_t{1} << w.bits) - 1;
        if (value > max)
            throw UsageError(where + " \"" + Shown(name) + "\": " + std::to_string(value) +
                             " does not fit the option's " + std::to_string(w.bits) +
                             " bits (at most " + std::to_string(max) + ")");
    }
}

// Takes no sign, no spaces and no lone "0x"; a caller that allows outer spaces trims first. A
// leading zero does not mean octal: "010" is 10.
std::uint64_t ParseNumber(const std::string& text, std::uint64_t max, const std::string& what) {
    const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const size_t first = hex ? 2 : 0;
    const std::uint64_t base = hex ? 16 : 10;
    if (text.size() == first) throw UsageError(what + ": \"" + Shown(text) + "\" is not a number");
    std::uint64_t value = 0;
    for (size_t i = first; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::uint64_t digit;
        if (std::isdigit(c)) {
            digit = c - '0';
        } else if (hex && std::isxdigit(c)) {
            digit = static_cast<std::uint64_t>(std::tolower(c) - 'a' + 10);
        } else {
            throw UsageError(what + ": \"" + Shown(text) + "\" is not a decimal or 0x hex number");
        }
        // Tests before multiplying, so value can neither pass max nor overflow. With max 255,
        // "256" reaches value 25 and digit 6, and 25 > (255 - 6) / 10 = 24 refuses it; for "255"
        // the bound is 25 and it passes. The test on digit comes first because max - digit would
        // wrap if digit were larger.
        if (digit > max || value > (max - digit) / base)
            throw UsageError(what + ": " + Shown(text) + " is out of range (at most " +
                             std::to_string(max) + ")");
        value = value * base + digit;
    }
    return value;
}

// Spaces around an item are allowed, but an empty item is an error, so a mask that is returned has
// at least one bit set. The bit position comes from SocketIndex, not directly from the digit.
std::uint8_t ParseSockets(const std::string& text) {
    std::uint8_t mask = 0;
    for (const std::string& part : SplitCommas(text)) {
        const std::string item = Trim(part);
        if (item.size() != 1 || item[0] < '1' || item[0] > '0' + static_cast<int>(MAX_SOCKET_NUM))
            throw UsageError("--sockets: \"" + Shown(item) + "\" is not a socket number 1 to 4");
        const unsigned bit =
            1u << sim::programmer::SocketIndex(static_cast<unsigned>(item[0] - '0'));
        if (mask & bit) throw UsageError("--sockets: socket " + item + " given twice");
        mask = static_cast<std::uint8_t>(mask | bit);
    }
    return mask;
}

// Splits at the first colon, so the fault text may hold more of them. Nothing is trimmed, and the
// fault is only checked for being non-empty; its meaning is not looked at here.
SimFault ParseSimFault(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        throw UsageError("--sim \"" + Shown(text) +
                         "\": expected SOCKET:FAULT, for example 2:badblocks=3,77");
    const std::string socket = text.substr(0, colon);
    if (socket.size() != 1 || socket[0] < '1' || socket[0] > '0' + static_cast<int>(MAX_SOCKET_NUM))
        throw UsageError("--sim \"" + Shown(text) + "\": \"" + Shown(socket) +
                         "\" is not a socket number 1 to 4");
    SimFault fault;
    fault.number = static_cast<unsigned>(socket[0] - '0');
    fault.fault = text.substr(colon + 1);
    if (fault.fault.empty())
        throw UsageError("--sim \"" + Shown(text) + "\": no fault after the colon");
    return fault;
}

// Returns the operations in the order typed, not in table order. Empty text is refused as an
// unknown operation.
std::vector<sim::programmer::JobOp> ParseOps(const std::string& text) {
    std::vector<sim::programmer::JobOp> ops;
    for (const std::string& part : SplitCommas(text)) {
        const std::string name = Trim(part);
        const OpName* found = nullptr;
        for (const OpName& entry : kOpNames)
            if (name == entry.name) found = &entry;
        if (!found)
            throw UsageError("--ops: unknown operation \"" + Shown(name) +
                             "\" (erase, blank, program, verify, read)");
        for (sim::programmer::JobOp op : ops)
            if (op == found->op) throw UsageError("--ops: \"" + name + "\" given twice");
        ops.push_back(found->op);
    }
    return ops;
}

// Each limit equals the largest value of the field's type, so the casts lose nothing. A second
// colon is refused, since it ends up in the revision text, which ParseNumber rejects.
sim::programmer::EngineVersion ParseFpga(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        throw UsageError("--fpga \"" + Shown(text) +
                         "\": expected VERSION:REVISION, for example 0xF116:2");
    sim::programmer::EngineVersion engine;
    engine.version =
        static_cast<std::uint16_t>(ParseNumber(text.substr(0, colon), 0xFFFF, "--fpga version"));
    engine.revision =
        static_cast<std::uint8_t>(ParseNumber(text.substr(colon + 1), 0xFF, "--fpga revision"));
    return engine;
}

std::pair<std::string, std::uint32_t> ParseSetting(const std::string& text,
                                                   const std::string& where) {
    // Splits at the last '=', because a name may contain one and a number cannot: "a=b=3" sets
    // "a=b" to 3.
    const size_t equals = text.rfind('=');
    if (equals == std::string::npos)
        throw UsageError(where + ": \"" + Shown(text) + "\" is not NAME=VALUE");
    std::string name = Trim(text.substr(0, equals));
    if (name.empty()) throw UsageError(where + ": \"" + Shown(text) + "\" has no option name");
    const std::uint64_t value =
        ParseNumber(Trim(text.substr(equals + 1)), 0xFFFFFFFFu, where + " \"" + Shown(name) + "\"");
    // The cast cannot cut the value, as ParseNumber has already held it to 32 bits.
    CheckOptionWidth(name, static_cast<std::uint32_t>(value), where);
    return {std::move(name), static_cast<std::uint32_t>(value)};
}

// Settings come back in file order with repeated names kept. '#' starts a comment only at the
// front of a line; after a value it makes the number invalid.
std::vector<std::pair<std::string, std::uint32_t>> ReadOptionsFile(const std::string& path) {
    CheckRegularFile(path, "--options");
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        throw UsageError("--options: cannot open \"" + Shown(path, 256) +
                         "\": " + std::strerror(errno));
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > kOptionsFileMaxBytes)
        throw UsageError("--options: \"" + Shown(path, 256) + "\" is larger than " +
                         std::to_string(kOptionsFileMaxBytes) + " bytes; not an options file");
    // The stream was opened at its end so that tellg gives the size; reading has to start from the
    // front.
    in.seekg(0);
    std::vector<std::pair<std::string, std::uint32_t>> settings;
    std::string line;
    const std::string where = "--options " + Shown(path, 256);
    for (unsigned number = 1; std::getline(in, line); ++number) {
        const std::string at = where + " line " + std::to_string(number);
        // Measures the raw line, before trimming, so outer spaces and a carriage return count.
        if (line.size() > kOptionsLineMaxBytes)
            throw UsageError(at + ": longer than " + std::to_string(kOptionsLineMaxBytes) +
                             " bytes: \"" + Shown(line) + "\"");
        const std::string item = Trim(line);
        if (item.empty() || item[0] == '#') continue;
        settings.push_back(ParseSetting(item, at));
    }
    // The loop ends alike at end of file and on a read error; only bad() tells them apart, and
    // without it a partly read file would pass as complete.
    if (in.bad()) throw UsageError("--options: cannot read \"" + Shown(path, 256) + "\"");
    return settings;
}

}  // namespace nandprog
