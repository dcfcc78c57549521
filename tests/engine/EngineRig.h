// A programmer reduced to what the engine driver needs: board, engine of a chosen kind,
// one chip per socket, the simulated host, and the driver in LM_Phapi's pool. Shared by
// the engine tests and the engine benchmark (no test framework here).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "platform/hw/hw.h"
#include "sim/SimClock.h"
#include "sim/board/Board.h"
#include "sim/fpga/FpgaEngine.h"
#include "sim/host/SimHost.h"
#include "sim/nand/NandChip.h"

namespace enginetest {

using sim::fpga::EngineKind;
using sim::fpga::Wiring;
using sim::host::HostError;
using sim::nand::ChipGeometry;
using sim::nand::FaultConfig;

// This device's pins: CE 8, WE 10, OE 187, ALE 188, CLE 189.
constexpr u32 kPinCE = 8, kPinWE = 10, kPinOE = 187, kPinALE = 188, kPinCLE = 189;
constexpr u32 kPageBytes = 2112;
constexpr u8 kStatusReady = 0x40;

struct RigOptions {
    EngineKind kind = EngineKind::Accel();
    Wiring wiring = {};
    ChipGeometry geometry = {};
    std::vector<FaultConfig> faults = std::vector<FaultConfig>(4);
    u32 sockets = 0xF;  // sockets in the job
};

class EngineRig {
  public:
    explicit EngineRig(const RigOptions& o = {})
        : board(BoardFor(o.kind)),
          engine(o.kind, board, o.wiring),
          host(board, sim::host::HostConfig{o.sockets}) {
        sim::SimClock::Reset();
        board.AttachEngine(&engine);
        hw::SetBus(&board);
        for (unsigned s = 0; s < 4; ++s) {
            chips.push_back(std::make_unique<sim::nand::NandChip>(o.geometry, o.faults[s]));
            engine.AttachChip(s, chips.back().get());
        }
        host.ApplySocketMask();
        host.OnPin([this](u32 pin, u32 level) { engine.PinLevel(pin, level); });
        LM_Phapi::ResetForLoad();
        LM_Phapi::LMRegisterAPI(&host);
        api = NANDHardwareAPI::CreateObj();
    }
    ~EngineRig() {
        try {
            NANDHardwareAPI::DeleteObj(api);
        } catch (...) {
        }
        LM_Phapi::ResetForLoad();
        hw::SetBus(nullptr);
    }

    // Initialize, pins and, on accelerated engines, the sequencer set-up of this device.
    void Start(bool listed = false) {
        if (api->Initialize(&host, listed) != 0) throw std::logic_error("Initialize failed");
        if (listed) {
            api->InitPins(kPinCE, 166, 167, 165, 164);
        } else {
            api->InitPins(kPinCE, kPinWE, kPinOE, kPinALE, kPinCLE);
        }
        api->PinSet(kPinCE, 0);  // InitPins leaves chip enable at its idle level, high
        if (!api->SpeedUpInstalled()) return;
        api->SetFPGADefaults();
        NAND_API_PARMS p;
        p.PageSize = kPageBytes;
        p.NumAddrBytes = 4;
        p.DataWidth = 8;
        p.TwoByteReadCmd = 1;
        api->SM_InitNandParameters(&p);
    }

    // Four address cycles of a large-page command: two column bytes 0, two row bytes.
    void Address(const u32 rows[4]) {
        for (unsigned c = 0; c < 4; ++c) {
            u16 bytes[4];
            for (unsigned s = 0; s < 4; ++s)
                bytes[s] = c < 2 ? 0 : static_cast<u16>(rows[s] >> (8 * (c - 2)) & 0xFF);
            api->AddrWriteSet(bytes);
        }
    }
    void Address(u32 row) {
        const u32 rows[4] = {row, row, row, row};
        Address(rows);
    }
    // The ready wait of the processor path: 0x70, then gang polls of the ready bit.
    u16 WaitReady(u32 polls = 100) {
        api->CommandWrite(0x70);
        hw::Write16(sim::addr::kCompareData, kStatusReady);
        hw::Write16(sim::addr::kCompareMask, static_cast<u16>(~kStatusReady));
        u16 busy = 0;
        for (u32 i = 0; i < polls; ++i) {
            busy = hw::Read16(sim::addr::kGangPort);
            if (busy == 0) break;
        }
        return busy;
    }
    void Ready() {
        if (WaitReady() != 0) throw std::runtime_error("a socket stayed busy");
    }
    // Status byte of the last operation compared on every socket: pass = 0xC0 under 0x41.
    u16 FailedSockets() {
        hw::Write16(sim::addr::kCompareData, kStatusReady);
        hw::Write16(sim::addr::kCompareMask, static_cast<u16>(~(kStatusReady | 1)));
        return hw::Read16(sim::addr::kGangPort);
    }
    void ProgramPage(u32 row, const u8* data, u32 bytes) {
        api->CommandWrite(0x80);
        Address(row);
        api->DataWriteBuff8(data, bytes);
        api->CommandWrite(0x10);
        Ready();
    }
    void ReadPage(const u32 rows[4]) {
        api->CommandWrite(0x00);
        Address(rows);
        api->CommandWrite(0x30);
        Ready();
        api->CommandWrite(0x00);
        hw::Write16(sim::addr::kCompareMask, 0xFF00);
    }
    void ReadPage(u32 row) {
        const u32 rows[4] = {row, row, row, row};
        ReadPage(rows);
    }
    std::vector<u8> ChipPage(unsigned socket, u32 row) const {
        std::vector<u8> out(chips[socket]->Geometry().PageBytes());
        chips[socket]->ReadPage(0, row / 64, row % 64, out.data());
        return out;
    }
    void LoadChipPage(unsigned socket, u32 row, const std::vector<u8>& data) {
        chips[socket]->LoadPage(0, row / 64, row % 64, data.data(), static_cast<u32>(data.size()));
    }
    // Every counter of misuse on the engine and the chips, by name; empty when clean.
    std::string Misuse() const {
        std::string out = engine.Stats().misuse.Describe();
        for (unsigned s = 0; s < chips.size(); ++s) {
            const auto& misuse = chips[s]->Stats().misuse;
            if (misuse.Total() != 0) out += "skt" + std::to_string(s) + ": " + misuse.Describe();
        }
        return out;
    }
    bool Logged(const std::string& text) const {
        for (const std::string& line : host.EventLog()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    static sim::board::BoardConfig BoardFor(const EngineKind& kind) {
        sim::board::BoardConfig c;
        c.fpgaVersion = kind.VersionWord();
        return c;
    }

    sim::board::Board board;
    sim::fpga::FpgaEngine engine;
    sim::host::SimHost host;
    std::vector<std::unique_ptr<sim::nand::NandChip>> chips;
    NANDHardwareAPI* api = nullptr;
};

// A page of bytes that differ from their neighbours and from page to page.
inline std::vector<u8> Pattern(u32 seed, u32 bytes = kPageBytes) {
    std::vector<u8> out(bytes);
    for (u32 i = 0; i < bytes; ++i) out[i] = static_cast<u8>(i * 7 + seed * 31 + (i >> 8));
    return out;
}

}  // namespace enginetest
