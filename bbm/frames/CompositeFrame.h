// The frame of the schemes that split the device between two registered schemes: a
// front scheme for the blocks in front and a FlashFX scheme for an area behind it,
// both built by unique ID through the registry into the aligned pool and driven only
// through the scheme interface. The frame owns them: they are destroyed in the reverse
// order of their construction, so each returns its own pool block.
//
// Unregistered; it prints nothing of its own but the registry's "Bad blocking scheme = "
// line for each inner scheme, and its error texts come from the member.
#pragma once

#include "bbm/BadBlockMgr.h"

// The texts and lines of one member's inner-scheme construction.
struct CompositeTexts {
    const char* file;
    u32 unsupportedLine;  // "Unsupported %s ID=0x%2X"
    u32 nameLine;         // "Error, BBM not contructed" (no name)
    u32 constructLine;    // "Error, BBM not contructed" (no object)
};

class CompositeFrame : public BadBlockMgr {
  public:
    // The marker in front of the FlashFX scheme's map pages' spare area.
    static constexpr u8 kSpareMarker[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
    static constexpr u32 kFrontId = 0;
    static constexpr u32 kFlashFxSchemeId = 0xD2;

    CompositeFrame(const CompositeTexts& texts, const ConstructionRecord& record)
        : BadBlockMgr(record), m_Texts(texts) {}
    // Destroys the FlashFX scheme, then the front scheme.
    ~CompositeFrame() override;

    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;

    // Builds the registered scheme `id` from params in the pool; error 553 with the
    // member's lines when none is registered or none is built.
    BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, int id);

    BadBlockMgr* m_pFrontBBM = nullptr;
    BadBlockMgr* m_pFXBBM = nullptr;

  protected:
    // This scheme's own 13 construction values, device and data blocks reduced by cut.
    BB_SCHEME_PARAMS OwnParams(u32 cut) const;
    // Builds the inner schemes once (the FlashFX scheme from this scheme's values with
    // device and data blocks reduced by `reduce`), then initialises both and selects the
    // FlashFX map copies, which are this scheme's blocks F + cut - 2 and F + cut - 1.
    // The member's missing texts.
    void InitializeInner(int frontId, u32 cut, u32 reduce, const char* frontMissing, u32 frontLine,
                         u32 fxLine);
    // F: the FlashFX scheme's programmed blocks, its two map copies last.
    u32 FlashFxBlocks() { return m_pFXBBM->NumBlocksProgGet(); }
    // min(data blocks, device blocks, F + cut).
    u32 ProgBlocks(u32 cut);
    // Page data of the split: the image page first; pages of the front part and every
    // page but 0 from the front scheme; page 0 of the FlashFX map copies from the
    // FlashFX scheme (its block - cut) with the spare marker; a map-copy block at or
    // above `limit` is error 553 at limitLine.
    int SplitPageData(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& window,
                      u32 cut, u32 rangeLine, u32 limit, u32 limitLine);
    // The FlashFX scheme's translation of block - cut, cut added.
    void FlashFxTranslate(u32 block, u32 cut, u32* device);

    const CompositeTexts& m_Texts;
};
