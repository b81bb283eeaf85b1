// Texts of character values by symbology, as the result tree shows them beside each character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "char_texts.h"
#include "polyscan.h"
#include "polyscan_ops.h"
#include "symbology.h"

using namespace hbx::linear;

namespace {

struct Case {
    int symbology;
    std::vector<int32_t> values;
    std::vector<std::string> texts;
};

TEST(CharTexts, BySymbology)
{
    const std::string ctrl6(1, '\x06'), nul(1, '\0');
    const Case cases[] = {
        {kEanUpc, {0x17, 0x57, 0x07, 42, 43, 44, 45, 46, 47, 58, -1, 60}, {"7a", "7?", "7b", "<||", "||", "||>", "|||>", "+", ".", "", "???", "3c"}},
        {kEanUpc, {0x1C}, {"1c"}},
        {kCode128, {104, 70, 98, 70, 70, 106}, {"StartB", "f", "Shift", ctrl6, "f", "Stop"}},
        {kCode128, {105, 12, 100, 33}, {"StartC", "12", "SubsetB", "A"}},
        {kCode128, {103, 60, 64, 102, 96, 97, 101, 99, 7, 101, 209, -1, 107}, {"StartA", "\\\\", nul, "\\1", "\\3", "\\2", "\\4", "SubsetC", "07", "SubsetA", "A(209)", "\\?", "StopRev"}},
        {kCode128, {208, 45, 209}, {"<<V", "45", "V>>"}},
        {kCode128, {7, 100, 104}, {"BadStart(7)", "SubsetB", "BadStart"}},
        {kPdf417, {(3 << 10) | 17, (1 << 13) | 5, (2 << 13) | 12, (3 << 13) | 1, 929, 930, -4}, {"3:017", "[05]", "|12|", "24577", "START", "STOP", "???"}},
        {kDataBar, {int32_t((1u << 29) | 7), int32_t((1u << 30) | 7), -1, 0xFFFFFF, 0xFFFFFD, 0xFFFFFE, 0x40FFFFFF, 0x40FFFFFD}, {"<7", ".7>", "???", "|", "!", "|+", ".|", ".!"}},
        {kDataBar, {int32_t((1u << 31) | (1u << 28) | 2), int32_t((1u << 31) | (1u << 29) | (1u << 28) | 1), int32_t((1u << 31) | (1u << 27) | 3)}, {"C1>", "<B2", "FL3>"}},
        {kCode39, {'A', '*', -1}, {"A", "*", "\\?"}},
        {kItf, {10, 0x42, 11, -1}, {"Start", "42", "Stop", "\\?"}},
        {kMsi, {'{', 7, '}', -1}, {"Start", "7", "Stop", "\\?"}},
        {kCode93, {47, -1}, {"2f", "\\?"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(char_texts(c.symbology, c.values), c.texts) << kSymbologyNames[std::size_t(c.symbology)];
    EXPECT_TRUE(char_texts(kEanUpc, {}).empty());
}

// The message of the same decode, escaped the same way: 1, FNC1, backslash.
TEST(CharTexts, MessageEscapesAsTheTexts)
{
    auto ps = polyscan_for_caller(1);
    *ps->combined().symbology = kCode128;
    ps->combined().data->bytes = {0x31, 0x80, 0x5C};
    ASSERT_EQ(escaped_message_length(*ps), 5);
    std::string out(5, '\0');
    write_escaped_message(*ps, out);
    EXPECT_EQ(out, "1\\1\\\\");
}

} // namespace
