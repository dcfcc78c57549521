// The QMP frame's style record and the host memory of the partition schemes: a broken
// record does not compile, and whatever a scheme holds when an error report cuts its
// Initialize short goes back to the host when the scheme is destroyed (the harness's
// host fails the test for memory left behind).
#include <gtest/gtest.h>

#include <string>

#include "bbm/frames/QmpFrame.h"
#include "kit/QmpFixture.h"
#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"

namespace {

constexpr const char* kFile = "QmpFrameTest";
constexpr const char* kShortage = "Not enough blocks in partition %d on DUT%d \n";

constexpr QmpPartitionStyle kParts = QmpReferencePartitionStyle(kShortage, kFile);
constexpr QmpMarkRecordStyle kMarks =
    QmpReferenceMarkStyle(QmpMarkRecordStyle::SIZE_SPARE_BYTES, kFile);
static_assert(Check(kParts) && Check(kMarks));

// Each record below differs from a sound one in one value the frame relies on.
template <class F>
constexpr QmpPartitionStyle PartsWith(F change) {
    QmpPartitionStyle s = kParts;
    change(s);
    return s;
}
static_assert(!Check(PartsWith([](QmpPartitionStyle& s) { s.shortageText = "partition %d"; })));
static_assert(!Check(PartsWith([](QmpPartitionStyle& s) { s.startName = "QMP Partition Start"; })));
static_assert(!Check(PartsWith([](QmpPartitionStyle& s) { s.endName = "QMP Partition %s End"; })));
static_assert(!Check(PartsWith([](QmpPartitionStyle& s) { s.count = 29; })));
static_assert(!Check(PartsWith([](QmpPartitionStyle& s) { s.count = 0; })));
static_assert(!Check(PartsWith([](QmpPartitionStyle& s) { s.file = ""; })));
// The gap deselection walks the partitions in index order.
static_assert(!Check(PartsWith([](QmpPartitionStyle& s) {
    s.order = QmpPartitionStyle::ORDER_ANY;
})));
static_assert(Check(PartsWith([](QmpPartitionStyle& s) {
    s.order = QmpPartitionStyle::ORDER_ANY;
    s.selection = QmpPartitionStyle::SELECT_DATA;
})));

constexpr QmpFixedMarkList kFixed = QmpGenericMarkList(kFile);
constexpr QmpFixedMarkList kEndOutside{9, {9, {0, 5}, 2}, {6, {0, 5}, 2}, "width", kFile};
constexpr QmpFixedMarkList kPositionBehindEnd{9, {6, {0, 7}, 2}, {6, {0, 5}, 2}, "width", kFile};
static_assert(Check(kFixed) && !Check(kEndOutside) && !Check(kPositionBehindEnd));

// A mark record exactly when the style hands out marks, and a sound one; the v2.1
// layout reads any count up to the table's size.
template <class F>
constexpr QmpStyle StyleWith(F change) {
    QmpStyle s = QmpReferenceStyle(kShortage, QmpMarkRecordStyle::SIZE_SPARE_BYTES, kFile);
    change(s);
    return s;
}
static_assert(!Check(StyleWith([](QmpStyle& s) { s.specialMark = QmpStyle::MARKS_NONE; })));
static_assert(!Check(StyleWith([](QmpStyle& s) { s.source = QmpStyle::RECORD_NONE; })));
static_assert(!Check(StyleWith([](QmpStyle& s) { s.source = QmpStyle::RECORD_FIXED; })));
static_assert(!Check(StyleWith([](QmpStyle& s) { s.record.file = nullptr; })));
static_assert(!Check(StyleWith([](QmpStyle& s) { s.layoutFromOptions = true; })));
static_assert(Check(QmpWithoutMarks(kParts)));
static_assert(Check(QmpWithFixedList(kParts, kFixed, QmpStyle::MARKS_SMALL_PAGES)));
static_assert(!Check(QmpWithFixedList(kParts, kEndOutside, QmpStyle::MARKS_SMALL_PAGES)));
static_assert(Check(Qmp21Style(kFile, QmpMarkRecordStyle::OPTIONS_POSITION_BYTES)));

// Two used partitions under every family's option names: the QMP triples numbered from
// 1 (and partition 0 unused for the v2.1 numbering), the IMP triples, the SMP options
// in pages and the ALG_MBBS options numbered from 0.
void SetFamilyOptions(sim::host::SimHost& host) {
    qmptest::SetQmpPartitions(host, {{0, 99, 90}, {100, 1023, 900}});
    for (u32 n = 1; n <= 16; ++n)
        host.SetOption("QMP Partition " + std::to_string(n) + " Attribute", 0);
    host.SetOption("QMP Partition 0 Start", qmptest::kUnused);
    host.SetOption("QMP Partition 0 End", qmptest::kUnused);
    host.SetOption("QMP Partition 0 Length", 0);
    host.SetOption("QMP Max Partitions", 2);
    host.SetOption("QMP Data Offset", 0);
    const struct { u32 start, end, length; } two[] = {{0, 99, 90}, {100, 1023, 900}};
    for (u32 k = 0; k < 16; ++k) {
        const std::string imp = "IMP Partition " + std::to_string(k + 1);
        host.SetOption(imp + " Start", k < 2 ? two[k].start : qmptest::kUnused);
        host.SetOption(imp + " End", k < 2 ? two[k].end : qmptest::kUnused);
        host.SetOption(imp + " Length", k < 2 ? two[k].length : 0);
    }
    for (u32 k = 0; k < 2; ++k) {
        const std::string smp = "SMP Partition " + std::to_string(k + 1);
        host.SetOption(smp + " Start", two[k].start * 64);
        host.SetOption(smp + " End", two[k].end * 64 + 63);
        host.SetOption(smp + " Length", two[k].length * 64);
        const std::string mbbs = "ALG_MBBS: Partition " + std::to_string(k);
        host.SetOption(mbbs + " Start", two[k].start);
        host.SetOption(mbbs + " Length", two[k].length);
        host.SetOption(mbbs + " Size", two[k].end - two[k].start + 1);
    }
    host.SetOption("SMP Partition Number", 2);
}

struct FailingInitialize {
    u32 id;
    const char* option;  // set to a value past the device before the second Initialize
    u32 value;
};

// The QMP frame and the other partition schemes whose pages, maps and mark records
// are owned.
const FailingInitialize kCases[] = {
    {0x1A, "QMP Partition 2 End", 5000},        {0xDB, "QMP Partition 2 End", 5000},
    {0xE7, "QMP Partition 2 End", 5000},        {0xBE, "QMP Partition 2 End", 5000},
    {0xDD, "QMP Partition 2 End", 5000},        {0xD9, "QMP Partition 2 End", 5000},
    {0x105, "QMP Partition 2 End", 5000},       {0x103, "QMP Partition 2 End", 5000},
    {0x73, "QMP Partition 1 End", 5000},        {0xB6, "QMP Partition 1 End", 5000},
    {0x74, "QMP Partition 2 End", 5000},        {0x69, "QMP Partition 2 End", 5000},
    {0x99, "QMP Partition 2 End", 5000},        {0xED, "QMP Partition 2 End", 5000},
    {0x56, "QMP Partition 2 End", 5000},        {0x9C, "QMP Partition 2 End", 5000},
    {0x119, "QMP Partition 2 End", 5000},       {0x11C, "QMP Partition 2 End", 5000},
    {0x88, "IMP Partition 2 End", 5000},        {0x42, "SMP Partition Number", 29},
    {0xD7, "SMP Partition Number", 29},         {0x78, "SMP Partition Number", 17},
    {0x95, "SMP Partition Number", 17},         {0xF3, "ALG_MBBS: Partition 1 Size", 5000},
    {0xF9, "ALG_MBBS: Partition 1 Size", 5000},
};

TEST(PartitionSchemeMemory, AnErrorReportInInitializeLeavesNothingBehind) {
    for (const FailingInitialize& c : kCases) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << c.id);
        kit::SchemeHarness h(kit::kThisDevice, c.id);
        SetFamilyOptions(h.Host());
        h.Build();
        h.Initialize();
        ASSERT_EQ(h.PowerUp({{3}, {}, {600}, {1}}).readNotify, 0);
        EXPECT_GT(h.Host().OutstandingAllocations(), 0u) << "the maps are held";
        h.Host().SetOption(c.option, c.value);
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        ASSERT_TRUE(err.has_value());
        EXPECT_EQ(err->code, 553u);
    }
}

}  // namespace
