// The element-stream decoder on a scripted symbology row: waiting for the end of the element run,
// blocking after a decode, polarity, reading direction, length limits, failed runs, the UPC-E
// quiet zones, the check records; and the ring arithmetic.
#include <gtest/gtest.h>

#include <algorithm>

#include "combination.h"
#include "element_decoder.h"
#include "scan_flags.h"
#include "support/scripted_row.h"

using namespace hbx::linear;
using lineartest::Stream;

TEST(ElementDecoder, FollowsAStartUntilTheRunEndsThenDecodes)
{
    const SymbologyTable table = lineartest::scripted_table(kCode128);
    Context ctx(table);
    Stream st(ctx);
    EXPECT_EQ(st.symbol(lineartest::kForwardStart, 30), kDecoded);
    // Nothing is tested before "minbars" elements follow the search position; once the start is
    // found every element answers 2 until the time-out element ends the run.
    const auto &r = st.results;
    const auto first2 = std::find(r.begin(), r.end(), int(kFollowing));
    ASSERT_NE(first2, r.end());
    EXPECT_TRUE(std::all_of(r.begin(), first2, [](int v) { return v == kNothing; }));
    EXPECT_TRUE(std::all_of(first2, r.end() - 1, [](int v) { return v == kFollowing; }));

    const ScanRecord &s = st.scan();
    EXPECT_EQ(s.symbology, kCode128);
    EXPECT_EQ(s.first, 1);
    EXPECT_EQ(s.last, 34);
    EXPECT_EQ(s.element_count, 33);
    EXPECT_EQ(s.direction, 0);
    EXPECT_EQ(s.chars.count(), 31);
    EXPECT_EQ(s.chars.items[0], 77);
    EXPECT_EQ(s.chars.aux, 1); // the start code
    EXPECT_EQ(s.data.length(), 31);
    EXPECT_EQ(s.flags, 0u);
    EXPECT_EQ(s.method_bit, 1u << 1);
    // With method 0 a check that may not reject is not made (the scripted row's may not).
    for (const CheckRecord &c : s.checks) {
        EXPECT_EQ(c.read, -2);
        EXPECT_EQ(c.computed, -2);
    }
    // The pipeline adds no scan: that waits for the caller.
    EXPECT_EQ(ctx.current->scan_count, 0);
}

TEST(ElementDecoder, SkiptotmoTwoBlocksUntilTheLastEndMarker)
{
    const SymbologyTable table = lineartest::scripted_table(kCode128);
    Context ctx(table);
    Stream st(ctx, 1);
    ASSERT_EQ(st.symbol(lineartest::kForwardStart, 30), kDecoded);
    EXPECT_EQ(st.feed(200, kDarkEnded), kBlocked);
    EXPECT_EQ(st.feed(200, kLightEnded), kBlocked);
    EXPECT_EQ(st.feed(0, kEndMarker), kBlocked); // another pass follows
    st.ec.methods_left = 0;
    EXPECT_EQ(st.feed(200, kDarkEnded), kBlocked);
    EXPECT_EQ(st.feed(0, kEndMarker), kNothing);
    EXPECT_EQ(st.feed(200, kDarkEnded), kNothing);
}

TEST(ElementDecoder, NegativeSymbolsAndReversedReads)
{
    {
        // A dark quiet zone: decoded as negative (bits 2 and 3), or refused with "failnegs".
        const SymbologyTable table = lineartest::scripted_table(kCode39);
        Context ctx(table);
        Stream st(ctx);
        EXPECT_EQ(st.symbol(lineartest::kForwardStart, 30, kDarkEnded), kDecoded);
        EXPECT_EQ(st.scan().direction, 0x4 | 0x8);

        Context refusing(table);
        Stream nst(refusing);
        refusing.settings[kFailnegs] = 1;
        EXPECT_NE(nst.symbol(lineartest::kForwardStart, 30, kDarkEnded), kDecoded);
        EXPECT_EQ(nst.scan().symbology, -1);
    }
    {
        // MSI keeps negative symbols whatever "failnegs" says.
        const SymbologyTable table = lineartest::scripted_table(kMsi);
        Context ctx(table);
        Stream st(ctx);
        ctx.settings[kFailnegs] = 1;
        EXPECT_EQ(st.symbol(lineartest::kForwardStart, 30, kDarkEnded), kDecoded);
        EXPECT_EQ(st.scan().direction, 0x4 | 0x8);
    }
    for (int inner : {30, 31}) {
        // Read in reverse: the extent runs from the trailing to the leading element, and an odd
        // element count toggles the first-element-light bit.
        const SymbologyTable table = lineartest::scripted_table(kCode128);
        Context ctx(table);
        Stream st(ctx);
        EXPECT_EQ(st.symbol(lineartest::kReversedStart, inner), kDecoded);
        const ScanRecord &s = st.scan();
        const int n = inner + 3;
        EXPECT_EQ(s.element_count, n);
        EXPECT_EQ(s.first, n + 1);
        EXPECT_EQ(s.last, 1);
        EXPECT_EQ(s.direction, (n % 2 ? 0x2 | 0x4 : 0x2)) << inner;
    }
}

TEST(ElementDecoder, RejectedAttemptMovesOnOneSlot)
{
    const SymbologyTable table = lineartest::scripted_table(kCode128);
    Context ctx(table);
    Stream st(ctx, 1);
    ctx.settings.symbology(kCode128).length_min = 40;
    ctx.settings[kMinbars] = 34; // the start is tested only once the whole symbol is there
    EXPECT_EQ(st.symbol(lineartest::kForwardStart, 30), kNothing);
    EXPECT_EQ(ctx.decoder.search, 2);
    EXPECT_EQ(st.scan().symbology, -1);
    EXPECT_EQ(st.scan().first, -1);

    // On the last pass the failed run is answered with 3 and can be taken as an undecoded extent.
    Context last(table);
    Stream lst(last, 0);
    last.settings.symbology(kCode128).length_min = 40;
    last.settings[kMinbars] = 34;
    EXPECT_EQ(lst.symbol(lineartest::kForwardStart, 30), kFailedStart);
    ScanRecord s;
    s.chars.items = {1, 2};
    EXPECT_EQ(take_failed_run(last, s), 0);
    EXPECT_EQ(s.first, 1);
    EXPECT_EQ(s.last, 34);
    EXPECT_EQ(s.element_count, 33);
    EXPECT_EQ(s.symbology, kCode128);
    EXPECT_EQ(s.direction, 0);
    EXPECT_EQ(s.chars.count(), 0);
    EXPECT_EQ(take_failed_run(last, s), -1);
}

// A UPC-E inside a larger symbol: its quiet zones are narrower than 4/7 of the guard next to them,
// so only a right check digit keeps it.
TEST(ElementDecoder, UpcEQuietZones)
{
    SymbologyTable table = lineartest::scripted_table(kEanUpc);
    static int read_digit = 5;
    table[kEanUpc].checks[0].compute = [](const IntVector &, const ByteVector &) { return 5; };
    table[kEanUpc].checks[0].read = [](const IntVector &, const ByteVector &) { return read_digit; };
    // Eight characters, the eighth the UPC-E end guard 45: the start element 777 (77), six of 100
    // and one of 450 (45), then the end.
    auto run = [&](uint16_t qz) {
        Context ctx(table);
        Stream st(ctx);
        st.feed(0, kStartMarker);
        st.feed(qz, kLightEnded);
        st.feed(lineartest::kForwardStart, kDarkEnded);
        for (int i = 0; i < 6; ++i)
            st.feed(100, i % 2 ? kDarkEnded : kLightEnded);
        st.feed(450, kLightEnded);
        st.feed(lineartest::kSymbolEnd, kDarkEnded);
        for (int i = 0; i < 20; ++i)
            st.feed(8192, kTimedOut); // enough elements for the start test
        return st.scan().symbology;
    };
    read_digit = 5;
    EXPECT_EQ(run(1000), kEanUpc);
    EXPECT_EQ(run(150), kEanUpc); // narrow, but the check digit is right
    read_digit = 6;
    EXPECT_EQ(run(1000), kEanUpc);
    EXPECT_EQ(run(150), -1);
}

// The check records an attempt writes, by the descriptor's flags and the check method: mode 1 for
// checks over the data, for both of Code 39 and for Codabar's first. A Code 128 check character
// that disagrees rejects whatever the method: every symbol has one.
TEST(ElementDecoder, CheckRecords)
{
    static int compute_value = 0, read_value = 0;
    const CheckDescriptor::Fn compute = [](const IntVector &, const ByteVector &) { return compute_value; };
    const CheckDescriptor::Fn read = [](const IntVector &, const ByteVector &) { return read_value; };
    struct Case {
        const char *name;
        int s;
        int32_t flags;
        int32_t method;
        int computed, read;
        bool decoded;
        CheckRecord expected;
    };
    const Case cases[] = {
        {"method 0, no flag: not made", kCode128, 0, 0, 5, 6, true, {-2, -2, 0}},
        {"method 0, may reject: recorded, never rejects", kMsi, 1, 0, 5, 6, true, {6, 5, 0}},
        {"Code 128, method 0, may reject, different: rejected", kCode128, 1, 0, 5, 6, false, {}},
        {"Code 128, method 0, may reject, equal", kCode128, 1, 0, 5, 5, true, {5, 5, 0}},
        {"method 1, may reject, equal", kCode128, 1, 1, 5, 5, true, {5, 5, 0}},
        {"method 1, may reject, different: rejected", kCode128, 1, 1, 5, 6, false, {}},
        {"method 1, no flag: recorded, never rejects", kCode128, 0, 1, 5, 6, true, {6, 5, 0}},
        {"a check that does not apply", kCode128, 1, 1, -2, 7, true, {-2, -2, 0}},
        {"over the data: mode 1", kItf, 3, 1, 5, 5, true, {5, 5, 1}},
        {"over the data, method 0, no flag: mode 1", kItf, 2, 0, 5, 5, true, {-2, -2, 1}},
        {"Code 39: mode 1", kCode39, 0, 1, 40, 41, true, {41, 40, 1}},
        {"Codabar's first: mode 1", kCodabar, 0, 0, 1, 1, true, {-2, -2, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SymbologyTable table = lineartest::scripted_table(c.s);
        table[std::size_t(c.s)].checks[0] = {compute, read, c.flags, "check"};
        Context ctx(table);
        ctx.settings.symbology(c.s).cdmthd[0] = c.method;
        compute_value = c.computed;
        read_value = c.read;
        Stream st(ctx);
        const int r = st.symbol(lineartest::kForwardStart, 30);
        EXPECT_EQ(r == kDecoded, c.decoded);
        if (!c.decoded)
            continue;
        const CheckRecord &got = st.scan().checks[0];
        EXPECT_EQ(got.read, c.expected.read);
        EXPECT_EQ(got.computed, c.expected.computed);
        EXPECT_EQ(got.mode, c.expected.mode);
    }
}

// A forced symbology with a start mask: only matching start codes open an attempt.
TEST(ElementDecoder, ForcedSymbologyAndStartMask)
{
    const SymbologyTable table = lineartest::scripted_table(kPdf417);
    for (int mask : {-1, 1, 2}) {
        Context ctx(table);
        Stream st(ctx);
        st.ec.forced = kPdf417;
        st.ec.start_mask = mask;
        const int r = st.symbol(lineartest::kForwardStart, 30);
        EXPECT_EQ(r == kDecoded, mask != 2) << mask;
    }
    // PDF417 left out of an unforced search (the caller's option bit 3).
    Context ctx(table);
    Stream st(ctx);
    st.ec.flags = 1u << 3;
    EXPECT_NE(st.symbol(lineartest::kForwardStart, 30), kDecoded);
}

TEST(ElementRing, DistanceSumsAndRatio)
{
    EXPECT_EQ(ring_distance(5, 4090), 11);
    EXPECT_EQ(ring_distance(4090, 5), 4085);
    EXPECT_EQ(ring_distance(7, 7), 0);
    ElementRing ring;
    ring.at(4094).width = 10;
    ring.at(4095).width = 20;
    ring.at(0).width = 30;
    ring.at(1).width = 40;
    EXPECT_EQ(ring.width_sum(4094, 4), 100);
    EXPECT_EQ(ring.width_sum(4094, 0), 0);
    EXPECT_EQ(ring.width_sum(-2, 2), 30);
    for (int p : {4094, 4095, 0, 1})
        ring.at(p).width = 30000;
    EXPECT_EQ(ring.width_sum(4094, 4), 65535);
    EXPECT_EQ(width_ratio_test(100, 150, 1.5), 0);
    EXPECT_EQ(width_ratio_test(100, 151, 1.5), -1);
    EXPECT_EQ(width_ratio_test(151, 100, 1.5), -1);
}

// The start test's quiet-zone gate: a zone narrower than the two elements after it opens nothing,
// unless it ended by the time-out or at the end of a pass.
TEST(ElementDecoder, StartQuietZoneGate)
{
    const SymbologyTable table = lineartest::scripted_table(kCode128);
    Context ctx(table);
    ctx.settings.symbology(kCode128).start |= 1u; // quiet-zone mode 1
    ctx.ring.at(10) = {500, kLightEnded, 0};
    ctx.ring.at(11) = {lineartest::kForwardStart, kDarkEnded, 0};
    ctx.ring.at(12) = {100, kLightEnded, 0};
    EXPECT_EQ(start_test(ctx, 10, kCode128), 0);
    ctx.ring.at(10).width = 877;
    EXPECT_EQ(start_test(ctx, 10, kCode128), 1);
    ctx.ring.at(10) = {500, kTimedOut, 0};
    EXPECT_EQ(start_test(ctx, 10, kCode128), 1);
    ctx.settings.symbology(kCode128).options = 0; // disabled
    EXPECT_EQ(start_test(ctx, 10, kCode128), 0);
}

// A "minbars" of 0 or less from the parameter file would leave the search running round the ring
// for ever: it counts as 1.
TEST(ElementDecoder, MinbarsBelowOneStillEnds)
{
    const SymbologyTable table = lineartest::scripted_table(kCode128);
    std::vector<int> expected;
    for (int minbars : {1, 0, -5}) {
        Context ctx(table);
        Stream st(ctx);
        ctx.settings[kMinbars] = minbars;
        st.symbol(lineartest::kForwardStart, 30);
        if (minbars == 1)
            expected = st.results;
        EXPECT_EQ(st.results, expected) << minbars;
    }
}

// The markers that bracket each pass are no bars or spaces: a read that spans them is faulty, and no
// start is found where a marker or a time-out would be the first bar.
TEST(ElementDecoder, MarkersAreNeitherBarsNorSpaces)
{
    const SymbologyTable table = lineartest::scripted_table(kCode128);
    Context ctx(table);
    Stream st(ctx);
    st.feed(0, kStartMarker);
    st.feed(1000, kLightEnded);
    st.feed(lineartest::kForwardStart, kDarkEnded);
    int kind = kDarkEnded;
    for (int i = 0; i < 14; ++i)
        st.feed(100, kind ^= 1);
    // One pass ends inside the symbol and the next goes on with its elements.
    st.feed(0, kEndMarker);
    st.feed(0, kStartMarker);
    for (int i = 0; i < 14; ++i)
        st.feed(100, kind ^= 1);
    st.feed(lineartest::kSymbolEnd, kind ^ 1);
    EXPECT_NE(st.feed(8192, kTimedOut), kDecoded);
    EXPECT_EQ(st.scan().symbology, -1);
    // Read across them, it is a scan of no symbol's structure, and the line's only when the line
    // has no other read.
    EXPECT_EQ(st.feed(0, kEndMarker), kDecoded);
    EXPECT_EQ(st.scan().flags, kFlagBadStructure);

    // A timed-out element after the quiet zone is no first bar: no start there.
    ctx.ring.at(40).kind = kLightEnded;
    ctx.ring.at(41).kind = kTimedOut;
    ctx.ring.at(41).width = lineartest::kForwardStart;
    EXPECT_EQ(start_test(ctx, 40, kCode128), 0);
    ctx.ring.at(41).kind = kDarkEnded;
    EXPECT_EQ(start_test(ctx, 40, kCode128), 1);
}

// A read whose own data conversion finds a fault is still a scan, for grading, with the fault as
// its scan flag: an EAN-13 leading digit no parity pattern gives, a Code 93 shift without its
// letter. So is a read whose validation finds the symbol without its stop or start, or an MSI digit
// above 9: it carries that fault from the start. Such a read is the line's scan only at the end of
// the last pass: a clean read further on in the line takes its place. Other faults of the
// validation (an unread character, the settings giving up at the first) are the grading's.
TEST(ElementDecoder, FaultyReadsAreScansWithTheirFault)
{
    struct Case {
        const char *name;
        int symbology;
        int format;     // what the data conversion reports
        int validation; // what the character validation reports
        bool give_up;
        uint32_t flag; // the scan flag the decode leaves
    };
    const Case cases[] = {
        {"EAN parity", kEanUpc, kParity, kNoError, false, kFlagParity},
        {"Code 93 shift alone", kCode93, kNotAllowedChar, kNoError, false, error_flag_bit(kNotAllowedChar)},
        {"no stop", kCode128, kNoError, kNoStop, false, error_flag_bit(kNoStop)},
        {"no start", kItf, kNoError, kNoStart, false, error_flag_bit(kNoStart)},
        {"MSI digit above 9", kMsi, kNoError, kNotAllowedChar, false, error_flag_bit(kNotAllowedChar)},
        {"bad character, give up", kCode128, kNoError, kBadChar, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        static int format, validation;
        format = c.format;
        validation = c.validation;
        SymbologyTable table = lineartest::scripted_table(c.symbology);
        table[std::size_t(c.symbology)].chars_to_data = [](const Context &ctx, ByteVector &data,
                                                           const IntVector &chars) {
            lineartest::scripted_chars_to_data(ctx, data, chars);
            // The second symbol of the lines below reads clean.
            return chars.count() == 27 ? kNoError : format;
        };
        table[std::size_t(c.symbology)].validate_chars = [](const Context &, const IntVector &chars) {
            return chars.count() == 27 ? int(kNoError) : validation;
        };
        // Each line in a context of its own: a decode blocks the rest of its line's run.
        struct Line {
            Context ctx;
            Stream st;
            Line(const SymbologyTable &t, const Case &c, int passes_left) : ctx(t), st(ctx, passes_left)
            {
                ctx.settings.symbology(c.symbology).struc = pack_struc(0, {c.give_up ? 1 : 0, 0, 0, 0, 0});
                ctx.settings.symbology(c.symbology).length_min = 0;
            }
        };
        {
            // Alone on its line: the scan, with its fault; a faulty one once the last pass has ended.
            Line line(table, c, 0);
            Stream &st = line.st;
            const int at_time_out = st.symbol(lineartest::kForwardStart, 30);
            const int at_end = c.flag != 0 ? st.feed(0, kEndMarker) : at_time_out;
            EXPECT_EQ(at_end, kDecoded);
            EXPECT_EQ(st.scan().symbology, c.symbology);
            EXPECT_EQ(st.scan().chars.count(), 31);
            EXPECT_EQ(st.scan().flags, c.flag);
            EXPECT_EQ(scan_usable(st.scan()), c.flag == 0);
        }
        if (c.flag == 0)
            continue;
        {
            // A clean read after it on the line is the scan.
            Line line(table, c, 0);
            Stream &st = line.st;
            EXPECT_EQ(st.symbol(lineartest::kForwardStart, 30), kNothing);
            EXPECT_EQ(st.symbol(lineartest::kForwardStart, 26, kLightEnded, 1000, false), kDecoded);
            EXPECT_EQ(st.scan().chars.count(), 27);
            EXPECT_EQ(st.scan().flags, 0u);
        }
        {
            // So is one in the next pass, and the pass that read it is named.
            Line line(table, c, 1);
            Stream &st = line.st;
            st.ec.method_bit = 1u << 1;
            st.symbol(lineartest::kForwardStart, 30);
            EXPECT_EQ(st.feed(0, kEndMarker), kNothing);
            st.ec.methods_left = 0;
            st.ec.method_bit = 1u << 2;
            EXPECT_EQ(st.symbol(lineartest::kForwardStart, 26), kDecoded);
            EXPECT_EQ(st.scan().chars.count(), 27);
            EXPECT_EQ(st.scan().method_bit, 1u << 2);
        }
    }
}
