// The factory record and the calibration load of the information refresh: what is read in which
// order, what the presets and the reader INI give, and what the refresh sets on the reader.
#include <array>
#include <cmath>
#include <fstream>

#include "sim_fixture.h"

namespace {

constexpr int64_t kPresetFactoryTime = 1705276800; // 2024-01-15 00:00:00 UTC

// The setup packet without its index and data. The defaulted comparison lets whole sequences be
// checked with one EXPECT_EQ; a test that needs the index, as for the camera register, goes to
// sim_controls() itself.
struct Read {
    uint8_t type, request;
    uint16_t value, length;
    bool operator==(const Read &) const = default;
};

std::vector<Read> reads(int id)
{
    std::vector<Read> out;
    for (auto &r : sim_controls(id))
        out.push_back({r.rec.type, r.rec.request, r.rec.value, r.rec.length});
    return out;
}

class EepromRecords : public SimIniTest {
protected:
    // The requests of the activation are dropped, so what reads() returns later begins with the
    // first refresh. The default serial matches the [01a2f] section used in the INI tests. A
    // failed activation is noted with EXPECT and the id is still returned, as the fatal ASSERT
    // macros work only in functions returning void.
    int factory_reader(int preset = HBXR_SIM_FACTORY, uint32_t serial = 0x01a2f)
    {
        const int id = hbxr_sim_attach(preset, serial);
        EXPECT_EQ(hbxr_activate(serial), 0);
        hbxr_sim_clear_requests(id);
        return id;
    }
};

TEST_F(EepromRecords, FirstRefreshReadsInOrderLaterCallsCopy)
{
    const int id = factory_reader();
    const hbxr_info i = info();
    // The addresses follow from the sizes: 0x4400 + 18 = 0x4412 for the header, and 4 more give
    // 0x4416 for the segments, a grid of 8 x 6 with four bytes each, 192 in all.
    // UserCalibrationFromTheIni skips exactly these seven requests, so a change to this sequence
    // must be carried over to its loop.
    const std::vector<Read> expected = {
        {0x40, 0xBE, 1, 0},          // full resolution
        {0xC0, 0xB8, 0, 4},          // dimensions
        {0xC0, 0xBF, 0, 4},          // offset
        {0x80, 0x06, 0x0100, 18},    // device descriptor: firmware version
        {0xC0, 0xBA, 0x4400, 18},    // factory record
        {0xC0, 0xBA, 0x4412, 4},     // field-calibration header
        {0xC0, 0xBA, 0x4416, 8 * 6 * 4},
    };
    EXPECT_EQ(reads(id), expected);
    EXPECT_EQ(i.factory_time, kPresetFactoryTime);
    EXPECT_DOUBLE_EQ(i.pixel_size, 15.0);
    EXPECT_DOUBLE_EQ(i.base_aperture, 80.0);
    EXPECT_EQ(i.wavelength, 660);
    EXPECT_EQ(i.firmware_version, 0x0003);
    EXPECT_EQ(i.user_time, 0);
    // A second call is answered from the copy kept by the library, so the number of requests must
    // not grow.
    info();
    EXPECT_EQ(reads(id).size(), expected.size());
}

TEST_F(EepromRecords, FailedFactoryReadStaysStaleAndIsTriedAgain)
{
    const int id = factory_reader();
    // The count of 1 stalls only the first 0xBA request, which is the read of the factory record.
    // The next call therefore succeeds, provided that the failure has not marked the information
    // as current.
    const hbxr_sim_fault stall{HBXR_SIM_FAULT_STALL, 0xBA, 0, 1, 0};
    hbxr_sim_inject(id, &stall);
    hbxr_info i{};
    EXPECT_EQ(hbxr_get_info(&i), HBXR_EUSB);
    EXPECT_EQ(info().factory_time, kPresetFactoryTime);
}

// A factory time in the record is not enough: without a field calibration it is reported as 0,
// unless allow_missing_field_calib=1 keeps it. The log line tells apart the cases that all end in
// 0.
TEST_F(EepromRecords, PresetsAndTheMissingFieldCalibrationRule)
{
    struct Case {
        const char *name;
        int preset;
        const char *ini;
        int64_t factory_time;
        const char *log_line;
    };
    const Case cases[] = {
        {"factory record and field calibration", HBXR_SIM_FACTORY, "", kPresetFactoryTime,
         "\t\tFactory calibration time (UTC): 2024-01-15 00:00:00\n"},
        {"no field calibration", HBXR_SIM_FACTORY_NO_FIELD, "", 0,
         "\t\tNo field calibration found, zeroing factory calibration time\n"},
        {"no field calibration, allowed", HBXR_SIM_FACTORY_NO_FIELD, "[general]\nallow_missing_field_calib=1\n",
         kPresetFactoryTime, "\t\tNo field calibration found, allowed by ini setting\n"},
        {"factory time 0", HBXR_SIM_FACTORY_TIME0, "", 0, "\t\tNo factory calibration found!\n"},
        {"no records at all", HBXR_SIM_READER, "", 0, "\t\tCalibration segment dimensions: 0 x 0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        next_case();
        // INI and log are set up before the reader is activated, so both are in place whenever the
        // library first reads a setting or writes a line.
        use_ini(c.ini);
        start_log();
        factory_reader(c.preset);
        const hbxr_info i = info();
        EXPECT_EQ(i.factory_time, c.factory_time);
        EXPECT_NE(log_text().find(c.log_line), std::string::npos) << log_text();
    }
}

// The user calibration of the INI: kept when valid and not older than the factory calibration; its
// exposure and clock divisor go to the reader.
TEST_F(EepromRecords, UserCalibrationFromTheIni)
{
    struct Case {
        const char *name;
        std::string section;
        int64_t user_time;
        const char *log_line;
        std::vector<uint8_t> sent; // requests after the segments
    };
    // Of the values tried, calmin passes at 3662 and fails at 0 and 16384, and calmax passes at
    // 61487 and fails at 65535. An empty section ends in the same range message, not in one of its
    // own. A time of 1700000000 lies before the preset factory time 1705276800 and is dropped
    // although its range is valid. The exposure goes out as 0xB7, and a clock divisor adds 0xBD
    // after it.
    const std::vector<Case> cases = {
        {"none stored", "", 0, "\t\tCalmin/Calmax falls outside of allowed range, zeroing calibration!\n", {}},
        {"valid", "time=1709000000\nexposure=300\ncalmin=3662\ncalmax=61487\n", 1709000000,
         "\t\tUser calibration time (UTC): 2024-02-27 02:13:20\n", {0xB7}},
        {"with clock divisor", "time=1709000000\nexposure=300\ncalmin=3662\ncalmax=61487\nclock_divisor=3\n",
         1709000000, "\t\tClock divisor: 3\n", {0xB7, 0xBD}},
        {"before the factory calibration", "time=1700000000\ncalmin=3662\ncalmax=61487\n", 0,
         "\t\tLocal calibration predates factory calibration, zeroing!\n", {}},
        {"calmin 0", "time=1709000000\ncalmin=0\ncalmax=61487\n", 0, "zeroing calibration!\n", {}},
        {"calmax 0xFFFF", "time=1709000000\ncalmin=3662\ncalmax=65535\n", 0, "zeroing calibration!\n", {}},
        {"calmin 0x4000", "time=1709000000\ncalmin=16384\ncalmax=61487\n", 0, "zeroing calibration!\n", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        next_case();
        const std::string ini = "[01a2f]\n" + c.section;
        use_ini(ini);
        start_log();
        const int id = factory_reader();
        EXPECT_EQ(info().user_time, c.user_time);
        EXPECT_NE(log_text().find(c.log_line), std::string::npos) << log_text();
        std::vector<uint8_t> after;
        const auto all = reads(id);
        // The first seven requests are the reads listed in FirstRefreshReadsInOrderLaterCallsCopy;
        // what follows them was sent because of the INI.
        for (size_t k = 7; k < all.size(); ++k)
            after.push_back(all[k].request);
        EXPECT_EQ(after, c.sent);
        // Loading never writes the INI.
        EXPECT_EQ(read_text(ini_path_), ini);
    }
}

TEST_F(EepromRecords, ClockDivisorFallsBackToTheCameraRegisterOnFirmwareOneAndTwo)
{
    for (uint16_t firmware : {1, 2, 3}) {
        SCOPED_TRACE(firmware);
        next_case();
        use_ini("[01a2f]\ntime=1709000000\nexposure=300\ncalmin=3662\ncalmax=61487\nclock_divisor=5\n");
        // Attached by hand and not through factory_reader(), because the firmware version and the
        // fault must be set before the activation.
        const int id = hbxr_sim_attach(HBXR_SIM_FACTORY, 0x01a2f);
        hbxr_sim_set_identity(id, HBX_READER_VID, 0x2000, firmware, 1);
        // A count of 0 makes every 0xBD stall, so the divisor can arrive by the fallback only.
        const hbxr_sim_fault stall{HBXR_SIM_FAULT_STALL, 0xBD, 0, 0, 0};
        hbxr_sim_inject(id, &stall);
        ASSERT_EQ(hbxr_activate(0x01a2f), 0);
        hbxr_sim_clear_requests(id);
        hbxr_info i{};
        const int r = hbxr_get_info(&i);
        const auto sent = sim_controls(id);
        const auto &last = sent.back();
        // Version 3 has no fallback: the stalled 0xBD, which is recorded like any other request,
        // stays the last one and its error is returned. Versions 1 and 2 go on to write the
        // divisor 5 to register 0x11 with 0xB9, and the call succeeds.
        if (firmware == 3) {
            EXPECT_EQ(r, HBXR_EUSB);
            EXPECT_EQ(last.rec.request, 0xBD);
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(last.rec.request, 0xB9);
            EXPECT_EQ(last.rec.index, 0x11);
            EXPECT_EQ(last.rec.value, 5);
        }
    }
}

TEST_F(EepromRecords, HeaderOfTooManySegmentsIsRefusedBeforeReadingThem)
{
    const int id = factory_reader();
    // At four bytes each, 16512 segments would take 66048 bytes, more than the 16-bit length field
    // of one control request can state.
    const std::array<uint8_t, 4> header = {0x00, 0x81, 0x00, 0x80}; // 129 x 128 = 16512 segments
    hbxr_sim_write_eeprom(id, 0x4412, header.data(), 4);
    hbxr_info i{};
    EXPECT_EQ(hbxr_get_info(&i), HBXR_EUSB);
    // The header read being last shows that the size was judged before any segment was requested.
    EXPECT_EQ(reads(id).back(), (Read{0xC0, 0xBA, 0x4412, 4}));
}

// The factory record write: the current time and the sizes in whole nanometres, big-endian.
TEST_F(EepromRecords, SetInfoStoresTheFactoryRecordAndRefreshes)
{
    const int id = factory_reader();
    hbxr_info rec{};
    rec.pixel_size = 5.5;
    // Sizes are given in micrometres: 127.0005 becomes 127000.5 nm and is stored as 127001, or
    // 0x01F019.
    rec.base_aperture = 127.0005; // rounds half away from zero
    rec.wavelength = 625;
    ASSERT_EQ(hbxr_set_info(&rec), 0);
    // The call also writes the time it stored back into the caller's record, in seconds, while the
    // simulated clock counts milliseconds.
    EXPECT_EQ(rec.factory_time, kSimStartMs / 1000);
    std::array<uint8_t, 18> stored{};
    hbxr_sim_read_eeprom(id, 0x4400, stored.data(), 18);
    const int64_t t = kSimStartMs / 1000;
    // Eight bytes of time, four each for pixel size and aperture, two for the wavelength: 18 in
    // all. The upper half of the time is 0 because the seconds still fit into 32 bits.
    const std::array<uint8_t, 18> expected = {
        0, 0, 0, 0, uint8_t(t >> 24), uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t),
        0, 0, 0x15, 0x7C,       // 5500 nm
        0, 0x01, 0xF0, 0x19,    // 127001 nm
        0x02, 0x71};            // 625 nm
    EXPECT_EQ(stored, expected);
    const auto sent = reads(id);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], (Read{0x40, 0xBA, 0x4400, 18}));
    EXPECT_EQ(sent[1], (Read{0x40, 0xBE, 1, 0})); // the refresh follows at once
    const hbxr_info i = info();
    EXPECT_EQ(i.factory_time, t);
    EXPECT_DOUBLE_EQ(i.pixel_size, 5.5);
    EXPECT_EQ(reads(id).size(), sent.size()); // nothing stale left
}

TEST_F(EepromRecords, SetInfoRefusesSizesTheRecordCannotHold)
{
    const int id = factory_reader();
    // A size must fit an unsigned 32-bit count of nanometres, at most 4294967295; 5e9 micrometres
    // would be 5e12. NaN needs a case of its own because every ordered comparison with it is
    // false, so a check written as "below 0 or above the maximum" would let it through.
    for (double bad : {-1.0, std::nan(""), 5e9}) {
        hbxr_info rec{};
        rec.pixel_size = bad;
        rec.base_aperture = 80;
        EXPECT_EQ(hbxr_set_info(&rec), HBXR_EINVAL);
    }
    // The refusal comes before any request, so the stored record stays as it was.
    EXPECT_TRUE(reads(id).empty());
}

} // namespace
