// "Datalight FlashFX Pro 3.0": the block-map frame with R = device blocks x 24 / 1024
// reserved blocks. The map copies sit on the first two adjacent good blocks counted
// from the device end; the replacements are taken from the top of the device downward,
// past bad reserved blocks and the map pair. A replaced user block b is entered as
// 0x80000000 + b. On a 16-bit bus the scheme offers its own mark-code list.
#pragma once

#include "bbm/frames/DatalightMapFrame.h"

class BBMgrDatalight_v3 : public DatalightMapFrame {
  public:
    // BlockMapGenerate's answers when no map can be built on a socket.
    static constexpr int kNoMapPair = -1;          // no two adjacent free reserved blocks
    static constexpr int kReservedExhausted = -2;  // a user bad block without replacement

    explicit BBMgrDatalight_v3(const ConstructionRecord& record)
        : DatalightMapFrame(kV3Texts, record) {}
    ~BBMgrDatalight_v3() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override { InitializeFlashFx(); }
    int BadBlocksReadNotify() override;

    // Builds every socket's map and map pages; 1 when the host answered that no socket
    // is left.
    virtual int BMPBufferGenerate();
    // The map of socket s into map ((main bytes - 32) / 4 entries at least R), the
    // list's replacements, and the higher block of the map pair; kNoMapPair or
    // kReservedExhausted when the socket cannot be laid out.
    virtual int BlockMapGenerate(int s, u32* map, bool fromTop);

    // The Datalight software ECC word of length bytes.
    static u32 DclEccGenerate(const u8* data, u32 length);
    // Spare bytes 0-12 0xFF, 13-15 the EccGen3 code of the 512 data bytes.
    static void SetSpareAreaValues(u8* data, u8* spare);

  private:
    static const DatalightTexts kV3Texts;
};
