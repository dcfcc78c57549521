// Drives a simulated chip the way a NAND controller does, one operation at a time, so
// tests read as command sequences.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/nand/NandChip.h"

namespace nandtest {

using sim::nand::ChipGeometry;
using sim::nand::NandChip;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t STATUS_READY = 0xE0;  // not protected, ready, array ready
constexpr std::uint8_t STATUS_BUSY = 0x80;

// Busy for status polls only, never for simulated time: these tests drive the chip
// poll by poll without a clock (the times have tests of their own).
inline ChipGeometry PollsOnly(ChipGeometry g) {
    for (sim::nand::BusyTime* t : {&g.readBusy, &g.programBusy, &g.eraseBusy, &g.resetBusy})
        t->us = 0;
    return g;
}

// A small large-page chip: 16 blocks of 4 pages of 64 + 8 bytes.
inline ChipGeometry TinyGeometry() {
    ChipGeometry g = PollsOnly({});
    g.blocks = 16;
    g.pagesPerBlock = 4;
    g.mainBytes = 64;
    g.spareBytes = 8;
    g.rowCycles = 1;
    return g;
}

// A small-page chip: 512 + 16 bytes, one column cycle, two row cycles.
inline ChipGeometry SmallPageGeometry() {
    ChipGeometry g = PollsOnly({});
    g.blocks = 64;
    g.pagesPerBlock = 32;
    g.mainBytes = 512;
    g.spareBytes = 16;
    g.columnCycles = 1;
    g.rowCycles = 2;
    g.markSpareBytes = {5};
    return g;
}

class ChipBus {
  public:
    explicit ChipBus(NandChip& chip) : m_chip(chip) {}

    void PowerUp(std::uint32_t die = 0) {
        m_chip.Power(true);
        m_chip.ChipEnable(die, true);
    }

    void Addr(std::uint32_t column, std::uint32_t row, bool rowOnly = false) {
        const ChipGeometry& g = m_chip.Geometry();
        if (!rowOnly) {
            for (std::uint32_t i = 0; i < g.columnCycles; ++i)
                m_chip.Address(column >> (8 * i) & 0xFF);
        }
        for (std::uint32_t i = 0; i < g.rowCycles; ++i) m_chip.Address(row >> (8 * i) & 0xFF);
    }

    std::uint8_t Status() {
        m_chip.Command(0x70);
        return static_cast<std::uint8_t>(m_chip.DataOut());
    }

    // Polls status until ready; returns the final status byte and counts the busy reads.
    std::uint8_t WaitReady(std::uint32_t* busyReads = nullptr) {
        m_chip.Command(0x70);
        std::uint32_t busy = 0;
        std::uint8_t s = 0;
        for (int i = 0; i < 1000; ++i) {
            s = static_cast<std::uint8_t>(m_chip.DataOut());
            if (s & 0x40) break;
            ++busy;
        }
        if (busyReads) *busyReads = busy;
        return s;
    }

    Bytes ReadId(std::size_t n) {
        m_chip.Command(0x90);
        m_chip.Address(0x00);
        return Read(n);
    }

    Bytes Read(std::size_t n) {
        Bytes out;
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(static_cast<std::uint8_t>(m_chip.DataOut()));
        return out;
    }

    // Large page: 00 addr 30, wait on status, 00 back to data. Small page: 00/01/50 addr, wait,
    // same.
    Bytes ReadPage(std::uint32_t row, std::uint32_t column = 0, std::size_t n = 0,
                   std::uint8_t setup = 0x00) {
        const ChipGeometry& g = m_chip.Geometry();
        if (n == 0) n = g.PageBytes() - column;
        m_chip.Command(setup);
        Addr(column, row);
        if (!g.SmallPage()) m_chip.Command(0x30);
        WaitReady();
        m_chip.Command(setup);
        return Read(n);
    }

    // Returns the status after the program.
    std::uint8_t ProgramPage(std::uint32_t row, const Bytes& data, std::uint32_t column = 0) {
        m_chip.Command(0x80);
        Addr(column, row);
        for (std::uint8_t b : data) m_chip.DataIn(b);
        m_chip.Command(0x10);
        return WaitReady();
    }

    std::uint8_t EraseBlock(std::uint32_t block) {
        m_chip.Command(0x60);
        Addr(0, block * m_chip.Geometry().pagesPerBlock, true);
        m_chip.Command(0xD0);
        return WaitReady();
    }

    std::uint8_t Reset() {
        m_chip.Command(0xFF);
        return WaitReady();
    }

  private:
    NandChip& m_chip;
};

inline Bytes Pattern(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

}  // namespace nandtest
