// "MTK QJV/RA4/TB8 Style V310" (unique ID 0xE8): a MediaTek FDM 5.0 image that carries
// its own layout. Image block 0 holds the IM file header (in its main areas) with a
// boot table, an image table (code images, then file-system images) and the control
// information, a list of device blocks set aside for the later boot entries and the
// code images. Block 0 of the device is the dummy block: only its page 0 is written,
// with the re-mark text.
//
// Layouts of this system's choice (every generated page is built as main + spare,
// laid out in 528-byte sectors and given the sector BCH code; numbers little-endian
// 32-bit):
// - Remap: boot entry 0's blocks go to the good blocks counted from block 0 (the plain
//   skip); later boot entries and then the code images take, block by block, the next
//   good and unused block named by the control information. A file-system image's
//   blocks stay in place where good; a bad one's data moves to the highest good block
//   still free, its pages then rebuilt from the image with a fresh code. The last good
//   block of each device is kept back from all of them.
// - BRLYT page (page 1 of boot entry 0's first block): "BRLYT" and three 0 bytes, the
//   version 1 at byte 8, the boot entries at 12, from byte 16 per entry 12 bytes: the
//   device page of its first page, of its last page, and the page after it.
// - The control block is image-table entry 0's first block: page 0 the CBR page
//   ("CBR" and a 0 byte, version 1 at 4, code images at 8, file-system images at 12,
//   the last good block at 16, the control block's device block at 20, the control
//   information's count at 24), page 2 the list page (the images at byte 0, from byte 4
//   per image 16 bytes: start block, blocks, flags, device block of its first block),
//   page 3 the space page (good blocks of the control information still free at 0,
//   good blocks of the device still free at 4, the last good block at 8).
// - A code image with flag bit 0 or 6 has its mapping table in page 0 of its first
//   block (not with flag bit 5): its block count at 0, then the device block of each.
// - Sector format: sector i is main bytes 512i.. and spare bytes 16i..; the BCH code
//   (field x^13 + x^4 + x^3 + x + 1) takes the sector's first 520 bytes last byte
//   first, bit 7 first, and its 52 parity bits go, the coefficient of x^j in bit j mod
//   8 of sector byte 520 + j / 8; bits 4-7 of byte 526 and byte 527 keep their value.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "bbm/BBSchemeFile.h"
#include "bbm/codec/Bch4Gf13.h"
#include "bbm/core/HostMemory.h"
#include "bbm/schemes/BBMgr_Qualcomm.h"
#include "framework/LM_Phapi.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_MTK_QJV_V310.cpp";
constexpr u32 kEnableKind = 1;
constexpr u32 kNone = 0xFFFFFFFFu;  // a map entry without a device block
constexpr u32 kDummyBlock = 0;

// The IM file header: twelve little-endian words at image offset 0 (main areas).
constexpr u32 kHeaderWords = 12;
constexpr u32 kFeatureSet = 0;
constexpr u32 kFdmVersion = 0x500;
constexpr u32 kEccVersion = 3;
constexpr u32 kImexVersion = 1;

// Boot- and image-table entries: start block, blocks, flags, bad blocks allowed.
constexpr u32 kEntryWords = 4;
constexpr u32 kFlagFsImage = 1u << 2;
constexpr u32 kFlagMapTable = (1u << 0) | (1u << 6);
constexpr u32 kFlagNoTableInPage0 = 1u << 5;

// The sector format.
constexpr u32 kSectorData = 512;
constexpr u32 kSectorSpare = 16;
constexpr u32 kSectorBytes = kSectorData + kSectorSpare;
constexpr u32 kFdmBytes = 8;
constexpr u32 kMessageBytes = kSectorData + kFdmBytes;  // 4160 bits
constexpr u32 kV31FieldPoly = kBch4Gf13StdFieldPoly;

// The page check: two checks of page 0 per block, each at byte 512.
constexpr u32 kChecks = 2;
constexpr u32 BI_OFFSET[kChecks] = {512, 512};
constexpr u16 kGoodBiDefault[kChecks] = {0xFFFF, 0x1234};

constexpr const char* kRemarkOption = "MTK: Rmark pattern";
constexpr const char* kRemarkBiOption = "MTK: Rmark pattern BI";
constexpr char kRemarkDefault[] = "REMARKED BLOCK";
constexpr u32 kRemarkBytes = 15;  // the text and its terminator

// Generated pages.
constexpr u32 kBrlytPage = 1;
constexpr u32 kCbrPage = 0;
constexpr u32 kListPage = 2;
constexpr u32 kSpacePage = 3;
constexpr u32 kMapTablePage = 0;
constexpr u32 kLayoutVersion = 1;
constexpr u8 kBrlytMagic[8] = {'B', 'R', 'L', 'Y', 'T', 0, 0, 0};
constexpr u8 kCbrMagic[4] = {'C', 'B', 'R', 0};
constexpr u32 kBrlytRecordsAt = 16;
constexpr u32 kBrlytRecordBytes = 12;
constexpr u32 kListRecordsAt = 4;
constexpr u32 kListRecordBytes = 16;
constexpr u32 kMapEntriesAt = 4;

constexpr char kNotEnough[] = "Not enough blocks on SKT %u \n";

}  // namespace

class BBMgr_MTK_QJV_V310 : public BBMgr_Qualcomm {
  public:
    explicit BBMgr_MTK_QJV_V310(const ConstructionRecord& record) : BBMgr_Qualcomm(record) {}

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    using BBMgr_Qualcomm::BlockNumTranslate;
    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* device) override;
    u32 NumBlocksProgGet() override { return m_DevBlocks; }
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    // A page read back goes to its own place in the host's window, never into a buffer
    // the scheme built for programming.
    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override {
        return ImagePageGet(block, page, data, window);
    }
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_MarkQueryPage(int block, int n, int& page, u16* data, u16* mask) override;
    u16 BB_MarkAnalyzePageResult(int block, int n, u16* read) override;
    int BB_MarkGetNumPages(int) override { return static_cast<int>(kChecks); }
    int BB_GetBadBlockInfo(u8* info) override;

  private:
    struct Entry {
        u32 start;
        u32 count;
        u32 flags;
        u32 allowed;  // bad blocks allowed inside its range; 0 = no limit
    };
    enum PageKind_E { PAGE_IMAGE, PAGE_BRLYT, PAGE_CBR, PAGE_LIST, PAGE_SPACE, PAGE_MAP_TABLE };

    // Initialize, step by step.
    void CheckPageLayout();
    void AllocateScanArrays();
    void ReadHeader();
    void ReadTables();
    std::vector<Entry> ReadEntries(u32 offset, u32 count);
    void ReadControlInfo();
    void InitCodeData();
    void InitFSData();
    void AllocateSocketBuffers();
    void SelectBlocks();
    void ReadRemarkOptions();
    void GetImageData(u64 offset, u8* dst, u32 len, bool mainOnly, bool reverseWords,
                      bool swapPairs);
    std::vector<u32> ReadImageWords(u64 offset, u32 count);
    void DisableBlocks(u32 first, u32 end);
    void EnableBlocks(const Entry& e);
    [[noreturn]] void Refuse(u32 line, const char* text) {
        ReportError(ERR_RUNTIME, line, kFile, text);
    }

    // The remap tables of one socket; false = the socket cannot take the image.
    void MarkBadBlocks(u32 s);
    bool MakeLastGoodBlockTable(u32 s);
    bool MakeBootRemapTable(u32 s);
    bool MakeCodeRemapTable(u32 s);
    bool MakeFSRemapTable(u32 s);
    bool BadBlockOverNum(u32 s, const Entry& e);
    bool AnyOverNum(u32 s, const std::vector<Entry>& entries);
    bool PlaceFromControlInfo(u32 s, const Entry& e);
    void Assign(u32 s, u32 logical, u32 device);
    bool NotEnough(u32 s);
    void ForgetSocket(u32 s);

    // Page data.
    PageKind_E KindOf(u32 block, u32 page) const;
    u8* DummyPage(u32 page);
    u8* GeneratedPage(u32 s, PageKind_E kind, u32 block);
    u8* MovedPage(u32 s, const u8* image);
    void MakeBRLYTPage(u32 s, u8* p) const;
    void MakeCBRPage(u32 s, u8* p) const;
    void MakeListPage(u32 s, u8* p) const;
    void MakeSpacePage(u32 s, u8* p) const;
    void MakeMappingTablePage(u32 s, u8* p, const Entry& e) const;
    u32 MapValue(u32 s, u32 logical) const;
    void ConvertFormat(const u8* logical, u8* physical) const;
    void ConvertBack(const u8* physical, u8* logical) const;
    void FinishPage(u8* physical) const;
    void SwapPairs(u8* p, u32 bytes) const;
    static void make_ecc_512_4bit_v31(u8* sector);

    u32 Sectors() const { return m_MainBytes / kSectorData; }

    // The IM file header's table places (main-area offsets in the image) and counts.
    u32 m_bootTableOffset = 0;
    u32 m_imageTableOffset = 0;
    u32 m_ctrlInfoOffset = 0;
    u32 m_bootCnt = 0;
    u32 m_imageCnt = 0;
    std::vector<Entry> m_boot;
    std::vector<Entry> m_images;  // code images first, then file-system images
    std::vector<Entry> m_code;
    std::vector<Entry> m_fs;
    u32 m_codeImageCnt = 0;
    u32 m_fsImageCnt = 0;
    std::vector<u32> m_ctrlInfo;  // phyBlkIdx
    u16 m_goodBi[kChecks] = {kGoodBiDefault[0], kGoodBiDefault[1]};

    // Per page check, per block: bit s = socket s read other than that check's value.
    HostArray<u8> m_scan[kChecks];
    SocketPages m_state;        // per device block: 1 = bad or used
    SocketMaps m_map;           // per logical block: its device block, all ones = none
    SocketPages m_moved;        // per logical block: 1 = a file-system block moved
    SocketPages m_page;         // the page handed out
    SocketPages m_movedBlock;   // the moved page as main + spare, before its sectors
    SocketPages m_logical;      // a generated page as main + spare
    HostArray<u32> m_lastGood;  // per socket
    HostArray<u8> m_remark;     // the re-mark text, terminated
    HostArray<u8> m_remarkPage;
    std::vector<u32> m_brlyt[MAX_SOCKET_NUM];  // per boot entry: first, last, end page
    u32 m_ctrlCursor[MAX_SOCKET_NUM] = {};
};

// ---------------------------------------------------------------------------
// Initialize

void BBMgr_MTK_QJV_V310::Initialize() {
    BadBlockMgr::Initialize();
    CheckPageLayout();
    AllocateScanArrays();
    DisableBlocks(0, NumBlocksProgGet());
    ReadHeader();
    ReadTables();
    if (m_codeImageCnt != 0) InitCodeData();
    InitFSData();
    AllocateSocketBuffers();
    SelectBlocks();
    ReadRemarkOptions();
}

// Generated pages are laid out in whole sectors of 512 main and 16 spare bytes.
void BBMgr_MTK_QJV_V310::CheckPageLayout() {
    if (m_MainBytes == 0 || m_MainBytes % kSectorData != 0 ||
        m_SpareBytes < Sectors() * kSectorSpare)
        Refuse(__LINE__, "Page layout does not hold the 528-byte sectors.");
}

void BBMgr_MTK_QJV_V310::AllocateScanArrays() {
    for (HostArray<u8>& a : m_scan)
        if (!a.AllocateFilled(*m_pProgAPI, m_DevBlocks, 0))
            Refuse(__LINE__, "No enough space for malloc.");
}

void BBMgr_MTK_QJV_V310::GetImageData(u64 offset, u8* dst, u32 len, bool mainOnly,
                                      bool reverseWords, bool swapPairs) {
    const u64 limit =
        u64{m_DevBlocks} * m_PagesPerBlock * (mainOnly ? m_MainBytes : m_PageBytesImage);
    if (offset >= limit || dst == nullptr || len == 0)
        Refuse(__LINE__, "Invalid parameter for GetImageData.\n");
    if (mainOnly) {
        // The image holds whole pages; the offset counts main bytes only.
        for (u32 done = 0; done < len;) {
            const u64 at = offset + done;
            const u32 in = static_cast<u32>(at % m_MainBytes);
            const u32 piece = std::min(len - done, m_MainBytes - in);
            const u64 imageAt = at / m_MainBytes * m_PageBytesImage + in;
            if (m_pProgAPI->ImageBufGet(imageAt, dst + done, piece) != piece)
                Refuse(__LINE__, "Size unmatch.\n");
            done += piece;
        }
    } else if (m_pProgAPI->ImageBufGet(offset, dst, len) != len) {
        Refuse(__LINE__, "Size unmatch.\n");
    }
    if (swapPairs && m_BusWidth == 16) SwapPairs(dst, len);
    if (reverseWords)
        for (u32 i = 0; i + 3 < len; i += 4) {
            std::swap(dst[i], dst[i + 3]);
            std::swap(dst[i + 1], dst[i + 2]);
        }
}

// The IM file's little-endian words, each reversed into the big-endian order of the
// target's words and read as such.
std::vector<u32> BBMgr_MTK_QJV_V310::ReadImageWords(u64 offset, u32 count) {
    std::vector<u8> bytes(u64{count} * 4);
    GetImageData(offset, bytes.data(), static_cast<u32>(bytes.size()), true, true, true);
    std::vector<u32> words(count);
    for (u32 i = 0; i < count; ++i) words[i] = bo::GetBE32(bytes.data() + 4 * i);
    return words;
}

void BBMgr_MTK_QJV_V310::ReadHeader() {
    const std::vector<u32> w = ReadImageWords(0, kHeaderWords);
    const u32 pageSize = w[0] & 0xFFFF, blockSize = w[0] >> 16;
    const u32 ioWidth = w[2] & 0xFF, featureSet = w[2] >> 8;
    const u32 fdmVer = w[3] & 0xFFFF, eccVer = w[3] >> 16, imexVer = w[4];
    if (featureSet != kFeatureSet || fdmVer != kFdmVersion || eccVer != kEccVersion ||
        imexVer != kImexVersion) {
        ose::dbgprintf(
            "IM File is not supported. FeatureSet 0x%X FDMVer 0x%X ECCVer 0x%X IMEXVer 0x%X\n",
            featureSet, fdmVer, eccVer, imexVer);
        Refuse(__LINE__, "IM File is not supported");
    }
    if (blockSize != m_PagesPerBlock * m_MainBytes / 1024 || pageSize != m_MainBytes ||
        ioWidth != m_BusWidth) {
        ose::dbgprintf(
            "IM File is unmatch with device. blockSize 0x%X pageSize 0x%X ioWidth 0x%X\n",
            blockSize, pageSize, ioWidth);
        Refuse(__LINE__, "IM File is unmatch with device");
    }
    m_bootTableOffset = w[8];
    m_imageTableOffset = w[9];
    m_ctrlInfoOffset = w[10];
    m_bootCnt = w[11] & 0xFFFF;
    m_imageCnt = w[11] >> 16;
}

void BBMgr_MTK_QJV_V310::ReadTables() {
    const u32 bootCnt = m_bootCnt, imageCnt = m_imageCnt;
    // Every entry has a record on the BRLYT or the list page.
    if (kBrlytRecordsAt + u64{bootCnt} * kBrlytRecordBytes > m_MainBytes)
        Refuse(__LINE__, "IM File Error: too many boot-table entries.");
    if (kListRecordsAt + u64{imageCnt} * kListRecordBytes > m_MainBytes)
        Refuse(__LINE__, "IM File Error: too many image-table entries.");
    m_boot = ReadEntries(m_bootTableOffset, bootCnt);
    m_images = ReadEntries(m_imageTableOffset, imageCnt);
    ReadControlInfo();
    u32 code = 0;
    while (code < m_images.size() && !(m_images[code].flags & kFlagFsImage)) ++code;
    m_codeImageCnt = code;
    m_fsImageCnt = imageCnt - code;
    m_code.assign(m_images.begin(), m_images.begin() + code);
    m_fs.assign(m_images.begin() + code, m_images.end());
}

std::vector<BBMgr_MTK_QJV_V310::Entry> BBMgr_MTK_QJV_V310::ReadEntries(u32 offset, u32 count) {
    std::vector<Entry> entries(count);
    if (count == 0) return entries;
    const std::vector<u32> w = ReadImageWords(offset, count * kEntryWords);
    for (u32 i = 0; i < count; ++i) {
        const u32* at = &w[i * kEntryWords];
        entries[i] = Entry{at[0], at[1], at[2], at[3]};
        if (u64{entries[i].start} + entries[i].count > m_DevBlocks)
            Refuse(__LINE__, "IM File Error: image block range exceeds device size.");
    }
    return entries;
}

void BBMgr_MTK_QJV_V310::ReadControlInfo() {
    const u32 count = ReadImageWords(m_ctrlInfoOffset, 1)[0];
    if (count > m_DevBlocks)
        Refuse(__LINE__,
               "IM File Error: control information names more blocks than the device has.");
    m_ctrlInfo.clear();
    if (count == 0) return;
    m_ctrlInfo = ReadImageWords(u64{m_ctrlInfoOffset} + 4, count);
    for (u32 block : m_ctrlInfo)
        if (block >= m_DevBlocks)
            Refuse(__LINE__, "IM File Error: control information names a block past the device.");
}

// A code image's mapping table must fit its page.
void BBMgr_MTK_QJV_V310::InitCodeData() {
    for (const Entry& e : m_code)
        if ((e.flags & kFlagMapTable) && kMapEntriesAt + u64{e.count} * 4 > m_MainBytes)
            Refuse(__LINE__, "IM File Error: code image too large for its mapping table.");
}

// A file-system image stays in place: no other image may claim its blocks.
void BBMgr_MTK_QJV_V310::InitFSData() {
    if (m_fsImageCnt == 0) {
        ose::dbgprintf("There is no need to make FS.\n");
        return;
    }
    auto overlap = [](const Entry& a, const Entry& b) {
        return a.count != 0 && b.count != 0 && u64{a.start} < u64{b.start} + b.count &&
               u64{b.start} < u64{a.start} + a.count;
    };
    for (u32 i = 0; i < m_fs.size(); ++i) {
        bool bad = false;
        for (u32 j = 0; j < m_fs.size(); ++j) bad |= j != i && overlap(m_fs[i], m_fs[j]);
        for (const Entry& e : m_boot) bad |= overlap(m_fs[i], e);
        for (const Entry& e : m_code) bad |= overlap(m_fs[i], e);
        if (bad) {
            ose::dbgprintf("IM File Error.\n");
            Refuse(__LINE__, "IM File Error.");
        }
    }
}

void BBMgr_MTK_QJV_V310::AllocateSocketBuffers() {
    FlashProgAPI& host = *m_pProgAPI;
    const bool ok =
        m_state.Allocate(host, m_DevBlocks) && m_moved.Allocate(host, m_DevBlocks) &&
        m_map.Allocate(host, m_DevBlocks) && m_page.Allocate(host, m_PageBytes) &&
        m_movedBlock.Allocate(host, m_PageBytes) && m_logical.Allocate(host, m_PageBytes) &&
        m_lastGood.Allocate(host, MAX_SOCKET_NUM) && m_remark.Allocate(host, kRemarkBytes) &&
        m_remarkPage.Allocate(host, m_PageBytes);
    if (!ok) Refuse(__LINE__, "No enough space for malloc.");
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) ForgetSocket(s);
}

void BBMgr_MTK_QJV_V310::DisableBlocks(u32 first, u32 end) {
    for (u32 b = first; b < end; ++b) m_pProgAPI->BlockEnableSet(kEnableKind, b, false);
}

void BBMgr_MTK_QJV_V310::EnableBlocks(const Entry& e) {
    if (e.count != 0 && e.start == kDummyBlock)
        Refuse(__LINE__, "DummyBlk shouldn't be programmed!");
    for (u32 b = e.start; b < e.start + e.count; ++b)
        m_pProgAPI->BlockEnableSet(kEnableKind, b, true);
}

// The file-system images are selected too: their blocks are programmed in place.
void BBMgr_MTK_QJV_V310::SelectBlocks() {
    for (const Entry& e : m_boot) EnableBlocks(e);
    for (const Entry& e : m_code) EnableBlocks(e);
    for (const Entry& e : m_fs) EnableBlocks(e);
    m_pProgAPI->BlockEnableSet(kEnableKind, kDummyBlock, true);
    m_pProgAPI->BlockEnableCommit();
}

// The text is kept in 15 bytes: a longer one is cut to 14 characters.
void BBMgr_MTK_QJV_V310::ReadRemarkOptions() {
    const char* text = nullptr;
    if (!m_pProgAPI->SFStringGet(kRemarkOption, &text) || text == nullptr) text = kRemarkDefault;
    std::fill_n(m_remark.get(), kRemarkBytes, 0);
    const u32 length = static_cast<u32>(strnlen(text, kRemarkBytes - 1));
    std::memcpy(m_remark.get(), text, length);
    std::fill_n(m_remarkPage.get(), m_PageBytes, 0xFF);
    std::memcpy(m_remarkPage.get(), m_remark.get(), length);
    u32 bi = kGoodBiDefault[1];
    m_goodBi[1] =
        m_pProgAPI->SFValueGet(kRemarkBiOption, &bi) ? static_cast<u16>(bi) : kGoodBiDefault[1];
}

// ---------------------------------------------------------------------------
// Translation and power-up

void BBMgr_MTK_QJV_V310::BlockNumTranslate(u32 logical, u32* device) {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) device[s] = MapValue(s, logical);
}

u32 BBMgr_MTK_QJV_V310::MapValue(u32 s, u32 logical) const {
    return logical < m_DevBlocks && m_map[s] != nullptr ? m_map[s][logical] : kNone;
}

void BBMgr_MTK_QJV_V310::ForgetSocket(u32 s) {
    if (m_map[s] != nullptr) std::fill_n(m_map[s], m_DevBlocks, kNone);
    if (m_moved[s] != nullptr) std::fill_n(m_moved[s], m_DevBlocks, 0);
    if (m_state[s] != nullptr) std::fill_n(m_state[s], m_DevBlocks, 0);
    m_brlyt[s].clear();
    m_ctrlCursor[s] = 0;
}

void BBMgr_MTK_QJV_V310::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) ForgetSocket(s);
}

int BBMgr_MTK_QJV_V310::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        ForgetSocket(s);
        if (!(active & (1u << s))) continue;
        MarkBadBlocks(s);
        if (MakeLastGoodBlockTable(s) && MakeBootRemapTable(s) && MakeCodeRemapTable(s) &&
            MakeFSRemapTable(s))
            continue;
        // A socket that cannot take the image gets no data at all.
        ForgetSocket(s);
        if (!m_pProgAPI->SocketFailSet(AlgorithmTypes::DEV_OP_READ, 1u << s, 0, 1)) return 1;
    }
    return 0;
}

// The dummy block is the socket's own: it maps to itself and no image takes it.
void BBMgr_MTK_QJV_V310::MarkBadBlocks(u32 s) {
    u8* state = m_state[s];
    const u32 listed = std::min(m_BadBlocksListed[s], m_BlkBadMax);
    for (u32 i = 0; i < listed; ++i)
        if (m_pBadBlockList[s][i].Block < m_DevBlocks) state[m_pBadBlockList[s][i].Block] = 1;
    Assign(s, kDummyBlock, kDummyBlock);
}

void BBMgr_MTK_QJV_V310::Assign(u32 s, u32 logical, u32 device) {
    m_map[s][logical] = device;
    m_state[s][device] = 1;
}

bool BBMgr_MTK_QJV_V310::NotEnough(u32 s) {
    char msg[64];
    std::snprintf(msg, sizeof msg, kNotEnough, SocketNumChange(s + 1));
    LogPost(msg);
    return false;
}

bool BBMgr_MTK_QJV_V310::MakeLastGoodBlockTable(u32 s) {
    for (u32 b = m_DevBlocks; b-- > 0;) {
        if (m_state[s][b] != 0) continue;
        m_state[s][b] = 1;
        m_lastGood[s] = b;
        return true;
    }
    return false;
}

bool BBMgr_MTK_QJV_V310::BadBlockOverNum(u32 s, const Entry& e) {
    if (e.allowed == 0) return false;
    u32 bad = 0;
    const u32 listed = std::min(m_BadBlocksListed[s], m_BlkBadMax);
    for (u32 i = 0; i < listed; ++i) {
        const u32 b = m_pBadBlockList[s][i].Block;
        bad += b >= e.start && u64{b} < u64{e.start} + e.count;
    }
    return bad > e.allowed && !NotEnough(s);
}

// Every entry is judged (each one over its count posts its line) before the socket
// is given up.
bool BBMgr_MTK_QJV_V310::AnyOverNum(u32 s, const std::vector<Entry>& entries) {
    bool over = false;
    for (const Entry& e : entries) over |= BadBlockOverNum(s, e);
    return over;
}

bool BBMgr_MTK_QJV_V310::PlaceFromControlInfo(u32 s, const Entry& e) {
    for (u32 k = 0; k < e.count; ++k) {
        u32& cursor = m_ctrlCursor[s];
        while (cursor < m_ctrlInfo.size() && m_state[s][m_ctrlInfo[cursor]] != 0) ++cursor;
        if (cursor == m_ctrlInfo.size()) return NotEnough(s);
        Assign(s, e.start + k, m_ctrlInfo[cursor++]);
    }
    return true;
}

bool BBMgr_MTK_QJV_V310::MakeBootRemapTable(u32 s) {
    if (AnyOverNum(s, m_boot)) return false;
    m_brlyt[s].assign(m_boot.size() * 3, 0);
    for (u32 i = 0; i < m_boot.size(); ++i) {
        const Entry& e = m_boot[i];
        if (i == 0) {
            for (u32 k = 0; k < e.count; ++k) {
                const u64 d = SkipTranslateSocket(s, e.start + k, 0);
                if (d >= m_DevBlocks || m_state[s][d] != 0) return NotEnough(s);
                Assign(s, e.start + k, static_cast<u32>(d));
            }
        } else if (!PlaceFromControlInfo(s, e)) {
            return false;
        }
        if (e.count == 0) continue;
        const u32 first = m_map[s][e.start] * m_PagesPerBlock;
        const u32 last = (m_map[s][e.start + e.count - 1] + 1) * m_PagesPerBlock - 1;
        m_brlyt[s][3 * i] = first;
        m_brlyt[s][3 * i + 1] = last;
        m_brlyt[s][3 * i + 2] = last + 1;
    }
    return true;
}

bool BBMgr_MTK_QJV_V310::MakeCodeRemapTable(u32 s) {
    if (AnyOverNum(s, m_code)) return false;
    for (const Entry& e : m_code)
        if (!PlaceFromControlInfo(s, e)) return false;
    return true;
}

bool BBMgr_MTK_QJV_V310::MakeFSRemapTable(u32 s) {
    std::vector<u32> displaced;
    for (const Entry& e : m_fs)
        for (u32 b = e.start; b < e.start + e.count; ++b) {
            if (m_state[s][b] == 0)
                Assign(s, b, b);
            else
                displaced.push_back(b);
        }
    u32 next = m_DevBlocks;
    for (u32 b : displaced) {
        while (next > 0 && m_state[s][next - 1] != 0) --next;
        if (next == 0) return NotEnough(s);
        Assign(s, b, --next);
        m_moved[s][b] = 1;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The page-check scan

int BBMgr_MTK_QJV_V310::BB_MarkQueryPage(int, int n, int& page, u16* data, u16* mask) {
    const u32 check = static_cast<u32>(n) % kChecks;
    page = n / static_cast<int>(kChecks);
    std::fill_n(data, m_WordsPerPage, 0xFFFF);
    std::fill_n(mask, m_WordsPerPage, 0xFFFF);
    const u16 good = m_goodBi[check];
    if (m_BusWidth == 8) {
        const u32 w = BI_OFFSET[check];
        data[w] = good & 0xFF;
        data[w + 1] = good >> 8;
        mask[w] = mask[w + 1] = 0xFF00;
    } else if (m_BusWidth == 16) {
        const u32 w = BI_OFFSET[check] / 2;
        data[w] = good;
        mask[w] = 0;
    } else {
        Refuse(__LINE__, "Bus width not supported by the bad-block check.");
    }
    return 1;
}

u16 BBMgr_MTK_QJV_V310::BB_MarkAnalyzePageResult(int block, int n, u16* read) {
    if (block < 0 || static_cast<u32>(block) >= m_DevBlocks) return 0;
    const u32 check = static_cast<u32>(n) % kChecks;
    const u32 w = m_BusWidth == 8 ? BI_OFFSET[check] : BI_OFFSET[check] / 2;
    const u16 differs = m_BusWidth == 8 ? read[w] & read[w + 1] : read[w];
    m_scan[check][static_cast<u32>(block)] = static_cast<u8>(differs & 0x0F);
    // Both checks are always read: a block is bad only where both differ.
    return 0;
}

// A block is bad on a socket when its indicator read neither good value. A socket on
// which no block read a good value was not read at all: the scan is not taken then.
int BBMgr_MTK_QJV_V310::BB_GetBadBlockInfo(u8* info) {
    if (info == nullptr) return 0;
    for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
        const u32 user = SocketNumChange(i + 1);
        if (m_pProgAPI->IsSocketActive(user) != 1) {
            ose::dbgprintf("Socket %d is not active !\n", static_cast<int>(user));
            continue;
        }
        const u8 bit = static_cast<u8>(1u << i);
        bool anyGood = false;
        for (u32 b = m_DevBlocks; b-- > 0;) {
            if (!(m_scan[0][b] & bit)) {
                anyGood = true;
            } else if (!(m_scan[1][b] & bit)) {
                m_scan[0][b] = static_cast<u8>(m_scan[0][b] & ~bit);
                anyGood = true;
            }
        }
        if (anyGood) continue;
        char msg[96];
        std::snprintf(msg, sizeof msg,
                      "BBMgr_MTK_QJV_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on "
                      "socket %u\n",
                      user);
        LogPost(msg);
        return 0;
    }
    std::memcpy(info, m_scan[0].get(), m_DevBlocks);
    return 1;
}

// ---------------------------------------------------------------------------
// Page data

BBMgr_MTK_QJV_V310::PageKind_E BBMgr_MTK_QJV_V310::KindOf(u32 block, u32 page) const {
    if (!m_boot.empty() && m_boot[0].count != 0 && block == m_boot[0].start && page == kBrlytPage)
        return PAGE_BRLYT;
    if (!m_images.empty() && m_images[0].count != 0 && block == m_images[0].start) {
        if (page == kCbrPage) return PAGE_CBR;
        if (page == kListPage) return PAGE_LIST;
        if (page == kSpacePage) return PAGE_SPACE;
    }
    for (const Entry& e : m_code)
        if (e.count != 0 && block == e.start && page == kMapTablePage &&
            (e.flags & kFlagMapTable) && !(e.flags & kFlagNoTableInPage0))
            return PAGE_MAP_TABLE;
    return PAGE_IMAGE;
}

int BBMgr_MTK_QJV_V310::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                    ImagePageInfo& window) {
    if (block == kDummyBlock) {
        mode = DATA_MODE_PER_SOCKET;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = MapValue(s, block) == kNone ? nullptr : DummyPage(page);
        return 0;
    }
    const int result = BadBlockMgr::PageDataGet(block, page, mode, data, window);
    const u8* image = data[0];
    const PageKind_E kind = KindOf(block, page);
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (MapValue(s, block) == kNone)
            data[s] = nullptr;
        else if (kind != PAGE_IMAGE)
            data[s] = GeneratedPage(s, kind, block);
        else if (m_moved[s] != nullptr && m_moved[s][block] != 0)
            data[s] = MovedPage(s, image);
    }
    return result;
}

// Block 0 carries the re-mark text in page 0 and nothing else.
u8* BBMgr_MTK_QJV_V310::DummyPage(u32 page) {
    return page == 0 ? m_remarkPage.get() : nullptr;
}

u8* BBMgr_MTK_QJV_V310::GeneratedPage(u32 s, PageKind_E kind, u32 block) {
    u8* p = m_logical[s];
    std::fill_n(p, m_PageBytes, 0xFF);
    switch (kind) {
        case PAGE_BRLYT:
            MakeBRLYTPage(s, p);
            break;
        case PAGE_CBR:
            MakeCBRPage(s, p);
            break;
        case PAGE_LIST:
            MakeListPage(s, p);
            break;
        case PAGE_SPACE:
            MakeSpacePage(s, p);
            break;
        case PAGE_MAP_TABLE:
            for (const Entry& e : m_code)
                if (e.start == block) MakeMappingTablePage(s, p, e);
            break;
        case PAGE_IMAGE:
            break;
    }
    ConvertFormat(p, m_page[s]);
    FinishPage(m_page[s]);
    return m_page[s];
}

// A moved page keeps the image's data and spare bytes; only its code is made afresh.
u8* BBMgr_MTK_QJV_V310::MovedPage(u32 s, const u8* image) {
    if (m_movedBlock[s] == nullptr || image == nullptr) {
        ose::dbgprintf("Algo logic error!.\n");
        return nullptr;
    }
    std::memcpy(m_page[s], image, std::min(m_PageBytes, m_PageBytesImage));
    if (m_BusWidth == 16) SwapPairs(m_page[s], m_PageBytes);
    ConvertBack(m_page[s], m_movedBlock[s]);
    ConvertFormat(m_movedBlock[s], m_page[s]);
    FinishPage(m_page[s]);
    return m_page[s];
}

void BBMgr_MTK_QJV_V310::MakeBRLYTPage(u32 s, u8* p) const {
    std::memcpy(p, kBrlytMagic, sizeof kBrlytMagic);
    bo::PutLE32(p + 8, kLayoutVersion);
    bo::PutLE32(p + 12, static_cast<u32>(m_boot.size()));
    for (u32 i = 0; i < m_brlyt[s].size(); ++i)
        bo::PutLE32(p + kBrlytRecordsAt + 4 * i, m_brlyt[s][i]);
}

void BBMgr_MTK_QJV_V310::MakeCBRPage(u32 s, u8* p) const {
    std::memcpy(p, kCbrMagic, sizeof kCbrMagic);
    bo::PutLE32(p + 4, kLayoutVersion);
    bo::PutLE32(p + 8, m_codeImageCnt);
    bo::PutLE32(p + 12, m_fsImageCnt);
    bo::PutLE32(p + 16, m_lastGood[s]);
    bo::PutLE32(p + 20, MapValue(s, m_images[0].start));
    bo::PutLE32(p + 24, static_cast<u32>(m_ctrlInfo.size()));
}

void BBMgr_MTK_QJV_V310::MakeListPage(u32 s, u8* p) const {
    bo::PutLE32(p, static_cast<u32>(m_images.size()));
    for (u32 i = 0; i < m_images.size(); ++i) {
        const Entry& e = m_images[i];
        u8* r = p + kListRecordsAt + i * kListRecordBytes;
        bo::PutLE32(r, e.start);
        bo::PutLE32(r + 4, e.count);
        bo::PutLE32(r + 8, e.flags);
        bo::PutLE32(r + 12, e.count != 0 ? MapValue(s, e.start) : kNone);
    }
}

void BBMgr_MTK_QJV_V310::MakeSpacePage(u32 s, u8* p) const {
    u32 ctrlFree = 0;
    for (u32 i = m_ctrlCursor[s]; i < m_ctrlInfo.size(); ++i)
        ctrlFree += m_state[s][m_ctrlInfo[i]] == 0;
    const u32 deviceFree = static_cast<u32>(std::count(m_state[s], m_state[s] + m_DevBlocks, 0));
    bo::PutLE32(p, ctrlFree);
    bo::PutLE32(p + 4, deviceFree);
    bo::PutLE32(p + 8, m_lastGood[s]);
}

void BBMgr_MTK_QJV_V310::MakeMappingTablePage(u32 s, u8* p, const Entry& e) const {
    bo::PutLE32(p, e.count);
    for (u32 k = 0; k < e.count; ++k)
        bo::PutLE32(p + kMapEntriesAt + 4 * k, MapValue(s, e.start + k));
}

// Main + spare to sectors: sector i is main bytes 512i.. and spare bytes 16i..; spare
// bytes past the sectors' share stay where they are.
void BBMgr_MTK_QJV_V310::ConvertFormat(const u8* logical, u8* physical) const {
    const u32 n = Sectors();
    for (u32 i = 0; i < n; ++i) {
        std::memcpy(physical + i * kSectorBytes, logical + i * kSectorData, kSectorData);
        std::memcpy(physical + i * kSectorBytes + kSectorData,
                    logical + m_MainBytes + i * kSectorSpare, kSectorSpare);
    }
    std::memcpy(physical + n * kSectorBytes, logical + n * kSectorBytes,
                m_PageBytes - n * kSectorBytes);
}

void BBMgr_MTK_QJV_V310::ConvertBack(const u8* physical, u8* logical) const {
    const u32 n = Sectors();
    for (u32 i = 0; i < n; ++i) {
        std::memcpy(logical + i * kSectorData, physical + i * kSectorBytes, kSectorData);
        std::memcpy(logical + m_MainBytes + i * kSectorSpare,
                    physical + i * kSectorBytes + kSectorData, kSectorSpare);
    }
    std::memcpy(logical + n * kSectorBytes, physical + n * kSectorBytes,
                m_PageBytes - n * kSectorBytes);
}

void BBMgr_MTK_QJV_V310::FinishPage(u8* physical) const {
    if (m_BusWidth == 16) SwapPairs(physical, m_PageBytes);
    for (u32 i = 0; i < Sectors(); ++i) make_ecc_512_4bit_v31(physical + i * kSectorBytes);
}

void BBMgr_MTK_QJV_V310::SwapPairs(u8* p, u32 bytes) const {
    for (u32 i = 0; i + 1 < bytes; i += 2) std::swap(p[i], p[i + 1]);
}

void BBMgr_MTK_QJV_V310::make_ecc_512_4bit_v31(u8* sector) {
    u8 message[kMessageBytes];
    for (u32 i = 0; i < kMessageBytes; ++i) message[i] = sector[kMessageBytes - 1 - i];
    const u64 parity = Bch4Gf13Remainder(kV31FieldPoly, message, kMessageBytes);
    for (u32 j = 0; j < kBch4Gf13ParityBits; ++j) {
        u8& byte = sector[kMessageBytes + j / 8];
        const u8 bit = static_cast<u8>(1u << (j % 8));
        byte = static_cast<u8>((parity >> j) & 1u ? byte | bit : byte & ~bit);
    }
}

BB_SCHEME_CONSTRUCT(BBMgr_MTK_QJV_V310)
BB_SCHEME_REGISTER(BBMgr_MTK_QJV_V310, "MTK QJV/RA4/TB8 Style V310", 0xE8, "BBMgr_MTK_QJV_V310",
                   BBMgr_MTK_QJV_V310::Construct)
