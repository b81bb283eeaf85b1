// The per-element step: the small-element filter, the slot it decodes into, and the lines kept
// without a decode.
#include <gtest/gtest.h>

#include "element_pipeline.h"
#include "scan_flags.h"
#include "support/scripted_row.h"

using namespace hbx::linear;
using lineartest::Stream;

// "smallbar" 10: widths 100 (bar), 5 (space), 90 (bar), 80 (space): the 5 takes the 100 back, the
// 90 is dropped, and 185 is stored for the last element.
TEST(ElementPipeline, SmallElementFilter)
{
    Context ctx;
    Stream st(ctx, 1);
    ctx.settings[kSmallbar] = 10;
    st.feed(0, kStartMarker);
    const int before = ctx.ring.write;
    EXPECT_NE(st.feed(100, kDarkEnded), kElementFiltered);
    EXPECT_EQ(st.feed(5, kLightEnded), kElementFiltered);
    EXPECT_EQ(st.feed(90, kDarkEnded), kElementFiltered);
    EXPECT_NE(st.feed(80, kLightEnded), kElementFiltered);
    EXPECT_EQ(ctx.ring.write, ring_wrap(before + 1));
    EXPECT_EQ(ctx.ring.width(before), 185);
    EXPECT_EQ(ctx.ring.kind(before), kLightEnded);
    EXPECT_EQ(ctx.ring.carry, 0);

    // Without the filter every width goes in unchanged.
    Context plain;
    Stream pst(plain, 1);
    for (int w : {100, 5, 90, 80})
        pst.feed(w, kDarkEnded);
    EXPECT_EQ(plain.ring.width(plain.ring.newest()), 80);
    EXPECT_EQ(plain.ring.width(plain.ring.newest() - 2), 5);
}

// A scan limit above 1 decodes into the next free slot; the scan count stays for the caller.
TEST(ElementPipeline, DecodesIntoTheNextFreeSlot)
{
    const SymbologyTable table = lineartest::scripted_table(kCode128);
    Context ctx(table);
    Stream st(ctx);
    ctx.current->scan_limit = 3;
    ctx.current->scan_count = 2;
    EXPECT_EQ(pipeline_slot(*ctx.current), 2);
    EXPECT_EQ(st.symbol(lineartest::kForwardStart, 30), 0);
    EXPECT_EQ(ctx.current->slots[2].scan->symbology, kCode128);
    EXPECT_EQ(ctx.current->slots[0].scan->symbology, -1);
    EXPECT_EQ(ctx.current->scan_count, 2);

    // Without a polyscan nothing is stored.
    ctx.current = nullptr;
    EXPECT_EQ(st.feed(100, kDarkEnded), -1);
}

// At the end marker of the last pass a line without a decode is dropped (-1), or, when the host
// keeps undecoded lines, recorded whole: from the element after the start marker to the end marker,
// flagged "Decode fail", with the decode the last combination chose.
TEST(ElementPipeline, LinesWithoutADecode)
{
    auto feed_line = [](Stream &st) {
        st.feed(0, kStartMarker);
        for (int i = 0; i < 40; ++i)
            st.feed(100 + i, i % 2 ? kDarkEnded : kLightEnded);
        return st.feed(0, kEndMarker);
    };
    {
        Context ctx;
        Stream st(ctx);
        EXPECT_EQ(feed_line(st), -1);
    }
    Context ctx;
    Stream st(ctx);
    ctx.hooks.keep_undecoded = [](const ScanRecord &) { return 1; };
    Polyscan &ps = *ctx.current;
    ps.scan_limit = 3;
    ps.scan_count = 1;
    ps.chosen = 0;
    ps.slots[0].scan->symbology = kItf;
    ps.slots[0].scan->data.append("1234");
    ps.slots[1].scan->checks[0] = {5, 5, 0};
    EXPECT_EQ(feed_line(st), kNothing);
    const ScanRecord &s = *ps.slots[1].scan;
    EXPECT_EQ(s.first, 1);
    EXPECT_EQ(s.last, 41);
    EXPECT_EQ(s.element_count, 40);
    EXPECT_EQ(s.flags, kFlagDecodeFail);
    EXPECT_EQ(s.direction, 0);
    EXPECT_EQ(s.method_bit, 1u << 1);
    EXPECT_EQ(s.symbology, kItf);
    EXPECT_EQ(s.data.length(), 4);
    EXPECT_EQ(s.chars.count(), 0);
    EXPECT_EQ(s.checks[0].read, -2);
    EXPECT_EQ(s.checks[0].computed, -2);
    EXPECT_EQ(ctx.ring.stream_start, -1);

    // Not the last pass: nothing is kept yet.
    Context early;
    Stream est(early, 1);
    early.hooks.keep_undecoded = [](const ScanRecord &) { return 1; };
    EXPECT_EQ(feed_line(est), kNothing);
    EXPECT_EQ(est.scan().flags, 0u);
}
