// Firmware files are checked whole: well-formed records pass with their addresses, everything else
// is refused before a byte could be sent.
#include <gtest/gtest.h>

#include "hex_file.h"

namespace hbx::reader {
namespace {

using Status = HexFile::Status;

TEST(HexFile, RecordTypesAsTheControllerNeedsThem)
{
    const auto file = parse_hex(":020000040000FA\r\n"     // extended linear address 0: passes
                                ":020000020000FC\n"       // extended segment address 0: passes
                                ":0400000300000000F9\n"   // start segment address: skipped
                                ":0400000500000000F7\n"   // start linear address: skipped
                                ":10000000000102030405060708090A0B0C0D0E0F78\n"
                                ":00123400BA\n"           // data without bytes: nothing to write
                                ":03FFFD00010203FB\n"     // ends exactly at 64 KiB
                                ":00000001FF\n"
                                "garbage after the end is never read\n");
    ASSERT_EQ(file.status, Status::ok) << file.why;
    ASSERT_EQ(file.records.size(), 2u);
    EXPECT_EQ(file.records[0].address, 0x0000);
    EXPECT_EQ(file.records[0].data.size(), 16u);
    EXPECT_EQ(file.records[0].data[15], 0x0F);
    EXPECT_EQ(file.records[1].address, 0xFFFD);
    EXPECT_EQ(file.records[1].data, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(HexFile, MalformedFilesAreRefusedWhole)
{
    struct Case {
        const char *name;
        std::string text;
        Status status;
    };
    const std::string good = ":10000000000102030405060708090A0B0C0D0E0F78\n";
    const std::vector<Case> cases = {
        {"bad checksum", good + ":0100100055AA\n:00000001FF\n", Status::bad_record},
        {"short record", good + ":0300100001029\n:00000001FF\n", Status::bad_record},
        {"count larger than the data", good + ":04001000010203E6\n:00000001FF\n", Status::bad_record},
        {"odd digit count", good + ":0100100055A\n:00000001FF\n", Status::bad_record},
        {"non-hex digit", good + ":01001000G59A\n:00000001FF\n", Status::bad_record},
        {"no colon", good + "0100100055 9A\n:00000001FF\n", Status::bad_record},
        {"unknown type", good + ":0000000600FA\n:00000001FF\n", Status::bad_record},
        {"extended linear address above 64 KiB", ":020000040001F9\n" + good + ":00000001FF\n", Status::bad_record},
        {"extended segment address above 64 KiB", ":020000021000EC\n" + good + ":00000001FF\n", Status::bad_record},
        {"data past 64 KiB", ":04FFFE0001020304F5\n:00000001FF\n", Status::bad_record},
        {"no end record", good, Status::bad_record},
        {"empty file", "", Status::bad_record},
        {"line of 255 characters", ":" + std::string(254, '0') + "\n:00000001FF\n", Status::line_too_long},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = parse_hex(c.text);
        EXPECT_EQ(file.status, c.status) << file.why;
        EXPECT_TRUE(file.records.empty());
    }
}

} // namespace
} // namespace hbx::reader
