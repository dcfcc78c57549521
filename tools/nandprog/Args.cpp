#include "Args.h"

#include <cctype>
#include <fstream>

namespace nandprog {
namespace {

std::string Trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

struct OpName {
    const char* name;
    sim::programmer::JobOp op;
};
constexpr OpName kOpNames[] = {
    {"erase", sim::programmer::JobOp::Erase},     {"blank", sim::programmer::JobOp::BlankCheck},
    {"program", sim::programmer::JobOp::Program}, {"verify", sim::programmer::JobOp::Verify},
    {"read", sim::programmer::JobOp::Read},
};

}  // namespace

std::uint64_t ParseNumber(const std::string& text, std::uint64_t max, const std::string& what) {
    const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const size_t first = hex ? 2 : 0;
    const std::uint64_t base = hex ? 16 : 10;
    if (text.size() == first) throw UsageError(what + ": \"" + text + "\" is not a number");
    std::uint64_t value = 0;
    for (size_t i = first; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::uint64_t digit;
        if (std::isdigit(c)) {
            digit = c - '0';
        } else if (hex && std::isxdigit(c)) {
            digit = static_cast<std::uint64_t>(std::tolower(c) - 'a' + 10);
        } else {
            throw UsageError(what + ": \"" + text + "\" is not a decimal or 0x hex number");
        }
        if (digit > max || value > (max - digit) / base)
            throw UsageError(what + ": " + text + " is out of range (at most " +
                             std::to_string(max) + ")");
        value = value * base + digit;
    }
    return value;
}

std::uint8_t ParseSockets(const std::string& text) {
    std::uint8_t mask = 0;
    for (const std::string& part : SplitCommas(text)) {
        const std::string item = Trim(part);
        if (item.size() != 1 || item[0] < '1' || item[0] > '0' + static_cast<int>(MAX_SOCKET_NUM))
            throw UsageError("--sockets: \"" + item + "\" is not a socket number 1 to 4");
        const unsigned bit =
            1u << sim::programmer::SocketIndex(static_cast<unsigned>(item[0] - '0'));
        if (mask & bit) throw UsageError("--sockets: socket " + item + " given twice");
        mask = static_cast<std::uint8_t>(mask | bit);
    }
    return mask;
}

SimFault ParseSimFault(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        throw UsageError("--sim \"" + text +
                         "\": expected SOCKET:FAULT, for example 2:badblocks=3,77");
    const std::string socket = text.substr(0, colon);
    if (socket.size() != 1 || socket[0] < '1' || socket[0] > '0' + static_cast<int>(MAX_SOCKET_NUM))
        throw UsageError("--sim \"" + text + "\": \"" + socket +
                         "\" is not a socket number 1 to 4");
    SimFault fault;
    fault.number = static_cast<unsigned>(socket[0] - '0');
    fault.fault = text.substr(colon + 1);
    if (fault.fault.empty()) throw UsageError("--sim \"" + text + "\": no fault after the colon");
    return fault;
}

std::vector<sim::programmer::JobOp> ParseOps(const std::string& text) {
    std::vector<sim::programmer::JobOp> ops;
    for (const std::string& part : SplitCommas(text)) {
        const std::string name = Trim(part);
        const OpName* found = nullptr;
        for (const OpName& entry : kOpNames)
            if (name == entry.name) found = &entry;
        if (!found)
            throw UsageError("--ops: unknown operation \"" + name +
                             "\" (erase, blank, program, verify, read)");
        for (sim::programmer::JobOp op : ops)
            if (op == found->op) throw UsageError("--ops: \"" + name + "\" given twice");
        ops.push_back(found->op);
    }
    return ops;
}

sim::programmer::EngineVersion ParseFpga(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        throw UsageError("--fpga \"" + text +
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
    const size_t equals = text.rfind('=');
    if (equals == std::string::npos)
        throw UsageError(where + ": \"" + text + "\" is not NAME=VALUE");
    std::string name = Trim(text.substr(0, equals));
    if (name.empty()) throw UsageError(where + ": \"" + text + "\" has no option name");
    const std::uint64_t value =
        ParseNumber(Trim(text.substr(equals + 1)), 0xFFFFFFFFu, where + " \"" + name + "\"");
    return {std::move(name), static_cast<std::uint32_t>(value)};
}

std::vector<std::pair<std::string, std::uint32_t>> ReadOptionsFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw UsageError("--options: cannot open \"" + path + "\"");
    std::vector<std::pair<std::string, std::uint32_t>> settings;
    std::string line;
    for (unsigned number = 1; std::getline(in, line); ++number) {
        const std::string item = Trim(line);
        if (item.empty() || item[0] == '#') continue;
        settings.push_back(ParseSetting(item, path + " line " + std::to_string(number)));
    }
    return settings;
}

}  // namespace nandprog
