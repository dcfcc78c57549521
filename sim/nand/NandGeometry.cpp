/*
 * Decides whether a chip geometry can be simulated and turns misuse counters into text. The checks
 * run as a chain of three groups, shape first, and the first message found is returned; an empty
 * string means that no rule was broken. Within a group the order matters too, since early tests
 * rule out zeros and odd bus widths that later lines divide by. The counter functions share one
 * table, so the sum and the text cover the same counters.
 */
#include <string>

#include "sim/nand/NandChip.h"

namespace sim::nand {

namespace {

std::string Num(std::uint64_t v) {
    return std::to_string(v);
}

std::string CheckShape(const ChipGeometry& g) {
    if (g.blocks == 0 || g.pagesPerBlock == 0 || g.mainBytes == 0 || g.dies == 0) {
        return "blocks, pages per block, main bytes and dies must be at least 1";
    }
    if (g.busWidth != 8 && g.busWidth != 16) return "bus width " + Num(g.busWidth) + " (8 or 16)";
    if (g.busWidth == 16 && (g.mainBytes % 2 || g.spareBytes % 2)) {
        return "a 16-bit bus needs even main and spare sizes";
    }
    if (g.columnCycles < 1 || g.columnCycles > 2) {
        return "column cycles " + Num(g.columnCycles) + " (1 or 2)";
    }
    if (g.rowCycles < 1 || g.rowCycles > 4) return "row cycles " + Num(g.rowCycles) + " (1 to 4)";
    const std::uint64_t rows = static_cast<std::uint64_t>(g.blocks) * g.pagesPerBlock;
    // Row cycles carry 8 bits each, so two of them reach 65536 pages: 1024 blocks of 64 pages just
    // fit, 2048 blocks do not. The count is for one die, as dies are not multiplied in. Both sides
    // are 64-bit, which keeps the shift by 32 at four cycles defined.
    if (rows > (std::uint64_t{1} << (8 * g.rowCycles))) {
        return Num(rows) + " pages do not fit " + Num(g.rowCycles) + " row cycles";
    }
    // Columns count bus units, bytes at width 8 and 16-bit words at width 16. The divisor is 1 or
    // 2 because other widths were refused above.
    const std::uint32_t words = g.PageBytes() / (g.busWidth / 8);
    if (!g.SmallPage() && words > 0x10000) return "page too large for two column cycles";
    if (g.SmallPage() && g.mainBytes / (g.busWidth / 8) > 512) {
        return "a small-page chip (one column cycle) has at most 512 main bytes";
    }
    return "";
}

std::string CheckMarksAndIds(const ChipGeometry& g) {
    for (std::uint32_t p : g.markPages) {
        if (p >= g.pagesPerBlock) return "mark page " + Num(p) + " beyond the block";
    }
    for (std::uint32_t b : g.markSpareBytes) {
        if (b >= g.spareBytes) return "mark byte " + Num(b) + " beyond the spare area";
    }
    if (!g.dieIds.empty() && g.dieIds.size() != g.dies) {
        return "die IDs given for " + Num(g.dieIds.size()) + " of " + Num(g.dies) + " dies";
    }
    // Clearing the lowest set bit must leave nothing: 0x40 & 0x3F is 0 and passes, 0x60 & 0x5F is
    // 0x40 and fails.
    if (g.readyBit == 0 || (g.readyBit & (g.readyBit - 1)) || g.readyBit & 0x81) {
        return "ready bit must be one status bit other than 0x01 and 0x80";
    }
    return "";
}

std::string CheckOtpAndEcc(const ChipGeometry& g) {
    if (g.otpPages > 0 && g.otpEntry.empty()) return "an OTP area needs entry command bytes";
    if (g.otpPages > 0 && g.otpExit.empty() && !g.otpExitOnReset) {
        return "an OTP area needs exit command bytes or exit on reset";
    }
    if (!g.onDieEcc) return "";
    // The zero test on the sector size has to stand before the modulo, which would otherwise
    // divide by zero.
    if (g.eccSectorBytes == 0 || g.eccBytesPerSector == 0 || g.mainBytes % g.eccSectorBytes) {
        return "on-die ECC sectors must divide the main area";
    }
    // Parity of all sectors lies in one run from the offset: 2048 main bytes in sectors of 512
    // with 8 parity bytes each, from offset 32, end at 64 and just fit 64 spare bytes.
    const std::uint64_t end = g.eccSpareOffset + static_cast<std::uint64_t>(g.eccBytesPerSector) *
                                                     (g.mainBytes / g.eccSectorBytes);
    if (end > g.spareBytes) return "on-die ECC parity does not fit the spare area";
    return "";
}

struct MisuseName {
    const char* name;
    std::uint64_t MisuseCounters::*counter;
};

// A counter without a row here is missing from both Total and Describe; row order is the order of
// the text.
constexpr MisuseName MISUSE_NAMES[] = {
    {"unknown command", &MisuseCounters::unknownCommand},
    {"wrong address cycles", &MisuseCounters::wrongAddressCycles},
    {"command while busy", &MisuseCounters::commandWhileBusy},
    {"data past the page", &MisuseCounters::dataPastPage},
    {"double writes", &MisuseCounters::doubleWrites},
    {"program into factory-bad block", &MisuseCounters::programIntoFactoryBad},
    {"out of sequence", &MisuseCounters::outOfSequence},
    {"data while busy", &MisuseCounters::dataWhileBusy},
    {"address out of range", &MisuseCounters::addressOutOfRange},
    {"bus contention", &MisuseCounters::busContention},
};

}  // namespace

std::string ChipGeometry::Check() const {
    std::string e = CheckShape(*this);
    if (e.empty()) e = CheckMarksAndIds(*this);
    if (e.empty()) e = CheckOtpAndEcc(*this);
    return e;
}

std::uint64_t MisuseCounters::Total() const {
    std::uint64_t total = 0;
    for (const MisuseName& m : MISUSE_NAMES) total += this->*m.counter;
    return total;
}

std::string MisuseCounters::Describe() const {
    std::string s;
    for (const MisuseName& m : MISUSE_NAMES) {
        if (this->*m.counter == 0) continue;
        if (!s.empty()) s += ", ";
        s += m.name;
        s += ": ";
        s += Num(this->*m.counter);
    }
    return s.empty() ? "no misuse" : s;
}

}  // namespace sim::nand
