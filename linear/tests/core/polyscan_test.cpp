// Polyscan records: creation (every slot allocated, the unwritten records zero), growth that keeps
// the scans and their links, the slot copy, and the reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "polyscan.h"

using namespace hbx::linear;

namespace {

// Gives slot i a recognisable decode and measures.
void fill_slot(ScanSlot &s, int i)
{
    // Most values carry i, so data that lands in the wrong slot shows up: slot 2 gets first 12,
    // last 92, widths[3] 102 and second character 35. The slot needs an element capacity of at
    // least 4, because widths[3] is written.
    s.scan->first = 10 + i;
    s.scan->last = 90 + i;
    s.scan->direction = 2;
    s.scan->element_count = 3;
    s.scan->widths[0] = 640;
    s.scan->widths[3] = uint16_t(100 + i);
    s.scan->symbology = 4;
    s.scan->chars.items = {104, 33 + i, 34, 102, 106};
    s.scan->chars.flags = 104;
    s.scan->data.append("AB");
    s.scan->data.link = 8;
    s.scan->checks[0] = {102, 102, 0};
    s.scan->flags = 0x40000;
    s.samples->count = 500;
    // Index 499 is the last of the 500 samples counted above, so a copy that stops short of the
    // count is noticed.
    s.samples->samples[499] = uint16_t(1000 + i);
    s.geometry->left.required = 10;
    s.geometry->count = 2;
    s.geometry->chars[1].value = 33;
    s.decodability->count = 1;
    s.decodability->records[0].decodability = 0.75f;
    // The last bar lies far beyond the three elements of the scan. A copy limited to element_count
    // would miss it.
    s.decodability->bars.back().width = 2.5f;
    s.result->size.x_dimension = 330;
    s.result->grades.grade[kOverall] = 3.5f;
    s.result->aperture = 150;
}

// Compares raw bytes, so padding inside a struct counts too, and an empty range (n of 0) passes.
bool all_zero(const void *p, std::size_t n)
{
    const auto *b = static_cast<const unsigned char *>(p);
    return std::all_of(b, b + n, [](unsigned char c) { return c == 0; });
}

} // namespace

TEST(Polyscan, NewGivesFullSlotsAndZeroedRecords)
{
    auto ps = polyscan_new(3, kElementCapacity);
    ASSERT_TRUE(ps);
    EXPECT_EQ(ps->capacity, 3);
    EXPECT_EQ(ps->scan_count, 0);
    EXPECT_EQ(ps->scan_limit, 1);
    EXPECT_EQ(ps->nounique, -1);
    EXPECT_EQ(ps->chosen, -1);
    EXPECT_EQ(ps->pdf417_rows, -1);
    EXPECT_EQ(ps->flags, 0);
    EXPECT_EQ(ps->time, -1);
    ASSERT_EQ(ps->slots.size(), 3u);
    // There is one result more than there are slots, here 3 + 1, which leaves room for the
    // combined result.
    ASSERT_EQ(ps->results.size(), 4u);
    // Grading reads these before anything writes them: they start as zero.
    EXPECT_TRUE(all_zero(&ps->pdf417, sizeof ps->pdf417));
    EXPECT_EQ(ps->reader.tag, 0u);
    EXPECT_EQ(ps->reader.wavelength, 0);
    EXPECT_EQ(ps->reader.ref_high, 0);
    EXPECT_TRUE(all_zero(ps->reader.text.data(), ps->reader.text.size()));
    EXPECT_TRUE(all_zero(ps->version.data(), ps->version.size()));
    for (const ScanSlot &s : ps->slots) {
        EXPECT_EQ(s.element_capacity, kElementCapacity);
        EXPECT_EQ(s.scan->widths.size(), std::size_t(kElementCapacity));
        EXPECT_EQ(s.decodability->bars.size(), std::size_t(kElementCapacity));
        EXPECT_EQ(s.samples->samples.size(), 8192u);
        EXPECT_EQ(s.geometry->chars.size(), 1024u);
        EXPECT_EQ(s.decodability->records.size(), 1024u);
        EXPECT_GE(s.scan->chars.items.capacity(), 1024u);
        EXPECT_EQ(s.scan->symbology, -1);
        EXPECT_EQ(s.scan->data.link, -1);
        // A slot's result holds pointers into the slot's own scan record rather than a second copy
        // of the decode. Growth and slot copies must keep these links right.
        EXPECT_EQ(s.result->chars, &s.scan->chars);
        EXPECT_EQ(s.group, 0xFFFF);
    }
    // The combined result has no slot behind it, so its symbology and link are checked separately
    // for the unset value -1.
    EXPECT_EQ(*ps->combined().symbology, -1);
    EXPECT_EQ(ps->combined().data->link, -1);
}

// The sizes sit just outside the accepted range: 65536 is one more than 16 bits can count. A
// capacity of 0 slots is allowed, as the next test shows, but an element capacity of 0 is not.
TEST(Polyscan, OutOfRangeSizesAreRefused)
{
    EXPECT_FALSE(polyscan_new(-1, kElementCapacity));
    EXPECT_FALSE(polyscan_new(65536, kElementCapacity));
    EXPECT_FALSE(polyscan_new(1, 0));
}

// A polyscan without slots still has its combined result, and grows from nothing.
TEST(Polyscan, EmptyPolyscanGrows)
{
    auto ps = polyscan_new(0, kElementCapacity);
    ASSERT_TRUE(ps);
    EXPECT_EQ(ps->slots.size(), 0u);
    EXPECT_EQ(ps->results.size(), 1u);
    // The new capacity must be larger than the present one, so going from 0 to 0 is refused with
    // -1.
    EXPECT_EQ(polyscan_grow(*ps, 0), -1);
    EXPECT_EQ(polyscan_grow(*ps, 2), 0);
    EXPECT_EQ(ps->capacity, 2);
    EXPECT_EQ(ps->results.size(), 3u);
    // With no existing slot to take the size from, the new slots still get the element capacity
    // given at creation.
    EXPECT_EQ(ps->slots[1].element_capacity, kElementCapacity);
}

TEST(Polyscan, GrowKeepsScansAndLinks)
{
    auto ps = polyscan_new(2, 64);
    fill_slot(ps->slots[0], 0);
    fill_slot(ps->slots[1], 1);
    // fill_slot writes the records only, so the count of scans held has to be set by hand.
    ps->scan_count = 2;
    *ps->results[1].symbology = 4;
    ps->results[1].chars->items = {1, 2, 3};

    // An equal, a smaller and an oversized capacity are all refused, and a refusal leaves the
    // capacity at 2.
    EXPECT_EQ(polyscan_grow(*ps, 2), -1);
    EXPECT_EQ(polyscan_grow(*ps, 1), -1);
    EXPECT_EQ(polyscan_grow(*ps, 65536), -1);
    EXPECT_EQ(ps->capacity, 2);

    ASSERT_EQ(polyscan_grow(*ps, 40), 0);
    EXPECT_EQ(ps->capacity, 40);
    ASSERT_EQ(ps->slots.size(), 40u);
    ASSERT_EQ(ps->results.size(), 41u);
    EXPECT_EQ(ps->scan_count, 2);
    EXPECT_EQ(ps->slots[1].scan->chars.items[1], 34);
    EXPECT_EQ(ps->slots[1].samples->samples[499], 1001);
    EXPECT_EQ(ps->results[1].chars->items, (std::vector<int32_t>{1, 2, 3}));
    // Growing may move the slots and results in memory. Each result must still point into the scan
    // record of its own slot afterwards, for the two filled slots and the 38 new ones alike, or it
    // would read freed or foreign data.
    for (const ScanSlot &s : ps->slots) {
        EXPECT_EQ(s.result->symbology, &s.scan->symbology);
        EXPECT_EQ(s.result->checks, &s.scan->checks);
        EXPECT_EQ(s.element_capacity, 64);
    }
}

TEST(Polyscan, SlotCopyFillsTheTargetsOwnRecords)
{
    auto ps = polyscan_new(3, kElementCapacity);
    fill_slot(ps->slots[2], 2);
    // The target comes first and the source second: slot 2 is copied over slot 0.
    slot_copy(ps->slots[0], ps->slots[2]);
    const ScanSlot &to = ps->slots[0];
    const ScanSlot &from = ps->slots[2];

    EXPECT_EQ(to.scan->first, 12);
    EXPECT_EQ(to.scan->last, 92);
    EXPECT_EQ(to.scan->widths[3], 102);
    EXPECT_EQ(to.scan->chars.items, from.scan->chars.items);
    EXPECT_EQ(to.scan->chars.flags, 104u);
    EXPECT_EQ(to.scan->data.bytes, from.scan->data.bytes);
    EXPECT_EQ(to.scan->data.link, 8);
    EXPECT_EQ(to.scan->checks[0].read, 102);
    EXPECT_EQ(to.scan->flags, 0x40000u);
    EXPECT_EQ(to.samples->count, 500);
    EXPECT_EQ(to.samples->samples[499], 1002);
    EXPECT_EQ(to.geometry->chars[1].value, 33u);
    // Exact comparison of floats works here because the values are only copied, and 0.75, 2.5 and
    // 3.5 have exact binary forms.
    EXPECT_EQ(to.decodability->records[0].decodability, 0.75f);
    EXPECT_EQ(to.decodability->bars.back().width, 2.5f);
    EXPECT_EQ(to.result->size.x_dimension, 330.0f);
    EXPECT_EQ(to.result->grades.grade[kOverall], 3.5f);
    EXPECT_EQ(to.result->aperture, 150);

    // The copy's result reads the copy's own scan record, not the source's.
    EXPECT_EQ(to.result->chars, &to.scan->chars);
    EXPECT_EQ(to.result->data, &to.scan->data);
    EXPECT_EQ(to.result->symbology, &to.scan->symbology);
    // Changing the source after the copy proves that the storage is separate: slot 0 still reads
    // 33 + 2 = 35.
    ps->slots[2].scan->chars.items[1] = -1;
    EXPECT_EQ(to.result->chars->items[1], 35);
}

// A result that owns its decode copies another result's decode and measures into its own storage.
TEST(Polyscan, OwnedResultCopies)
{
    auto ps = polyscan_new(1, 16);
    fill_slot(ps->slots[0], 0);
    LinearResult &combined = ps->combined();
    combined.copy_from(*ps->slots[0].result);
    // The pointer must stay different while the contents match. Taking over the slot's pointer
    // would tie the combined result to a slot that can be reset or reused.
    EXPECT_NE(combined.chars, &ps->slots[0].scan->chars);
    EXPECT_EQ(combined.chars->items, ps->slots[0].scan->chars.items);
    EXPECT_EQ(*combined.symbology, 4);
    EXPECT_EQ(combined.data->link, 8);
    EXPECT_EQ(combined.size.x_dimension, 330.0f);
}

TEST(Polyscan, ResetEmptiesTheScansHeld)
{
    auto ps = polyscan_new(4, 32);
    // Three of the four slots are filled, so the count returned (3) and the limit restored from
    // the capacity (4) cannot be confused.
    for (int i = 0; i < 3; ++i)
        fill_slot(ps->slots[std::size_t(i)], i);
    ps->scan_count = 3;
    ps->nounique = 2;
    ps->chosen = 1;
    ps->pdf417_rows = 7;
    ps->flags = kPolyscanIncomplete | kPolyscanFracGrades1;
    ps->time = 1234;
    ps->scan_limit = 2;
    // The return value is the number of scans held before the reset, which is why the second call
    // at the end gives 0.
    EXPECT_EQ(polyscan_reset(*ps), 3);
    EXPECT_EQ(ps->scan_count, 0);
    EXPECT_EQ(ps->nounique, -1);
    EXPECT_EQ(ps->chosen, -1);
    EXPECT_EQ(ps->pdf417_rows, 7); // the last row count stays
    EXPECT_EQ(ps->flags, 0);
    EXPECT_EQ(ps->time, -1);
    // The limit rises from 2 to the full capacity, unlike in polyscan_new, which starts it at 1.
    EXPECT_EQ(ps->scan_limit, 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ps->slots[std::size_t(i)].scan->chars.count(), 0);
        EXPECT_EQ(ps->slots[std::size_t(i)].scan->data.length(), 0);
    }
    EXPECT_EQ(polyscan_reset(*ps), 0);
}

// What a caller of the library gets: the scan limit at the capacity and the version stamp.
TEST(Polyscan, CallersPolyscanIsStamped)
{
    auto ps = polyscan_for_caller(10);
    ASSERT_TRUE(ps);
    EXPECT_EQ(ps->scan_limit, 10);
    // The part after the semicolon is 13 characters long, the same length that the next line
    // expects of runtime_tag(). The string comparison also needs the stamp to be zero-terminated.
    EXPECT_STREQ(ps->version.data(), "hbx:9.2.0;GNU libstdc++");
    EXPECT_EQ(std::strlen(runtime_tag()), 13u);
    EXPECT_EQ(ps->slots[9].element_capacity, kElementCapacity);
}
