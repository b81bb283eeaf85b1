// Firmware download and the EEPROM identity write, as the simulated reader receives them.
#include <array>
#include <cstring>
#include <fstream>

#include "sim_fixture.h"

namespace {

// The bytes are copied by iterator and not as a C string, so zeros inside the image are kept.
std::vector<uint8_t> file_bytes(const char *path)
{
    const std::string text = read_text(path);
    return {text.begin(), text.end()};
}

class Firmware : public SimTest {
protected:
    // A reader without firmware, active.
    int blank_reader()
    {
        const int id = hbxr_sim_attach(HBXR_SIM_BLANK, 0);
        EXPECT_EQ(hbxr_activate(HBXR_SERIAL_NO_FIRMWARE), 0);
        hbxr_sim_clear_requests(id);
        return id;
    }
    // The process id in the name keeps test processes running side by side from sharing files.
    // Within one process the name must differ per file, as a second write replaces the first.
    std::string write_file(const std::string &name, const std::string &text)
    {
        const std::string path = ::testing::TempDir() + "hbxr_" + std::to_string(::getpid()) + "_" + name;
        // The stream is a temporary and closes at the end of this statement, so the whole text is
        // on disk before the loader opens the path. Binary mode keeps the line ends as written.
        std::ofstream(path, std::ios::binary) << text;
        files_.push_back(path);
        return path;
    }
    void TearDown() override
    {
        for (auto &f : files_)
            std::remove(f.c_str());
        SimTest::TearDown();
    }
    std::vector<std::string> files_;
};

bool cpu_held(int id)
{
    hbxr_sim_state s{};
    hbxr_sim_get_state(id, &s);
    return s.cpu_held != 0;
}

// The image objcopy turned into HEX arrives as: CPU held, one write per data record at its address
// with its bytes, CPU released; the reader then starts it and enumerates as a maker reader without
// a serial.
TEST_F(Firmware, ObjcopyImageDownloadsRecordByRecord)
{
    const int id = blank_reader();
    ASSERT_EQ(hbxr_load_firmware(HBX_FIRMWARE_HEX), 0);
    const std::vector<uint8_t> image = file_bytes(HBX_FIRMWARE_BIN);
    const auto sent = sim_controls(id);
    // One write to hold the CPU, one to release it, and one per started block of 16 bytes: an
    // image of 40 bytes gives (40 + 15) / 16 = 3 records and 5 writes. This relies on the HEX file
    // using 16-byte records.
    ASSERT_EQ(sent.size(), 2 + (image.size() + 15) / 16);
    EXPECT_EQ(sent.front().rec.value, 0xE600);
    EXPECT_EQ(sent.front().data, std::vector<uint8_t>{1});
    EXPECT_EQ(sent.back().rec.value, 0xE600);
    EXPECT_EQ(sent.back().data, std::vector<uint8_t>{0});
    size_t at = 0;
    for (size_t i = 1; i + 1 < sent.size(); ++i) {
        const auto &w = sent[i];
        EXPECT_EQ(w.rec.type, 0x40);
        EXPECT_EQ(w.rec.request, 0xA0);
        EXPECT_EQ(w.rec.value, at);
        // The last record may be shorter, so its end is limited to the size of the image. Each
        // address must equal the bytes seen so far, which also rules out gaps and reordering.
        EXPECT_EQ(w.data, std::vector<uint8_t>(image.begin() + long(at), image.begin() + long(std::min(at + 16, image.size()))));
        at += w.data.size();
    }
    EXPECT_EQ(at, image.size());
    std::vector<uint8_t> ram(image.size());
    hbxr_sim_read_ram(id, 0, ram.data(), uint32_t(ram.size()));
    EXPECT_EQ(ram, image);
    hbxr_sim_state s{};
    hbxr_sim_get_state(id, &s);
    EXPECT_EQ(s.vid, HBX_READER_VID);
    EXPECT_EQ(s.pid, 0x2000);
    EXPECT_EQ(s.serial, HBXR_SERIAL_NO_FIRMWARE);
    EXPECT_EQ(s.cpu_held, 0);
}

TEST_F(Firmware, EndRecordEndsTheFileAndSixteenBytesGoToAddressZero)
{
    const int id = blank_reader();
    // Checksum by example: the length 0x10 plus the data 0 to 15 (0x78) makes 0x88, and 0x78
    // brings the sum to 0x100, zero in the low byte. The end record sends nothing, so three
    // requests remain: hold, data, release.
    const std::string path = write_file("sixteen.hex", ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n");
    ASSERT_EQ(hbxr_load_firmware(path.c_str()), 0);
    const auto sent = sim_controls(id);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].rec.value, 0x0000);
    EXPECT_EQ(sent[1].data.size(), 16u);
    EXPECT_EQ(sent[1].data[15], 0x0F);
}

// A corrupt or missing file changes nothing: the CPU is never held and nothing is sent.
TEST_F(Firmware, CorruptFilesAreRefusedBeforeAnythingIsSent)
{
    // Placed ahead of the faulty record in most of the files: a loader that sent records while
    // still parsing would already have held the CPU and written these 16 bytes when it met the
    // fault.
    const std::string good = ":10000000000102030405060708090A0B0C0D0E0F78\n";
    struct Case {
        const char *name;
        std::string path;
        int result;
    };
    // The first record of ext.hex has a correct checksum (02 + 04 + 01 + F9 = 0x100) and is
    // refused for its content: an upper address of 1 moves the data to 0x10000. In short.hex the
    // record claims three data bytes and brings two.
    const std::vector<Case> cases = {
        {"bad checksum", write_file("checksum.hex", good + ":0100100055AA\n:00000001FF\n"), HBXR_EFAILED},
        {"short record", write_file("short.hex", good + ":030010000102\n:00000001FF\n"), HBXR_EFAILED},
        {"odd digits", write_file("odd.hex", good + ":0100100055A\n:00000001FF\n"), HBXR_EFAILED},
        {"non-hex digit", write_file("nonhex.hex", good + ":01001000X59A\n:00000001FF\n"), HBXR_EFAILED},
        {"unknown type", write_file("type.hex", good + ":0000000600FA\n:00000001FF\n"), HBXR_EFAILED},
        {"extended address above 64 KiB", write_file("ext.hex", ":020000040001F9\n" + good + ":00000001FF\n"), HBXR_EFAILED},
        {"long line", write_file("long.hex", good + ":" + std::string(300, '0') + "\n:00000001FF\n"), HBXR_EFAILED},
        {"missing file", ::testing::TempDir() + "hbxr_no_such_firmware.hex", HBXR_EFILE},
        {"folder", ::testing::TempDir(), HBXR_EFILE},
    };
    // One reader serves all cases without clearing its requests, so anything sent by an earlier
    // case would still show in the later ones.
    const int id = blank_reader();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hbxr_load_firmware(c.path.c_str()), c.result);
        EXPECT_TRUE(sim_controls(id).empty());
        EXPECT_FALSE(cpu_held(id));
    }
}

// The download logs only before hbxr_init (a service tool that keeps the log on), so its lines are
// checked in a fresh process.
TEST(FirmwareLog, RefusalsAreLogged)
{
    // In this style the child runs the test program anew instead of continuing a fork, so nothing
    // that earlier tests did to the library in this process reaches it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string dir = ::testing::TempDir() + "hbxr_" + std::to_string(::getpid());
    const auto child = [&] {
        const std::string log = dir + ".log", hex = dir + "_long.hex";
        // With the colon this line has 256 characters before its line end, closer to the limit
        // than the 301 in the test above.
        std::ofstream(hex) << ":" << std::string(255, '0') << "\n";
        hbxr_sim_reset();
        hbxr_sim_attach(HBXR_SIM_BLANK, 0);
        hbxr_set_log_file(log.c_str());
        hbxr_activate(HBXR_SERIAL_NO_FIRMWARE);
        const int long_line = hbxr_load_firmware(hex.c_str());
        const int missing = hbxr_load_firmware((dir + "_missing.hex").c_str());
        // The log is detached before it is read back and removed.
        hbxr_set_log_file(nullptr);
        const std::string text = read_text(log);
        std::remove(log.c_str());
        std::remove(hex.c_str());
        // Failed expectations inside the child would not reach the parent test, so the findings
        // are folded into one flag that becomes the exit code; the details go to stderr.
        const bool ok = long_line == HBXR_EFAILED && missing == HBXR_EFILE &&
                        text.find("Load firmware\n\tFirmware file line too long!\n") != std::string::npos &&
                        text.find("Load firmware\n\tFailed to open firmware file: No such file or directory\n") !=
                            std::string::npos;
        if (!ok)
            std::fprintf(stderr, "%d %d\n%s", long_line, missing, text.c_str());
        std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Firmware, StalledWriteLeavesTheCpuHeldAndASecondDownloadCompletes)
{
    const int id = blank_reader();
    // The fourth request is the one that stalls, and it is recorded too, hence the count of 4
    // below. No release follows the error, so the CPU does not start on half an image. The fault
    // acts once, which lets the second download run through.
    const hbxr_sim_fault stall{HBXR_SIM_FAULT_STALL, 0xA0, 3, 1, 0}; // hold, two data writes pass
    hbxr_sim_inject(id, &stall);
    EXPECT_EQ(hbxr_load_firmware(HBX_FIRMWARE_HEX), HBXR_EUSB);
    EXPECT_TRUE(cpu_held(id));
    EXPECT_EQ(sim_controls(id).size(), 4u);
    EXPECT_EQ(hbxr_load_firmware(HBX_FIRMWARE_HEX), 0);
    EXPECT_FALSE(cpu_held(id));
}

TEST_F(Firmware, WriteEepromSendsSerialDigitsOptionalPidAndStores)
{
    const int id = active_reader(0x01a2f);
    // A product id of 0 means "leave it as it is": 0xBB is left out and only the serial (0xB6) and
    // the store command (0xB5) are sent.
    ASSERT_EQ(hbxr_write_eeprom(0x12345, 0), 0);
    auto sent = sim_controls(id);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].rec.request, 0xB6);
    // The serial travels as five ASCII digits without a terminating zero.
    EXPECT_EQ(std::string(sent[0].data.begin(), sent[0].data.end()), "12345");
    EXPECT_EQ(sent[1].rec.request, 0xB5);
    EXPECT_TRUE(sent[1].data.empty());
    EXPECT_EQ(hbxr_write_eeprom(0, 0), HBXR_EINVAL);

    hbxr_sim_clear_requests(id);
    ASSERT_EQ(hbxr_write_eeprom(0xabcde, 0x2002), 0);
    sent = sim_controls(id);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].rec.request, 0xBB);
    // The product id goes high byte first and between the serial and the store command.
    EXPECT_EQ(sent[1].data, (std::vector<uint8_t>{0x20, 0x02}));
    // Stored, it shows from the next enumeration on.
    std::array<uint32_t, 4> list{};
    // Listing again is not the enumeration meant here: hbxr_enum still returns the old serial
    // until hbxr_reset makes the device come up anew with the stored identity.
    EXPECT_EQ(hbxr_enum(list.data(), 4), 1);
    EXPECT_EQ(list[0], 0x01a2fu);
    ASSERT_EQ(hbxr_reset(), 0);
    EXPECT_EQ(hbxr_enum(list.data(), 4), 1);
    EXPECT_EQ(list[0], 0xabcdeu);
    hbxr_sim_state s{};
    hbxr_sim_get_state(id, &s);
    EXPECT_EQ(s.pid, 0x2002);
}

// A blank reader becomes a reader: firmware, identity in EEPROM, a port reset, the factory record.
TEST_F(Firmware, BlankReaderGetsFirmwareSerialAndFactoryRecord)
{
    const int id = blank_reader();
    ASSERT_EQ(hbxr_load_firmware(HBX_FIRMWARE_HEX), 0);
    // The device has enumerated anew since the download, so it is activated again. Its serial is
    // still the one for no firmware, because no identity has been stored yet.
    ASSERT_EQ(hbxr_activate(HBXR_SERIAL_NO_FIRMWARE), 0);
    ASSERT_EQ(hbxr_write_eeprom(0x00042, 0), 0);
    // The reset must come between the EEPROM write and the next activation, as 0x00042 is not
    // found before it.
    ASSERT_EQ(hbxr_reset(), 0);
    ASSERT_EQ(hbxr_activate(0x00042), 0);
    hbxr_info info{};
    info.pixel_size = 15.0;
    info.base_aperture = 80.0;
    info.wavelength = 660;
    ASSERT_EQ(hbxr_set_info(&info), 0);
    // Sizes and wavelength come back as stored, but the time that hbxr_set_info wrote is reported
    // as 0 by the missing field calibration rule.
    hbxr_info got{};
    ASSERT_EQ(hbxr_get_info(&got), 0);
    EXPECT_EQ(got.serial, 0x00042u);
    EXPECT_EQ(got.pixel_size, 15.0);
    EXPECT_EQ(got.wavelength, 660);
    // No field calibration yet: the factory time stays zero until there is one.
    EXPECT_EQ(got.factory_time, 0);
    (void)id;
}

} // namespace
