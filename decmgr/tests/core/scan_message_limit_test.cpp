// A stored message longer than any symbol holds (QR Code version 40: 7089 digits) came from no
// symbol and would freeze the program that shows it: the scan file is refused with the load error
// and the scan in memory stays. The longest a symbol holds loads as it was stored.
#include "decode_manager.h"
#include "stored_scan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace hbx::decmgr;
using namespace decmgr_core_test;

TEST(ScanMessageLimit, LongerThanAnySymbolHoldsIsRefused)
{
    const fs::path dir = fs::temp_directory_path() / ("hbx_message_limit-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    DecodeManager m(IniStore(ini_new()), fs::path(HBX_STAGE_DIR) / "plugins");
    ASSERT_EQ(m.load(kStoredScan.string(), true), 1);
    const std::string stored = m.codes().at(0).message;

    const std::string longest(kMaxMessageBytes, '7');
    std::ofstream(dir / "longest.png", std::ios::binary) << stored_scan_with_message(longest);
    ASSERT_EQ(m.load((dir / "longest.png").string(), true), 1);
    EXPECT_TRUE(m.codes().at(0).message == longest);

    ASSERT_EQ(m.load(kStoredScan.string(), true), 1);
    for (const size_t length : {kMaxMessageBytes + 1, size_t{100} << 10}) {
        SCOPED_TRACE(length);
        const fs::path file = dir / ("long-" + std::to_string(length) + ".png");
        std::ofstream(file, std::ios::binary) << stored_scan_with_message(std::string(length, '7'));
        EXPECT_EQ(m.load(file.string(), true), HBX_DEC_MGR_ELOAD);
        ASSERT_EQ(m.codes().size(), 1u);
        EXPECT_TRUE(m.codes()[0].message == stored) << "the scan in memory changed";
    }
    fs::remove_all(dir);
}

} // namespace
