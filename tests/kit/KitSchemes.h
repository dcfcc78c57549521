// Test-only bad-block schemes, registered in every test binary.
//
// KitScheme answers every slot the way the test chose (KitAnswers) and keeps the
// base behaviour of BadBlockMgr for every slot the test left alone; its pure slots
// default to the identity ("None"'s translation and block counts) while it keeps the
// base BadBlocksReadNotify. Set the answers with KitAnswersForNext before the
// scheme is built; the object takes its own copy.
//
// Further registrations exercise the registry's failure paths: an entry whose name
// query fails, one whose constructor is null and one that fails the file query.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "bbm/BadBlockMgr.h"

namespace kit {

// Unique IDs of the kit's registrations; far above every product scheme (whose IDs
// stay below 0x200), so that no registration of the module ever shadows them.
constexpr u32 kKitSchemeId = 0x7F0;           // "Kit scheme": KitScheme
constexpr u32 kKitNoNameId = 0x7F1;           // name query fails
constexpr u32 kKitNullCtorId = 0x7F2;         // constructor query gives null
constexpr u32 kKitBrokenFileQueryId = 0x7F3;  // file query fails (listing error line)
constexpr const char* kKitSchemeName = "Kit scheme";
constexpr const char* kKitSchemeFile = "KitSchemes";

// One pre-programmed block: its logical block and device block per socket.
struct PreProgBlock {
    u32 logical;
    std::array<u32, MAX_SOCKET_NUM> device;
};

// What GetBlocksToMarkBad answers.
struct MarkBadAnswer {
    int result = 2;  // 2 = nothing to mark
    std::array<std::vector<u32>, MAX_SOCKET_NUM> lists;
    std::vector<u8> markPage;  // copied into the page buffer (at most its size)
    int pages = 1;             // pages to write per block
};

// Unset members keep the base behaviour (or, for the pure slots, the identity).
struct KitAnswers {
    using Scheme = BadBlockMgr;
    std::function<void(Scheme&, u32 logical, u32* device)> translate;
    std::function<u32(Scheme&)> numBlocksProg;
    std::function<u32(Scheme&)> numBlocksRead;
    std::function<u32(Scheme&, u32 block, u32 page)> numWordsProg;
    std::function<int(Scheme&, u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8** data,
                      ImagePageInfo& window)>
        pageData;
    std::function<int(Scheme&, u16 mask, u32 block)> reportBadBlock;
    std::function<int(Scheme&, u8* info)> reportBackBadBlock;
    std::function<int(Scheme&)> badBlocksReadNotify;
    std::optional<u32> markOffset;
    std::optional<MarkBadAnswer> blocksToMarkBad;
    std::optional<int> fillBadBlocksWithZeros;
    std::optional<int> eraseBadBlockBeforeFill;
    std::optional<std::vector<u16>> specialBBmark;  // HasSpecialBBmark answers 1 when set
    std::optional<std::vector<PreProgBlock>> preProgBlocks;
    std::optional<int> disturbBlankCheck;
    std::optional<int> queryStyle;
    std::optional<int> initialHandleBBMark;
    // Page-check style: pages per block, the n-th page with compare data and mask,
    // the analysis of the mismatch bits.
    std::function<int(int block)> markNumPages;
    std::function<int(int block, int n, int& page, u16* data, u16* mask)> markQueryPage;
    std::function<u16(int block, int n, u16* read)> markAnalyze;
    // Table style.
    std::function<int()> tableNumPages;
    std::function<int(int n, int& block, int& page)> tableQueryPage;
    std::function<int(int n, u16** data)> tableAnalyze;
    std::function<int(Scheme&, u8* info)> getBadBlockInfo;
    std::function<u32(int block)> onChipEcc;
    std::optional<int> needBBMStyleErase;
    std::function<int(int block)> errorBitsPerSector;
    std::function<int(int block)> totalErrorBitsInBlock;
};

// The answers the next KitScheme takes; reset to defaults after it takes them.
void KitAnswersForNext(KitAnswers answers);

class KitScheme : public BadBlockMgr {
  public:
    KitScheme(const ConstructionRecord& record);
    ~KitScheme() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void BlockNumTranslate(u32 logical, u32* device) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int ReportBadBlock(u16 socketMask, u32 deviceBlock) override;
    int ReportBackBadBlock(u8* info) override;
    int BadBlocksReadNotify() override;
    u32 GetBadBlockMarkOffset() override;
    int GetBlocksToMarkBad(int* counts, u32** lists, u8* pageBuffer, int* pages) override;
    void CleanUpGetBlocksToMarkBad(int* counts, u32** lists) override;
    int FillBadBlocksWithZeros() override;
    int EraseBadBlockBeforeFillWithZeros() override;
    int HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    int GetNumBlocksPreProg() override;
    u32 GetPreProgBlock(u32 n, u32* device) override;
    int BBMDisturbBlankCheck() override;
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int block, int n, int& page, u16* data, u16* mask) override;
    u16 BB_MarkAnalyzePageResult(int block, int n, u16* read) override;
    int BB_MarkGetNumPages(int block) override;
    int BB_TableQueryPage(int n, int& block, int& page) override;
    int BB_TableAnalyzeResult(int n, u16** data) override;
    int BB_TableGetNumPages() override;
    int BB_GetBadBlockInfo(u8* info) override;
    u32 QueryExpOnChipECCState(int block) override;
    int NeedBBMStyleErase() override;
    int ErrorBitsAllowedPerSector(int block) override;
    int TotallyErrorBitsAllowedInBlock(int block) override;

  private:
    KitAnswers m_answers;
    // Lists handed out by GetBlocksToMarkBad; kept until CleanUpGetBlocksToMarkBad.
    std::array<std::vector<u32>, MAX_SOCKET_NUM> m_markLists;
};

}  // namespace kit
