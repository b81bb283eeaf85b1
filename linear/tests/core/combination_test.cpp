// Combination of scans on crafted decodes: grouping, votes (a group counts only while its newest
// scan is usable), the majority and its tie, "Mismatched scan", the EAN/UPC add-on and ITF length
// rules, PDF417 giving way; and the strict and lenient comparisons.
#include <gtest/gtest.h>

#include <vector>

#include "combination.h"
#include "scan_flags.h"
#include "symbology.h"

using namespace hbx::linear;

namespace {

struct Scan {
    int symbology;
    std::vector<int32_t> chars;
    uint32_t flags = 0;
};

// A polyscan holding the scans in order.
std::unique_ptr<Polyscan> polyscan_of(const std::vector<Scan> &scans)
{
    auto ps = polyscan_for_caller(int(scans.size()));
    for (std::size_t i = 0; i < scans.size(); ++i) {
        ScanRecord &s = *ps->slots[i].scan;
        s.symbology = scans[i].symbology;
        s.chars.items = scans[i].chars;
        s.flags = scans[i].flags;
        for (int32_t c : scans[i].chars)
            s.data.push(uint8_t(c));
    }
    ps->scan_count = uint16_t(scans.size());
    return ps;
}

uint32_t flags_of(const Polyscan &ps, int i)
{
    return ps.slots[std::size_t(i)].scan->flags;
}

const std::vector<int32_t> kA{104, 33, 34, 102, 106};
const std::vector<int32_t> kB{104, 35, 36, 11, 106};
constexpr uint32_t kUnusable = kFlagRdaFailed; // a fatal flag that leaves the decode as it is

// An EAN-13 decode (15 values) and the same symbol with a 2- and a 5-digit add-on.
std::vector<int32_t> ean(int addon_digits)
{
    std::vector<int32_t> v{42, 0x11, 2, 0x13, 4, 5, 6, 43, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 44};
    if (addon_digits > 0) {
        v.push_back(46);
        for (int i = 0; i < addon_digits; ++i) {
            if (i > 0)
                v.push_back(47);
            v.push_back(0x10 | i);
        }
    }
    return v;
}

} // namespace

TEST(Combination, MajorityAndMismatches)
{
    const Settings settings;
    {
        // Two alike and the newest odd: two decodes, the pair chosen, the odd scan mismatched.
        auto ps = polyscan_of({{kCode128, kA}, {kCode128, kA}, {kCode128, kB}});
        EXPECT_EQ(combine_scans(*ps, settings), kNewestMismatched);
        EXPECT_EQ(ps->nounique, 2);
        EXPECT_EQ(ps->chosen, 0);
        EXPECT_EQ(ps->combined().chars->items, kA);
        EXPECT_EQ(flags_of(*ps, 2) & kFlagMismatched, kFlagMismatched);
        EXPECT_EQ(flags_of(*ps, 0) & kFlagMismatched, 0u);
        // The odd one in the middle: not the newest.
        auto mid = polyscan_of({{kCode128, kA}, {kCode128, kB}, {kCode128, kA}});
        EXPECT_EQ(combine_scans(*mid, settings), 0);
        EXPECT_EQ(flags_of(*mid, 1) & kFlagMismatched, kFlagMismatched);
    }
    {
        // One vote each: the group of the earlier scan wins.
        auto ps = polyscan_of({{kCode128, kB}, {kCode128, kA}});
        EXPECT_EQ(combine_scans(*ps, settings), kNewestMismatched);
        EXPECT_EQ(ps->combined().chars->items, kB);
    }
    {
        // The group of A has two usable scans, but its newest is unusable: no votes. B wins, and
        // the unusable scan outside the chosen group is reported.
        auto ps = polyscan_of({{kCode128, kA}, {kCode128, kA}, {kCode128, kB}, {kCode128, kA, kUnusable}});
        EXPECT_EQ(combine_scans(*ps, settings), kUnusableLeftOut);
        EXPECT_EQ(ps->nounique, 2);
        EXPECT_EQ(ps->chosen, 2);
        EXPECT_EQ(flags_of(*ps, 0) & kFlagMismatched, kFlagMismatched);
        EXPECT_EQ(flags_of(*ps, 3) & kFlagMismatched, 0u);
    }
    {
        // A mismatch flag from an earlier combination is cleared once the scan agrees.
        auto ps = polyscan_of({{kCode128, kA, kFlagMismatched}, {kCode128, kA}});
        EXPECT_EQ(combine_scans(*ps, settings), 0);
        EXPECT_EQ(flags_of(*ps, 0), 0u);
    }
    {
        // PDF417 gives way to the first group of another symbology that has votes.
        auto ps = polyscan_of({{kPdf417, {1, 2, 3}}, {kPdf417, {1, 2, 3}}, {kCode128, kA}});
        combine_scans(*ps, settings);
        EXPECT_EQ(*ps->combined().symbology, kCode128);
    }
    {
        auto ps = polyscan_of({});
        EXPECT_EQ(combine_scans(*ps, settings), 0);
        EXPECT_EQ(ps->nounique, 0);
    }
}

// Scans none of which is usable (each read without its stop, say) agree on no decode: combined
// without grading, the result has no symbology, so no message. Graded, the first group is still
// the symbol's, reported with its decode graded 0.
TEST(Combination, NoUsableScanNoDecode)
{
    const Settings settings;
    const uint32_t no_stop = error_flag_bit(kNoStop);
    auto ps = polyscan_of({{kCode93, {47, 10, 25}, no_stop}, {kCode93, {47, 10, 25}, no_stop}});
    ps->combined().chars->items = kA; // left by an earlier combination
    EXPECT_EQ(combine_scans(*ps, settings), kUnusableLeftOut);
    EXPECT_EQ(*ps->combined().symbology, kNoSymbology);
    EXPECT_TRUE(ps->combined().chars->items.empty());
    EXPECT_EQ(ps->combined().data->length(), 0);
    EXPECT_EQ(ps->chosen, -1);
    EXPECT_EQ(flags_of(*ps, 0) & kFlagMismatched, 0u);

    EXPECT_EQ(combine_scans(*ps, settings, true), 0);
    EXPECT_EQ(*ps->combined().symbology, kCode93);
    EXPECT_EQ(ps->combined().grades.grade[kDecode], 0.0f);

    // One usable scan among them is the decode.
    auto one = polyscan_of({{kCode93, {47, 10, 25}, no_stop}, {kCode128, kA}});
    combine_scans(*one, settings);
    EXPECT_EQ(*one->combined().symbology, kCode128);
    EXPECT_EQ(one->combined().chars->items, kA);
}

TEST(Combination, PitchOfTheCombinedResult)
{
    const Settings settings;
    auto ps = polyscan_of({{kCode128, kA}, {kCode128, kA}});
    ps->slots[0].result->pitch = ps->slots[1].result->pitch = 2062.5f;
    combine_scans(*ps, settings);
    EXPECT_EQ(ps->combined().pitch, 2062.5f);
    ps->slots[1].result->pitch = 1000;
    combine_scans(*ps, settings);
    EXPECT_EQ(ps->combined().pitch, 0);
}

TEST(Combination, EanAddonsAndItfLengths)
{
    Settings settings;
    {
        // Five reads without and two with a 2-digit add-on: the add-on decode, both groups marked.
        std::vector<Scan> scans(5, {kEanUpc, ean(0)});
        scans.push_back({kEanUpc, ean(2)});
        scans.push_back({kEanUpc, ean(2)});
        auto ps = polyscan_of(scans);
        EXPECT_EQ(combine_scans(*ps, settings), 0);
        EXPECT_EQ(ps->nounique, 2);
        EXPECT_EQ(ps->chosen, 5);
        EXPECT_EQ(ps->combined().chars->count(), 19);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(flags_of(*ps, i) & kFlagMismatched, 0u) << i;
        // A 5-digit add-on is preferred to a 2-digit one; with flags bit 1 the main-only reads fail.
        scans.push_back({kEanUpc, ean(5)});
        settings.symbology(kEanUpc).flags = 2;
        auto ps5 = polyscan_of(scans);
        ps5->slots[0].result->grades.grade.fill(4);
        combine_scans(*ps5, settings);
        EXPECT_EQ(ps5->chosen, 7);
        EXPECT_EQ(ps5->slots[0].result->grades.grade[kDecode], 0);
        EXPECT_EQ(ps5->slots[0].result->grades.grade[kOverall], 0);
        EXPECT_EQ(flags_of(*ps5, 5) & kFlagMismatched, kFlagMismatched); // the 2-digit reads
    }
    {
        // ITF: a longer decode with three votes replaces the first one though it has fewer votes.
        const std::vector<int32_t> ten(12, 1), fourteen(16, 1);
        std::vector<Scan> scans(4, {kItf, ten});
        scans.insert(scans.end(), 3, {kItf, fourteen});
        auto ps = polyscan_of(scans);
        combine_scans(*ps, settings);
        EXPECT_EQ(ps->combined().chars->count(), 16);
        // With two votes, or with flags bit 4, the first decode stays.
        scans.pop_back();
        auto two = polyscan_of(scans);
        combine_scans(*two, settings);
        EXPECT_EQ(two->combined().chars->count(), 12);
        scans.push_back({kItf, fourteen});
        settings.symbology(kItf).flags = 1 << 4;
        auto kept = polyscan_of(scans);
        combine_scans(*kept, settings);
        EXPECT_EQ(kept->combined().chars->count(), 12);
    }
}

TEST(Combination, Comparisons)
{
    auto ps = polyscan_of({{kEanUpc, ean(0)},
                           {kEanUpc, ean(5)},
                           {kEanUpc, ean(2)},
                           {kCode128, kA, kFlagDecodeFail},
                           {kCode128, kB, kFlagDecodeFail},
                           {kCode128, kA},
                           {kPdf417, {0x2001, 5, 6}},
                           {kPdf417, {7, 5, 6}}});
    const auto &s = ps->slots;
    // A read without its add-on agrees with one with it, only leniently; two add-on reads do not.
    EXPECT_EQ(compare_scans_lenient(s[0], s[1]), 0);
    EXPECT_NE(compare_scans(s[0], s[1]), 0);
    EXPECT_NE(compare_scans_lenient(s[1], s[2]), 0);
    ps->slots[0].scan->chars.items[3] = 0x17;
    EXPECT_NE(compare_scans_lenient(s[0], s[1]), 0);
    // Two kept undecoded scans compare by their data bytes; one such scan differs from a decode.
    EXPECT_NE(compare_scans(s[3], s[4]), 0);
    EXPECT_EQ(compare_scans(s[3], s[3]), 0);
    EXPECT_EQ(compare_scans(s[3], s[5]), 1);
    EXPECT_EQ(compare_scans_lenient(s[5], s[0]), -1);
    // A PDF417 row scan against a scan that is no row.
    EXPECT_EQ(compare_scans_lenient(s[6], s[7]), -1);
}

// A DataBar symbol still missing segments answers "incomplete" as a PDF417 missing rows does.
TEST(Combination, IncompleteDataBarAnswersIncomplete)
{
    const Settings settings;
    const int32_t F1 = int32_t(0x90000000u), G = 0xFFFFFF;
    auto ps = polyscan_of({{kDataBar, {G, 11, F1, 12, G}}});
    ByteVector &data = ps->slots[0].scan->data;
    data.bytes.clear();
    data.append("GS1 Databar (Expanded): 1 triplets|");
    EXPECT_EQ(combine_scans(*ps, settings), kCombinedIncomplete);
    EXPECT_NE(ps->flags & kPolyscanIncomplete, 0);
}

// A DataBar read holds segments of another when each of its finders stands there between the same
// characters; the left neighbours count only where neither finder is among the first two items.
TEST(Combination, DataBarSegmentsMatch)
{
    const int32_t F1 = int32_t(0x90000000u), F2 = int32_t(0x90000001u), F3 = int32_t(0x90000002u), G = 0xFFFFFF;
    const std::vector<int32_t> row{G, 11, F1, 12, 13, F2, 14, G};
    struct Case {
        const char *what;
        std::vector<int32_t> b;
        bool match;
    };
    const Case cases[] = {
        {"the same row", row, true},
        {"one pair of it", {11, F1, 12}, true},
        {"its second pair, guard first", {G, 13, F2, 14}, true},
        {"another character after a finder", {G, 11, F1, 19}, false},
        {"another character before a finder past the start", {G, 11, 10, 19, F2, 14}, false},
        {"another item before a finder among the first two", {99, F1, 12}, true},
        {"a finder it does not hold", {G, 11, F3, 12}, false},
        {"no finder", {G, 11, 12, G}, false},
        {"longer than the row", {G, 11, F1, 12, 13, F2, 14, 15, G}, false},
    };
    for (const Case &c : cases) {
        IntVector a, b;
        a.items = row;
        b.items = c.b;
        EXPECT_EQ(rss_segments_match(a, b), c.match) << c.what;
    }
}
