// Finding readers: which devices list with which serial, how capacity and failures end a listing,
// and which serial activates what.
#include <array>
#include <cstring>

#include "sim_fixture.h"

namespace {

// Two header bytes plus two per character: "01a2f" gives bLength 12, type 3, then each ASCII
// character as a little-endian 16-bit unit with high byte 0. bLength is a single byte, so a text
// may have at most 126 characters (254) before the value wraps.
std::vector<uint8_t> serial_descriptor(const char *text)
{
    std::vector<uint8_t> d = {uint8_t(2 + 2 * std::strlen(text)), 3};
    for (const char *c = text; *c; ++c) {
        d.push_back(uint8_t(*c));
        d.push_back(0);
    }
    return d;
}

using Serials = std::vector<uint32_t>;

// The list is cut to the number of readers reported. An error code is negative and yields an empty
// list, just like a bus without readers, so a test that must tell the two apart passes result.
// capacity must not be negative, as it is converted to size_t for the allocation.
Serials enumerate(int capacity = 10, int *result = nullptr)
{
    std::vector<uint32_t> list(size_t(capacity), 0);
    const int n = hbxr_enum(list.data(), capacity);
    if (result != nullptr)
        *result = n;
    list.resize(size_t(std::max(n, 0)));
    return list;
}

class Discovery : public SimTest {};

// The serial comes from the serial-number string: the smaller of bLength and the bytes returned,
// type 3, one to five hexadecimal digits; anything else is no reader of ours.
TEST_F(Discovery, SerialStringsGiveSerialsOrSkipTheDevice)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> descriptor;
        Serials listed;
    };
    std::vector<uint8_t> long_claim = serial_descriptor("01a2f");
    long_claim[0] = 200; // claims more than it returns
    std::vector<uint8_t> short_claim = serial_descriptor("01a2f");
    // 6 is the two header bytes plus two characters of two bytes, so only "01" counts and the
    // serial becomes 0x01.
    short_claim[0] = 6; // two characters only
    std::vector<uint8_t> wrong_type = serial_descriptor("01a2f");
    wrong_type[1] = 2;
    std::vector<uint8_t> wide_char = serial_descriptor("01a2f");
    wide_char[3] = 0x01; // U+0130: low byte '0', but not a digit
    // Serial 0 is never listed, even when spelled with five valid digits, which fits hbxr_activate
    // refusing 0 as an argument.
    const std::vector<Case> cases = {
        {"01a2f", serial_descriptor("01a2f"), {0x01A2F}},
        {"upper case", serial_descriptor("01A2F"), {0x01A2F}},
        {"one digit", serial_descriptor("7"), {0x7}},
        {"all zero", serial_descriptor("00000"), {}},
        {"not hex", serial_descriptor("1g2f0"), {}},
        {"six digits", serial_descriptor("123456"), {}},
        {"empty", serial_descriptor(""), {}},
        {"bLength beyond the reply", long_claim, {0x01A2F}},
        {"bLength within the reply", short_claim, {0x01}},
        {"not a string descriptor", wrong_type, {}},
        {"high byte set", wide_char, {}},
        {"two bytes only", {2, 3}, {}},
        {"one byte", {4}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a bus that holds just its own device, or readers of earlier cases would
        // join the listing.
        hbxr_sim_reset();
        // 0x12345 is in no expected list, so a match proves that the serial was taken from the
        // descriptor set next.
        const int id = hbxr_sim_attach(HBXR_SIM_READER, 0x12345);
        ASSERT_EQ(hbxr_sim_set_serial_descriptor(id, c.descriptor.data(), uint32_t(c.descriptor.size())), 0);
        int r = 0;
        EXPECT_EQ(enumerate(10, &r), c.listed);
        // Checked apart from the list because enumerate() turns an error into an empty list;
        // without this a failed call would pass for a skipped device.
        EXPECT_EQ(r, int(c.listed.size()));
    }
}

// Five devices are attached and three are listed, in the order of attachment. Devices without a
// usable identity share the serial 0xFFFFF and are not merged, so a listing may hold duplicates.
TEST_F(Discovery, IdentitiesDecideWhatIsAReader)
{
    const int blank = hbxr_sim_attach(HBXR_SIM_BLANK, 0);
    const int no_string = hbxr_sim_attach(HBXR_SIM_READER, 0x22222);
    // The final 0 leaves the device without a serial string, where the other calls pass 1. The
    // vendor and product still match, so it is listed as a reader without firmware and not
    // dropped.
    hbxr_sim_set_identity(no_string, HBX_READER_VID, 0x2003, 3, 0);
    const int foreign = hbxr_sim_attach(HBXR_SIM_READER, 0x33333);
    hbxr_sim_set_identity(foreign, 0x1234, 0x2000, 3, 1);
    // The vendor is right here and only the product is refused: 0x2003 above still counts as a
    // reader, 0x2004 no longer does.
    const int bad_pid = hbxr_sim_attach(HBXR_SIM_READER, 0x44444);
    hbxr_sim_set_identity(bad_pid, HBX_READER_VID, 0x2004, 3, 1);
    const int reader = hbxr_sim_attach(HBXR_SIM_READER, 0x55555);
    (void)blank;
    (void)reader;
    start_log();
    EXPECT_EQ(enumerate(), (Serials{0xFFFFF, 0xFFFFF, 0x55555}));
    const std::string log = log_text();
    EXPECT_NE(log.find("\tGot reader without firmware\n"), std::string::npos);
    EXPECT_NE(log.find("\tNo serial number, treating as reader without firmware\n"), std::string::npos);
    EXPECT_NE(log.find("\tVID/PID mismatch: 0x1234/0x2000\n"), std::string::npos);
    EXPECT_NE(log.find("\tGot reader 0x55555\n"), std::string::npos);
    EXPECT_NE(log.find("\tReader count: 3\n"), std::string::npos);
}

TEST_F(Discovery, BlankReaderActivatesWithTheNoFirmwareSerialAndTheFirstOneWins)
{
    const int first = hbxr_sim_attach(HBXR_SIM_BLANK, 0);
    const int second = hbxr_sim_attach(HBXR_SIM_BLANK, 0);
    EXPECT_EQ(enumerate(), (Serials{0xFFFFF, 0xFFFFF}));
    EXPECT_EQ(hbxr_activate(HBXR_SERIAL_NO_FIRMWARE), 0);
    // Both devices answer to the same serial, so only the count of open handles shows which one
    // the activation took.
    hbxr_sim_state a{}, b{};
    hbxr_sim_get_state(first, &a);
    hbxr_sim_get_state(second, &b);
    EXPECT_EQ(a.open_handles, 1);
    EXPECT_EQ(b.open_handles, 0);
    // Activation selects the isochronous alternate setting by default.
    EXPECT_EQ(a.alt_setting, 1);
}

TEST_F(Discovery, CapacityEndsTheListingBeforeFurtherDevicesAreOpened)
{
    hbxr_sim_attach(HBXR_SIM_READER, 0x00001);
    hbxr_sim_attach(HBXR_SIM_READER, 0x00002);
    const int third = hbxr_sim_attach(HBXR_SIM_READER, 0x00003);
    EXPECT_EQ(enumerate(2), (Serials{1, 2}));
    // The list alone would look the same if the third reader had been queried and then dropped;
    // the request count proves that it was left alone.
    EXPECT_EQ(hbxr_sim_request_count(third), 0);
    // Listing closes what it opened.
    hbxr_sim_state s{};
    hbxr_sim_get_state(1, &s);
    EXPECT_EQ(s.open_handles, 0);
}

TEST_F(Discovery, DeviceThatCannotBeOpenedEndsTheWholeCall)
{
    hbxr_sim_attach(HBXR_SIM_READER, 0x00001);
    const int broken = hbxr_sim_attach(HBXR_SIM_READER, 0x00002);
    const int after = hbxr_sim_attach(HBXR_SIM_READER, 0x00003);
    // The fault is tied to no request (-1), and its count of 0 keeps it in force, so the
    // activation at the end of the test meets it too.
    const hbxr_sim_fault open_fails{HBXR_SIM_FAULT_OPEN, -1, 0, 0, 0};
    hbxr_sim_inject(broken, &open_fails);
    start_log();
    std::array<uint32_t, 10> list{};
    // Called directly because enumerate() empties its list on an error, which would lose the entry
    // written before the failure.
    EXPECT_EQ(hbxr_enum(list.data(), 10), HBXR_EUSB);
    EXPECT_EQ(list[0], 1u); // listed before the failure
    EXPECT_EQ(hbxr_sim_request_count(after), 0);
    EXPECT_NE(log_text().find("\tOpen failed: "), std::string::npos);
    // The wanted reader is healthy but sits behind the broken one, and the search stops there with
    // the same error as the listing.
    EXPECT_EQ(hbxr_activate(0x00003), HBXR_EUSB);
}

TEST_F(Discovery, UnreadableDeviceDescriptorSkipsTheDevice)
{
    const int mute = hbxr_sim_attach(HBXR_SIM_READER, 0x00001);
    hbxr_sim_attach(HBXR_SIM_READER, 0x00002);
    // Request 6 is the USB GET_DESCRIPTOR. The stall hits its first use only, the read of the
    // device descriptor. Unlike a failed open, this costs just the one device and the listing goes
    // on.
    const hbxr_sim_fault stall{HBXR_SIM_FAULT_STALL, 6, 0, 1, 0};
    hbxr_sim_inject(mute, &stall);
    start_log();
    EXPECT_EQ(enumerate(), (Serials{2}));
    EXPECT_NE(log_text().find("\tFailed to get device decriptor: -1\n"), std::string::npos);
}

TEST_F(Discovery, BadArgumentsAndAbsentSerials)
{
    hbxr_sim_attach(HBXR_SIM_READER, 0x01a2f);
    // Prefilled with 7 so that a write by a refused call would show.
    std::array<uint32_t, 2> list = {7, 7};
    EXPECT_EQ(hbxr_enum(nullptr, 10), HBXR_EINVAL);
    EXPECT_EQ(hbxr_enum(list.data(), 0), HBXR_EINVAL);
    EXPECT_EQ(list[0], 7u);
    EXPECT_EQ(hbxr_activate(0), HBXR_EINVAL);
    start_log();
    // One digit off the attached serial: a valid but absent serial gives HBXR_EFAILED, while 0 is
    // refused as an argument with HBXR_EINVAL.
    EXPECT_EQ(hbxr_activate(0x01a2e), HBXR_EFAILED);
    EXPECT_NE(log_text().find("\tReader 0x01a2e not activated\n"), std::string::npos);
    EXPECT_EQ(hbxr_activate(0x01a2f), 0);
}

// A reader that cannot be opened for lack of rights is left out of the listing and reported as a
// reader without a driver.
TEST_F(Discovery, ReaderWithoutDriverIsSkippedAndReported)
{
    EXPECT_EQ(hbxr_has_driver_problem(), 0);
    const int locked = hbxr_sim_attach(HBXR_SIM_READER, 0x00001);
    hbxr_sim_attach(HBXR_SIM_READER, 0x00002);
    const hbxr_sim_fault no_driver{HBXR_SIM_FAULT_NO_DRIVER, -1, 0, 0, 0};
    // Missing rights are a different fault from HBXR_SIM_FAULT_OPEN: the listing passes over this
    // reader and still returns the one behind it.
    hbxr_sim_inject(locked, &no_driver);
    EXPECT_EQ(enumerate(), (Serials{2}));
    start_log();
    EXPECT_EQ(hbxr_has_driver_problem(), 1);
    char line[80];
    // The line is compared only up to "Error: ", which leaves the error text that follows out of
    // the test.
    std::snprintf(line, sizeof line, "\tFailed to get driver - VID: %.4x, PID: 2000, Error: ", HBX_READER_VID);
    EXPECT_NE(log_text().find(line), std::string::npos);
}

} // namespace
