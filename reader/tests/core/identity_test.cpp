// Which devices are readers by their ids, as numbers and as hardware-id text.
#include <gtest/gtest.h>

#include "identity.h"

namespace hbx::reader {
namespace {

TEST(Identity, MakerReadersByNumberAndText)
{
    char vid[8];
    std::snprintf(vid, sizeof vid, "%x", unsigned(kMakerVid));
    char vid_high[16];
    std::snprintf(vid_high, sizeof vid_high, "1%04x", unsigned(kMakerVid)); // only the low 16 bits count
    struct Case {
        const char *vid, *pid;
        bool reader;
    };
    const Case cases[] = {
        {vid, "2000", true},  {vid, "2003", true},      {vid, "2004", false}, {vid, "1fff", false},
        {vid_high, "2001", true}, {"04b4", "2000", false}, {vid, "", false},  {"", "2000", false},
        {vid, "20x0", false}, {nullptr, "2000", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.vid ? c.vid : "(null)") + ":" + c.pid);
        EXPECT_EQ(is_maker_reader_text(c.vid, c.pid), c.reader);
    }
    EXPECT_TRUE(is_maker_reader(kMakerVid, 0x2002));
    EXPECT_FALSE(is_maker_reader(kControllerVid, kControllerPid));
    EXPECT_TRUE(is_controller_default(0x04B4, 0x8613));
}

} // namespace
} // namespace hbx::reader
