/*
 * Routes the virtual calls of a bad-block scheme to answers a test prepared, and registers that
 * scheme together with deliberately failing entries. The answers wait in one static slot until a
 * constructor moves them into the object, so they must be set before the scheme is built and
 * changing the slot later does not affect an existing object. Most overrides then follow one
 * pattern: use the prepared callback or value if present, otherwise fall back to BadBlockMgr.
 * Marking bad blocks is the stateful exception, since it hands out pointers into lists that the
 * object owns until clean-up.
 */
#include "kit/KitSchemes.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "bbm/BBSchemeFile.h"

namespace kit {

namespace {

// The slot is a function-local static, so it is constructed on first use and does not depend on
// the initialization order of other translation units.
KitAnswers& NextAnswers() {
    static KitAnswers answers;
    return answers;
}

}  // namespace

void KitAnswersForNext(KitAnswers answers) {
    NextAnswers() = std::move(answers);
}

// The exchange empties the slot while taking it, so answers serve exactly one scheme; a second one
// built without another KitAnswersForNext call gets the defaults.
KitScheme::KitScheme(const ConstructionRecord& record)
    : BadBlockMgr(record), m_answers(std::exchange(NextAnswers(), KitAnswers{})) {}

KitScheme::~KitScheme() = default;

BB_SCHEME_CONSTRUCT(KitScheme)

void KitScheme::BlockNumTranslate(u32 logical, u32* device) {
    if (m_answers.translate) return m_answers.translate(*this, logical, device);
    // Identity mapping: logical block 7 becomes device block 7 for every socket.
    std::fill_n(device, MAX_SOCKET_NUM, logical);
}

u32 KitScheme::NumBlocksProgGet() {
    if (m_answers.numBlocksProg) return m_answers.numBlocksProg(*this);
    // Capped by the device size: with 1024 device blocks, 2000 data blocks give 1024 and 10 give
    // 10. The read count below has no such cap.
    return std::min(m_DevBlocks, m_DataBlocks);
}

u32 KitScheme::NumBlocksReadGet() {
    if (m_answers.numBlocksRead) return m_answers.numBlocksRead(*this);
    return m_DataBlocks;
}

u32 KitScheme::NumWordsProgPerPageGet(u32 block, u32 page) {
    if (m_answers.numWordsProg) return m_answers.numWordsProg(*this, block, page);
    // The explicit qualifier makes this a non-virtual call; without it the override would call
    // itself without end. The same holds for the other fallbacks.
    return BadBlockMgr::NumWordsProgPerPageGet(block, page);
}

int KitScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                           ImagePageInfo& window) {
    if (m_answers.pageData) return m_answers.pageData(*this, block, page, mode, data, window);
    return BadBlockMgr::PageDataGet(block, page, mode, data, window);
}

int KitScheme::ReportBadBlock(u16 socketMask, u32 deviceBlock) {
    if (m_answers.reportBadBlock) return m_answers.reportBadBlock(*this, socketMask, deviceBlock);
    return BadBlockMgr::ReportBadBlock(socketMask, deviceBlock);
}

int KitScheme::ReportBackBadBlock(u8* info) {
    if (m_answers.reportBackBadBlock) return m_answers.reportBackBadBlock(*this, info);
    return BadBlockMgr::ReportBackBadBlock(info);
}

int KitScheme::BadBlocksReadNotify() {
    if (m_answers.badBlocksReadNotify) return m_answers.badBlocksReadNotify(*this);
    return BadBlockMgr::BadBlocksReadNotify();
}

u32 KitScheme::GetBadBlockMarkOffset() {
    // value_or evaluates its argument first, so the base method runs even when the test set a
    // value. The other value_or overrides behave the same way.
    return m_answers.markOffset.value_or(BadBlockMgr::GetBadBlockMarkOffset());
}

int KitScheme::GetBlocksToMarkBad(int* counts, u32** lists, u8* pageBuffer, int* pages) {
    if (!m_answers.blocksToMarkBad)
        return BadBlockMgr::GetBlocksToMarkBad(counts, lists, pageBuffer, pages);
    const MarkBadAnswer& a = *m_answers.blocksToMarkBad;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // The lists are copied so that the caller gets writable pointers owned by this object.
        // They stay valid until clean-up or the next call, and m_answers keeps the originals, so a
        // repeated call answers the same again.
        m_markLists[s] = a.lists[s];
        counts[s] = static_cast<int>(m_markLists[s].size());
        // An empty list is reported as count 0 with a null pointer, so callers must go by the
        // count.
        lists[s] = m_markLists[s].empty() ? nullptr : m_markLists[s].data();
    }
    // Copies no more than one page and leaves the rest of the buffer as it was: a 3-byte markPage
    // changes only the first 3 bytes.
    if (pageBuffer != nullptr && !a.markPage.empty())
        std::memcpy(pageBuffer, a.markPage.data(),
                    std::min<std::size_t>(a.markPage.size(), m_PageBytes));
    if (pages != nullptr) *pages = a.pages;
    return a.result;
}

void KitScheme::CleanUpGetBlocksToMarkBad(int* counts, u32** lists) {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // Clearing ends the use of the pointers handed out earlier. The prepared answers are
        // untouched, and either argument may be null.
        m_markLists[s].clear();
        if (counts != nullptr) counts[s] = 0;
        if (lists != nullptr) lists[s] = nullptr;
    }
}

int KitScheme::FillBadBlocksWithZeros() {
    return m_answers.fillBadBlocksWithZeros.value_or(BadBlockMgr::FillBadBlocksWithZeros());
}

int KitScheme::EraseBadBlockBeforeFillWithZeros() {
    return m_answers.eraseBadBlockBeforeFill.value_or(
        BadBlockMgr::EraseBadBlockBeforeFillWithZeros());
}

int KitScheme::HasSpecialBBmark() {
    return m_answers.specialBBmark ? 1 : BadBlockMgr::HasSpecialBBmark();
}

u16* KitScheme::GetSpecialBBmark() {
    // The pointer refers to storage inside m_answers, so it must not be used after the scheme is
    // destroyed.
    return m_answers.specialBBmark ? m_answers.specialBBmark->data()
                                   : BadBlockMgr::GetSpecialBBmark();
}

int KitScheme::GetNumBlocksPreProg() {
    // A list that is set but empty answers 0; only an unset list asks the base class.
    if (!m_answers.preProgBlocks) return BadBlockMgr::GetNumBlocksPreProg();
    return static_cast<int>(m_answers.preProgBlocks->size());
}

u32 KitScheme::GetPreProgBlock(u32 n, u32* device) {
    // An index at or past the end goes to the base class, which keeps the access below in range:
    // with two entries, n = 2 is already a fallback.
    if (!m_answers.preProgBlocks || n >= m_answers.preProgBlocks->size())
        return BadBlockMgr::GetPreProgBlock(n, device);
    const PreProgBlock& b = (*m_answers.preProgBlocks)[n];
    if (device != nullptr) std::copy(b.device.begin(), b.device.end(), device);
    return b.logical;
}

int KitScheme::BBMDisturbBlankCheck() {
    return m_answers.disturbBlankCheck.value_or(BadBlockMgr::BBMDisturbBlankCheck());
}

int KitScheme::BB_QueryStyle() {
    // The style chosen here should match the callbacks supplied: the mark callbacks for page
    // check, the table callbacks for table style.
    return m_answers.queryStyle.value_or(BadBlockMgr::BB_QueryStyle());
}

int KitScheme::BB_InitialHandleBBMark() {
    return m_answers.initialHandleBBMark.value_or(BadBlockMgr::BB_InitialHandleBBMark());
}

int KitScheme::BB_MarkQueryPage(int block, int n, int& page, u16* data, u16* mask) {
    if (m_answers.markQueryPage) return m_answers.markQueryPage(block, n, page, data, mask);
    return BadBlockMgr::BB_MarkQueryPage(block, n, page, data, mask);
}

u16 KitScheme::BB_MarkAnalyzePageResult(int block, int n, u16* read) {
    if (m_answers.markAnalyze) return m_answers.markAnalyze(block, n, read);
    return BadBlockMgr::BB_MarkAnalyzePageResult(block, n, read);
}

int KitScheme::BB_MarkGetNumPages(int block) {
    if (m_answers.markNumPages) return m_answers.markNumPages(block);
    return BadBlockMgr::BB_MarkGetNumPages(block);
}

int KitScheme::BB_TableQueryPage(int n, int& block, int& page) {
    if (m_answers.tableQueryPage) return m_answers.tableQueryPage(n, block, page);
    return BadBlockMgr::BB_TableQueryPage(n, block, page);
}

int KitScheme::BB_TableAnalyzeResult(int n, u16** data) {
    if (m_answers.tableAnalyze) return m_answers.tableAnalyze(n, data);
    return BadBlockMgr::BB_TableAnalyzeResult(n, data);
}

int KitScheme::BB_TableGetNumPages() {
    if (m_answers.tableNumPages) return m_answers.tableNumPages();
    return BadBlockMgr::BB_TableGetNumPages();
}

int KitScheme::BB_GetBadBlockInfo(u8* info) {
    if (m_answers.getBadBlockInfo) return m_answers.getBadBlockInfo(*this, info);
    return BadBlockMgr::BB_GetBadBlockInfo(info);
}

u32 KitScheme::QueryExpOnChipECCState(int block) {
    if (m_answers.onChipEcc) return m_answers.onChipEcc(block);
    return BadBlockMgr::QueryExpOnChipECCState(block);
}

int KitScheme::NeedBBMStyleErase() {
    return m_answers.needBBMStyleErase.value_or(BadBlockMgr::NeedBBMStyleErase());
}

int KitScheme::ErrorBitsAllowedPerSector(int block) {
    if (m_answers.errorBitsPerSector) return m_answers.errorBitsPerSector(block);
    return BadBlockMgr::ErrorBitsAllowedPerSector(block);
}

int KitScheme::TotallyErrorBitsAllowedInBlock(int block) {
    if (m_answers.totalErrorBitsInBlock) return m_answers.totalErrorBitsInBlock(block);
    return BadBlockMgr::TotallyErrorBitsAllowedInBlock(block);
}

namespace {

// Registrations that answer wrongly, for the registry's failure paths.
bool NoNameQuery(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** out) {
    // Only the name query is refused; the others get regular answers, so a failure can be tied to
    // the missing name.
    if (query == BadBlockMgr::BB_QUERY_NAME) return false;
    return BBSchemeQueryAnswer(query, out, "", kKitNoNameId, "KitNoName", KitScheme::Construct);
}

bool BrokenFileQuery(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** out) {
    if (query == BadBlockMgr::BB_QUERY_FILE) return false;
    return BBSchemeQueryAnswer(query, out, "Kit broken file query", kKitBrokenFileQueryId,
                               "KitBrokenFile", KitScheme::Construct);
}

// The initializer's side effect is what matters: the entry is added during static initialization,
// and the stored result is not read.
[[maybe_unused]] const int kNoNameRegistration = BadBlockMgr::AddBBScheme(NoNameQuery);
[[maybe_unused]] const int kBrokenFileRegistration = BadBlockMgr::AddBBScheme(BrokenFileQuery);

}  // namespace

}  // namespace kit

BB_SCHEME_REGISTER(KitScheme, kit::kKitSchemeName, kit::kKitSchemeId, kit::kKitSchemeFile,
                   kit::KitScheme::Construct)
BB_SCHEME_REGISTER(KitNullCtor, "Kit null constructor", kit::kKitNullCtorId, "KitNullCtor", nullptr)
