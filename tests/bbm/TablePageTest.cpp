// The table-page builder: writes refused past the buffer, fields in both byte orders,
// entries within their array, the per-sector code pass and the per-socket buffers.
#include <gtest/gtest.h>

#include <vector>

#include "bbm/core/TablePage.h"
#include "kit/SchemeHarness.h"

namespace {

std::vector<u8> Erased(u32 n) {
    return std::vector<u8>(n, 0xFF);
}

TEST(PageWriter, FieldsInBothByteOrdersAndNothingPastTheEnd) {
    std::vector<u8> buf = Erased(12);
    PageWriter page(buf.data(), 12);
    EXPECT_TRUE(page.Put16(0, 0x1234, FieldOrder::Little));
    EXPECT_TRUE(page.Put16(2, 0x1234, FieldOrder::Big));
    EXPECT_TRUE(page.Put32(4, 0xA1B2C3D4, FieldOrder::Little));
    EXPECT_TRUE(page.Put32(8, 0xA1B2C3D4, FieldOrder::Big));
    const std::vector<u8> want{0x34, 0x12, 0x12, 0x34, 0xD4, 0xC3,
                               0xB2, 0xA1, 0xA1, 0xB2, 0xC3, 0xD4};
    EXPECT_EQ(buf, want);

    // Each of these would reach one byte past the buffer: refused, nothing written.
    const u8 sig[4] = {1, 2, 3, 4};
    EXPECT_FALSE(page.Put8(12, 0));
    EXPECT_FALSE(page.Put16(11, 0, FieldOrder::Little));
    EXPECT_FALSE(page.Put32(9, 0, FieldOrder::Big));
    EXPECT_FALSE(page.Put32(0xFFFFFFFE, 0, FieldOrder::Big));  // no wrap of the offset
    EXPECT_FALSE(page.Bytes(9, sig, 4));
    EXPECT_FALSE(page.Fill(10, 3, 0));
    EXPECT_FALSE(page.CopyWithin(9, 0, 4));
    EXPECT_FALSE(page.CopyWithin(0, 9, 4));
    EXPECT_FALSE(page.SwapBusWords(10, 4));
    EXPECT_FALSE(page.SwapBusWords(0, 3));  // not whole bus words
    EXPECT_EQ(buf, want);

    PageWriter empty(nullptr, 0);
    EXPECT_FALSE(empty.Put8(0, 0));
    EXPECT_FALSE(empty.Bytes(0, sig, 0));
}

TEST(PageWriter, CopiesAndBusWordSwapStayInTheirRange) {
    std::vector<u8> buf{0, 1, 2, 3, 4, 5, 6, 7, 0xFF, 0xFF};
    PageWriter page(buf.data(), 10);
    EXPECT_TRUE(page.CopyWithin(4, 0, 4));  // a second copy of the first four bytes
    EXPECT_TRUE(page.SwapBusWords(0, 4));
    EXPECT_TRUE(page.Fill(8, 2, 0x00));
    EXPECT_EQ(buf, (std::vector<u8>{1, 0, 3, 2, 0, 1, 2, 3, 0x00, 0x00}));
    page.Fill();
    EXPECT_EQ(buf, Erased(10));
}

TEST(TableEntries, CapacityIsTheSmallerOfLimitAndPage) {
    std::vector<u8> buf = Erased(16);
    PageWriter page(buf.data(), 16);
    // Header of 4 bytes, entries of 4: three fit the page; a limit of 2 holds two.
    EXPECT_EQ(TableEntries(page, 4, 4).Capacity(), 3u);
    EXPECT_EQ(TableEntries(page, 4, 4, 2).Capacity(), 2u);
    EXPECT_EQ(TableEntries(page, 4, 4, 9).Capacity(), 3u);
    EXPECT_EQ(TableEntries(page, 15, 4).Capacity(), 0u);
    EXPECT_EQ(TableEntries(page, 17, 4).Capacity(), 0u);

    TableEntries entries(page, 4, 4);
    EXPECT_TRUE(entries.Put16(0, 0, 0x0102, FieldOrder::Little));
    EXPECT_TRUE(entries.Put16(0, 2, 0x0304, FieldOrder::Big));
    EXPECT_TRUE(entries.Put32(2, 0, 0x0A0B0C0D, FieldOrder::Big));
    EXPECT_FALSE(entries.Put16(3, 0, 0, FieldOrder::Little));  // past the capacity
    EXPECT_FALSE(entries.Put16(1, 3, 0, FieldOrder::Little));  // field past its entry
    EXPECT_FALSE(entries.Put32(1, 1, 0, FieldOrder::Little));
    std::vector<u8> want = Erased(16);
    const u8 e0[] = {0x02, 0x01, 0x03, 0x04};
    const u8 e2[] = {0x0A, 0x0B, 0x0C, 0x0D};
    std::copy(e0, e0 + 4, want.begin() + 4);
    std::copy(e2, e2 + 4, want.begin() + 12);
    EXPECT_EQ(buf, want);
}

// A code that names its sector: the first data byte and the sector's length.
struct TagCode {
    u32 bytes;
    void operator()(const u8* data, u8* code) const {
        code[0] = data[0];
        code[1] = static_cast<u8>(bytes);
    }
};

TEST(SectorCodes, CodesGoWhereTheLayoutSaysWhileTheyFit) {
    // Four sectors of 8 data bytes, a spare area of 10 bytes from 32, codes of 2 bytes
    // at spare 3 + 3j: the third code would end at spare 11, past the page.
    constexpr u32 kMain = 32, kPage = 42;
    std::vector<u8> buf = Erased(kPage);
    for (u32 j = 0; j < 4; ++j) buf[8 * j] = static_cast<u8>(0xA0 + j);
    PageWriter page(buf.data(), kPage);
    const SectorCodeLayout l{8, 8, kMain + 3, 3, 2};
    EXPECT_EQ(CodedSectors(page, kMain, l), 2u);
    EXPECT_EQ(CodedSectors(page, kMain, l, 1), 1u);
    EXPECT_EQ(CodedSectors(page, 15, l), 1u);  // the second sector's data is not all there
    EXPECT_EQ(PutSectorCodes(page, kMain, l, TagCode{8}), 2u);
    std::vector<u8> want = Erased(kPage);
    for (u32 j = 0; j < 4; ++j) want[8 * j] = static_cast<u8>(0xA0 + j);
    want[kMain + 3] = 0xA0;
    want[kMain + 4] = 8;
    want[kMain + 6] = 0xA1;
    want[kMain + 7] = 8;
    EXPECT_EQ(buf, want);
}

TEST(SectorCodes, InterleavedSectorsCarryTheirCodeInside) {
    // Sectors of 6 data bytes every 8, each with its 2-byte code at 6 + 8j.
    std::vector<u8> buf = Erased(24);
    for (u32 j = 0; j < 3; ++j) buf[8 * j] = static_cast<u8>(j);
    PageWriter page(buf.data(), 24);
    EXPECT_EQ(PutSectorCodes(page, 24, SectorCodeLayout{6, 8, 6, 8, 2}, TagCode{6}), 3u);
    for (u32 j = 0; j < 3; ++j) {
        EXPECT_EQ(buf[8 * j + 6], j);
        EXPECT_EQ(buf[8 * j + 7], 6u);
    }
}

TEST(SectorCodes, SectorsMayStartPastThePageStart) {
    // Odd halves of 4-byte units: data at 2 + 4j, codes of 1 byte at 16 + j.
    std::vector<u8> buf = Erased(19);
    for (u32 i = 0; i < 16; ++i) buf[i] = static_cast<u8>(i);
    PageWriter page(buf.data(), 19);
    SectorCodeLayout l{2, 4, 16, 1, 1};
    l.dataAt = 2;
    EXPECT_EQ(CodedSectors(page, 16, l), 3u);  // codes of the fourth half would pass the page
    EXPECT_EQ(CodedSectors(page, 11, l), 2u);  // the third half ends at byte 12
    PutSectorCodes(page, 16, l, [](const u8* data, u8* code) { code[0] = data[0]; });
    EXPECT_EQ(buf[16], 2u);
    EXPECT_EQ(buf[17], 6u);
    EXPECT_EQ(buf[18], 10u);
}

TEST(SocketTablePages, OneBufferPerSocketFreedWithTheOwner) {
    kit::SchemeRig rig;
    const std::size_t before = rig.host.OutstandingAllocations();
    {
        SocketTablePages pages;
        ASSERT_TRUE(pages.AllocateFilled(rig.host, 16, 3, 0xFF));
        EXPECT_EQ(rig.host.OutstandingAllocations(), before + MAX_SOCKET_NUM);
        // Page 2 of socket 1 is its own 16 bytes; page 3 does not exist.
        PageWriter p = pages.Page(1, 2);
        EXPECT_EQ(p.Data(), pages.Data(1) + 32);
        EXPECT_EQ(p.Size(), 16u);
        EXPECT_EQ(pages.Page(1, 3).Size(), 0u);
        EXPECT_EQ(pages.Socket(0).Size(), 48u);
        EXPECT_FALSE(p.Put8(16, 0));
        // The same size again keeps the buffers; another size takes them anew.
        u8* held = pages.Data(2);
        ASSERT_TRUE(pages.Allocate(rig.host, 16, 3));
        EXPECT_EQ(pages.Data(2), held);
        ASSERT_TRUE(pages.AllocateFilled(rig.host, 64, 2, 0x00));
        EXPECT_EQ(pages.Socket(2).Size(), 128u);
        EXPECT_EQ(pages.Page(2, 1).Data()[127 - 64], 0x00);
        EXPECT_EQ(rig.host.OutstandingAllocations(), before + MAX_SOCKET_NUM);
    }
    EXPECT_EQ(rig.host.OutstandingAllocations(), before);

    SocketTablePages failing;
    rig.host.FailMallocAfter(2);
    EXPECT_FALSE(failing.Allocate(rig.host, 16));
    EXPECT_EQ(failing.Page(3, 0).Data(), nullptr);
    SocketTablePages huge;
    EXPECT_FALSE(huge.Allocate(rig.host, 0x10000, 0x10000));  // beyond 32 bits
    EXPECT_EQ(huge.Data(0), nullptr);
}

}  // namespace
