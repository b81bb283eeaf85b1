// What the GS1 checker is given for a transmitted message: the leading FNC1 dropped, the others as
// the checker's FNC1 byte, so that a correctly separated element string is clean while a GS the
// printer put into the data is still reported.
#include "gs1_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace hbx::decmgr;

TEST(Gs1Bytes, MessageEscapes)
{
    const struct {
        const char *message;
        std::string bytes;
    } cases[] = {
        {"\\10109506000134352", "0109506000134352"},
        {"\\110ABC\\117491231", "10ABC\x80" "17491231"},
        {"10A\\\\B\\?C\\2\\3\\4", "10A\\B?C"},
        {"10AB\\", "10AB"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(gs1_bytes(c.message), c.bytes);
    }
}

TEST(Gs1Bytes, InnerFnc1IsCleanAndAPrintedGsIsNot)
{
    gs1_set_language("en");
    const Gs1Analysis clean = gs1_analyse("\\11012345\\12198765");
    EXPECT_EQ(clean.status, 0) << (clean.elements.empty() || clean.elements[0].warnings.empty() ? "" : clean.elements[0].warnings[0]);
    ASSERT_EQ(clean.elements.size(), 2u);
    EXPECT_EQ(clean.elements[0].ai, "10");
    EXPECT_EQ(clean.elements[0].data, "12345");
    EXPECT_EQ(clean.elements[1].data, "98765");
    const Gs1Analysis printed_gs = gs1_analyse("\\11012345\x1d" "2198765");
    EXPECT_EQ(printed_gs.status, 1);
    ASSERT_EQ(printed_gs.elements.size(), 2u);
    EXPECT_FALSE(printed_gs.elements[0].warnings.empty());
}

} // namespace
