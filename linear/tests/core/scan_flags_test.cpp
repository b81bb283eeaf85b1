// Decode errors and scan flags, the vote list, the vectors' copies, and the registry's rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "char_vectors.h"
#include "scan_flags.h"
#include "symbology.h"

using namespace hbx::linear;

// Every code maps to its flag bit and text; codes outside the table to bit 31 and "Unknown".
TEST(ScanFlags, ErrorCodesToBitsAndTexts)
{
    // From -195 to -182 the bit number is the code plus 200, so -187 gives bit 13. The codes -200
    // and -199 take bits 3 and 4 instead, and -99 and -91 take bits 0 and 1. The last rows probe
    // gaps and edges: -196, -100 and -90 lie next to valid codes but have no entry. Code 0 sets no
    // bit at all, and -91 has a bit of its own although its text is "Unknown".
    const struct {
        int code;
        uint32_t bit;
        const char *text;
    } cases[] = {
        {0, 0, "No error"},
        {-200, 1u << 3, "Incorrect parity in EAN/UPC"},
        {-199, 1u << 4, "Not an allowed character/digit"},
        {-195, 1u << 5, "Unexpected EAN/UPC addon"},
        {-194, 1u << 6, "EAN/UPC addon of incorrect length"},
        {-193, 1u << 7, "No data characters in the code"},
        {-192, 1u << 8, "Bad character in the code"},
        {-191, 1u << 9, "No start character"},
        {-190, 1u << 10, "No stop character"},
        {-189, 1u << 11, "Bad or incorrect start character"},
        {-188, 1u << 12, "Bad or incorrect centre guard character"},
        {-187, 1u << 13, "Bad or incorrect stop  character"}, // two spaces
        {-186, 1u << 14, "Addon error"},
        {-185, 1u << 15, "Unexpected start or stop character"},
        {-184, 1u << 16, "Invalidly structured barcode"},
        {-183, 1u << 17, "Empty barcode"},
        {-182, 1u << 18, "Decode failed"},
        {-99, 1u << 0, "Code shorter than minimum allowed length"},
        {-91, 1u << 1, "Unknown"},
        {5, 0x80000000u, "Unknown"},
        {-100, 0x80000000u, "Unknown"},
        {-90, 0x80000000u, "Unknown"},
        {-196, 0x80000000u, "Unknown"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(error_flag_bit(c.code), c.bit);
        EXPECT_STREQ(error_text(c.code), c.text);
    }
}

TEST(ScanFlags, FatalMaskAndNames)
{
    // The expected mask is built bit by bit. Bit 5 is left out because an unexpected EAN/UPC
    // addon, code -195 in the test above, does not make a scan fatal.
    uint32_t mask = kFlagNoDecode | kFlagRdaFailed;
    for (int b = 3; b <= 20; ++b)
        if (b != 5)
            mask |= 1u << b;
    EXPECT_EQ(kFatalFlags, mask);
    // The argument is a bit number, not a mask. The name of bit 18 differs slightly from the error
    // text for the same bit, "Decode failed", so the two tables are not interchangeable.
    EXPECT_STREQ(scan_flag_name(18), "Decode fail");
    EXPECT_STREQ(scan_flag_name(22), "Margin infringement");
    EXPECT_STREQ(scan_flag_name(31), "Unknown");
    // A bit number past the end of a 32-bit word still gets a name rather than an invalid read.
    EXPECT_STREQ(scan_flag_name(32), "Unknown");
}

TEST(VoteList, WinnerNeedsAClearLead)
{
    VoteList v;
    // An empty list returns the fallback passed in; -5 shows that it is the argument and not a
    // fixed -1.
    EXPECT_EQ(v.winner(-5), -5);
    v.add(7, 3);
    v.add(9, 3);
    // Three votes each is a tie for the lead, so neither key wins.
    EXPECT_EQ(v.winner(-1), -1);

    VoteList w;
    w.add(7, 3);
    w.add(9, 2);
    EXPECT_EQ(w.winner(-1), 7);

    // The same votes as before in the opposite order: a later key with more votes must replace the
    // earlier leader.
    VoteList x;
    x.add(9, 2);
    x.add(7, 3);
    EXPECT_EQ(x.winner(-1), 7);

    // A first key without votes never wins; a tie below the leader does not matter.
    VoteList z;
    z.add(4, 0);
    EXPECT_EQ(z.winner(-1), -1);
    z.vote(4);
    z.add(5, 0);
    EXPECT_EQ(z.winner(-1), 4);
    // Key 6 is new, so vote() adds it with one vote. That ties it with key 4 at 1 to 1, and the
    // fallback comes back.
    z.vote(6);
    EXPECT_EQ(z.winner(-1), -1);
    // The count is of keys (4, 5 and 6), not of votes, of which only two were cast.
    EXPECT_EQ(z.count(), 3);
}

TEST(CharVectors, CopyRaisesCapacityToTheSources)
{
    IntVector big(1024);
    big.items = {1, 2, 3};
    big.aux = 5;
    big.flags = 0x80000001u;
    // Room for 8 would already hold the three items, so the growth checked below follows the
    // source's capacity and not its length.
    IntVector small(8);
    small.copy_from(big);
    EXPECT_GE(small.items.capacity(), 1024u);
    EXPECT_EQ(small.count(), 3);
    EXPECT_EQ(small.aux, 5);
    EXPECT_EQ(small.flags, 0x80000001u);

    ByteVector d(4);
    d.append("ABCD");
    // This fifth byte goes past the initial size of 4. Its top bit is set, so the comparison with
    // 0x80 below holds only if bytes are stored unsigned.
    d.push(0x80);
    d.link = 9;
    ByteVector e;
    e.copy_from(d);
    EXPECT_EQ(e.length(), 5);
    EXPECT_EQ(e.bytes[4], 0x80);
    EXPECT_EQ(e.link, 9);
}

// The registry: names in table order (they are the parameter file's sections) and the check
// descriptors with their flags.
TEST(Registry, RowsAndCheckDescriptors)
{
    const SymbologyTable &t = symbology_table();
    const char *names[] = {"EAN/UPC", "Code 39", "ITF", "Codabar", "Code 128", "RSS", "MSI", "Code 93", "PDF417"};
    const struct {
        const char *first;
        int32_t first_flags;
        const char *second;
        int32_t second_flags;
    } checks[] = {
        {"Check digit", 3, "Addon parity", 1},
        {"MOD 43 check character", 0, "Weighted MOD 43 check character", 0},
        {"Check digit", 2, "Not implemented", 0},
        {"Check character", 0, "Not implemented", 0},
        {"Check character", 1, "Not implemented", 0},
        {"GS-1 Databar Parity", 1, "EAN/UCC Check Digit", 3},
        {"MOD 10 check digit", 1, "MOD 11 check digit", 0},
        {"Check character C", 1, "Check character K", 1},
        {"none for now", 0, "none for now", 0},
    };
    // Both arrays above are indexed up to kSymbologyCount, so a new symbology needs a row in each,
    // at its place in the table.
    for (int i = 0; i < kSymbologyCount; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(t[std::size_t(i)].name, names[i]);
        EXPECT_STREQ(t[std::size_t(i)].checks[0].name, checks[i].first);
        EXPECT_EQ(t[std::size_t(i)].checks[0].flags, checks[i].first_flags);
        EXPECT_STREQ(t[std::size_t(i)].checks[1].name, checks[i].second);
        EXPECT_EQ(t[std::size_t(i)].checks[1].flags, checks[i].second_flags);
    }
    // A check that does not apply answers -2 from both functions.
    const IntVector chars;
    // Both vectors are empty: the answer -2 must come without any data to look at.
    const ByteVector data;
    for (const CheckDescriptor &c : {t[kItf].checks[1], t[kPdf417].checks[0], t[kCode128].checks[1]}) {
        // Even a placeholder check has both functions set. ASSERT ends the test here if one is
        // null, before the calls below would go through it.
        ASSERT_TRUE(c.compute && c.read);
        EXPECT_EQ(c.compute(chars, data), -2);
        EXPECT_EQ(c.read(chars, data), -2);
    }
}
