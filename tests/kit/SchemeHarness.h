// Driving one bad-block scheme on its own, on any geometry, without the NAND
// algorithm: the scheme is built through the registry from chosen parameters, the
// power-up's calls come in the order the NAND algorithm makes them, and the result is
// collected per socket: the translation of every logical block and the data every
// device page would receive.
//
//     kit::SchemeHarness h(kit::kThisDevice, 0);      // scheme "None"
//     h.Host().SetOption("...", 1);                   // options before Build
//     h.Build();
//     h.Initialize();
//     auto up = h.PowerUp({{3, 77}, {}, {}, {}});      // factory bad blocks per socket
//     auto map = h.Translations();
//
// Conventions of the stand-in scan (page-check and table styles): a page is read as
// main + spare bytes per socket (PageReader; erased by default). On an 8-bit bus each
// bus word is 0xFF00 | byte (the undriven upper data lines read high); on a 16-bit bus
// word w is byte 2w | byte 2w + 1 << 8. A page-check result word has bit s set when
// socket s's word differs from the compare data outside the compare mask.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "sim/board/Board.h"
#include "sim/host/SimHost.h"

namespace kit {

// The geometry a scheme is built from (BB_SCHEME_PARAMS without the host).
struct SchemeGeometry {
    u32 DevBlocks;
    u32 DataBlocks;
    u32 PagesPerBlock;
    u32 BlkBadMax;
    u32 MainWords;
    u32 SpareWords;
    u8 BusWidth;
    u32 DieAvailStart = 0;
    u32 DieDataStart = 0;
    u32 DieAvailEnd = 0;
    u32 DieDataEnd = 0;
    u32 WholeAvailMax = 0;

    u32 PageBytes() const { return (MainWords + SpareWords) * (BusWidth / 8); }
    BadBlockMgr::BB_SCHEME_PARAMS Params(FlashProgAPI* host) const;
};

// This device: 1024 blocks of 64 pages of 2048 + 64 bytes, 8-bit bus, 20 bad blocks.
constexpr SchemeGeometry kThisDevice{1024, 1024, 64, 20, 2048, 64, 8};
// A 16-bit device with 1024 + 32 words a page.
constexpr SchemeGeometry kBus16Device{1024, 1024, 64, 20, 1024, 32, 16};

// Bad blocks per socket as the device marks show them: BadBlocks{{3, 77}, {}, {5}}.
struct BadBlocks {
    std::array<std::vector<u32>, MAX_SOCKET_NUM> sockets;

    BadBlocks() = default;
    BadBlocks(std::vector<u32> s0, std::vector<u32> s1 = {}, std::vector<u32> s2 = {},
              std::vector<u32> s3 = {})
        : sockets{std::move(s0), std::move(s1), std::move(s2), std::move(s3)} {}
    std::vector<u32>& operator[](std::size_t s) { return sockets[s]; }
    const std::vector<u32>& operator[](std::size_t s) const { return sockets[s]; }
    auto begin() { return sockets.begin(); }
    auto end() { return sockets.end(); }
};
// Main + spare bytes of a page on a socket, for the page-check and table scans.
using PageReader = std::function<std::vector<u8>(u32 socket, u32 block, u32 page)>;

// The simulated host on a board, registered with the platform layer as the module's
// host. One at a time; the destructor leaves the platform layer unloaded.
class SchemeRig {
  public:
    explicit SchemeRig(const sim::host::HostConfig& config = {});
    ~SchemeRig();
    SchemeRig(const SchemeRig&) = delete;
    SchemeRig& operator=(const SchemeRig&) = delete;

    sim::board::Board board;
    sim::host::SimHost host;
};

struct PowerUpResult {
    int initialHandle = 0;          // BB_InitialHandleBBMark
    bool schemeFilledInfo = false;  // BB_GetBadBlockInfo answered non-zero
    int blocksToMarkBad = 2;        // GetBlocksToMarkBad
    std::array<std::vector<u32>, MAX_SOCKET_NUM> newBadBlocks;
    int newBadPages = 0;
    std::vector<u8> markPage;  // the page the scheme wants written into new bad blocks
    std::vector<u8> info;      // bad-block information after scan and new marks
    int reportBadBlock = 0;    // first non-zero ReportBadBlock answer
    int reportBack = 0;        // ReportBackBadBlock
    int readNotify = 0;        // BadBlocksReadNotify: non-zero = rejected
};

// One page as the scheme hands it out.
struct PageData {
    u32 words = 0;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SHARED;
    std::array<std::optional<std::vector<u8>>, MAX_SOCKET_NUM> data;  // empty = no data
};

// Per socket: device page index (block x pages per block + page) -> bytes received.
using DeviceContents = std::array<std::map<u32, std::vector<u8>>, MAX_SOCKET_NUM>;

class SchemeHarness {
  public:
    SchemeHarness(const SchemeGeometry& geometry, u32 schemeId,
                  const sim::host::HostConfig& config = {});
    ~SchemeHarness();

    sim::host::SimHost& Host() { return m_rig.host; }
    const SchemeGeometry& Geometry() const { return m_geometry; }
    // The scheme; Build first.
    BadBlockMgr& Scheme() { return *m_scheme; }

    // Option "Bad block handling type" = the scheme ID, then the registry's Construct.
    BadBlockMgr& Build();
    // Destroys the scheme now (as the harness's end would) and returns the debug lines
    // its destruction sent.
    std::string Destroy();
    // What the NAND algorithm does at initialise: GetBadBlockMarkOffset, Initialize,
    // NewImageDataNotify. Returns the mark offset.
    u32 Initialize();
    // One power-up with these factory bad blocks. With bbDetection non-zero the
    // scheme's own style (BB_QueryStyle) scans first, reading pages from `pages`.
    PowerUpResult PowerUp(const BadBlocks& bad, const PageReader& pages = {}, u32 bbDetection = 0);

    // Per socket, the device block of every logical block below NumBlocksProgGet.
    std::array<std::vector<u32>, MAX_SOCKET_NUM> Translations();
    // A window over the whole image (offset 0, every data block).
    ImagePageInfo WindowOver(std::vector<u8>& image) const;
    PageData Page(u32 block, u32 page, ImagePageInfo& window);
    // Every page of every logical block below NumBlocksProgGet, per active socket, at
    // the device page the translation gives.
    DeviceContents Program(std::vector<u8>& image);

  private:
    void ScanSchemeStyle(int style, const PageReader& pages);
    std::vector<u16> ReadWords(const PageReader& pages, u32 socket, u32 block, u32 page) const;

    SchemeGeometry m_geometry;
    u32 m_schemeId;
    SchemeRig m_rig;
    BadBlockMgr* m_scheme = nullptr;
    u32 m_poolBlocks;  // outstanding when the harness was made; checked at its end
};

// A test image for a geometry: page n of the image holds bytes that name it, so every
// page is told apart (byte i of page n = (n x 7 + i) & 0xFF, the spare area included).
std::vector<u8> PatternImage(const SchemeGeometry& g, u32 blocks);

}  // namespace kit
