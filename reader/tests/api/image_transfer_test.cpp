// Image transfer: frames arrive bit-exact over the isochronous ring and the bulk chunks, for the whole
// frame, a window and preview; a changed scanning thread waits for the ring to drain; failed, short
// and cut-off reads are retried or reported; and no transfer outlives the buffer it writes into.
#include <fstream>

#include "sim_fixture.h"

namespace {

constexpr uint32_t kSerial = 0x01a2f;
constexpr int kW = 1280, kH = 960;

enum class Via { iso, bulk };
const char *name(Via v) { return v == Via::iso ? "isochronous" : "bulk"; }

// A raw frame whose every pixel tells where it came from.
std::vector<uint16_t> pattern(int w, int h, unsigned salt)
{
    std::vector<uint16_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[size_t(y) * w + x] = uint16_t(x * 37 + y * 1009 + (x * y) % 97 + salt);
    return p;
}

class ImageTransfer : public SimIniTest {
protected:
    // A reader without field calibration (frames pass raw) showing the lit pattern, activated with
    // its information read.
    int raw_reader(Via via, const std::string &general = "")
    {
        use_ini("[general]\n" + general + (via == Via::bulk ? "isochronous=0\n" : ""));
        const int id = hbxr_sim_attach(HBXR_SIM_READER, kSerial);
        EXPECT_EQ(hbxr_sim_set_raw_frames(id, lit_.data(), dark_.data(), uint32_t(lit_.size())), 0);
        EXPECT_EQ(hbxr_activate(kSerial), 0);
        info();
        hbxr_lights_on();
        hbxr_sim_clear_requests(id);
        return id;
    }

    // One scan of the current window into a buffer with a guard behind it, which must stay intact.
    std::vector<uint16_t> scan(int expected = 0)
    {
        const hbxr_info i = info();
        const size_t n = size_t(i.width) * i.height;
        std::vector<uint16_t> buf(n + kGuard, kGuardValue);
        EXPECT_EQ(hbxr_getscan(buf.data(), uint32_t(n * 2)), expected);
        for (size_t k = n; k < buf.size(); ++k)
            EXPECT_EQ(buf[k], kGuardValue) << "written past the buffer at " << k - n;
        buf.resize(n);
        return buf;
    }

    // What the window shows of the lit pattern: pixel (x, y) is sensor pixel step x (offset + x).
    std::vector<uint16_t> expected_window(int step = 1) const
    {
        hbxr_info i{};
        hbxr_get_info(&i);
        std::vector<uint16_t> out;
        for (int y = 0; y < i.height; ++y)
            for (int x = 0; x < i.width; ++x)
                out.push_back(lit_[size_t(step * (i.offset_y + y)) * kW + size_t(step * (i.offset_x + x))]);
        return out;
    }

    static constexpr size_t kGuard = 64;
    static constexpr uint16_t kGuardValue = 0xBEEF;
    std::vector<uint16_t> lit_ = pattern(kW, kH, 0), dark_ = pattern(kW, kH, 5);
};

TEST_F(ImageTransfer, FramesArriveBitExactInEveryWindow)
{
    struct Window {
        const char *name;
        int preview;
        uint16_t x, y, w, h;
    };
    const Window windows[] = {
        {"full frame", 0, 0, 0, kW, kH},
        {"window", 0, 400, 200, 400, 200},
        {"window on the right and bottom edges", 0, 880, 760, 400, 200},
        {"preview", 1, 0, 0, 0, 0},
    };
    for (Via via : {Via::iso, Via::bulk}) {
        for (const Window &w : windows) {
            SCOPED_TRACE(std::string(name(via)) + ", " + w.name);
            next_case();
            raw_reader(via);
            if (w.preview != 0) {
                ASSERT_EQ(hbxr_preview_mode(1), 0);
                EXPECT_EQ(info().width, kW / 4);
                EXPECT_EQ(info().height, kH / 4);
            } else if (w.w != kW) {
                ASSERT_EQ(hbxr_set_img_offset(w.x, w.y), 0);
                ASSERT_EQ(hbxr_set_img_dim(w.w, w.h), 0);
            }
            const auto want = expected_window(w.preview != 0 ? 4 : 1);
            // The second scan finds the ring (or the reader) as the first one left it.
            EXPECT_TRUE(scan() == want);
            EXPECT_TRUE(scan() == want);
        }
    }
}

// Three 800-packet requests go out on the isochronous endpoint and stay in flight between scans;
// a full frame fills exactly one of them.
TEST_F(ImageTransfer, IsochronousRingKeepsThreeRequestsInFlight)
{
    const int id = raw_reader(Via::iso);
    scan();
    std::vector<hbxr_sim_request> data;
    for (auto &r : sim_requests(id))
        if (r.rec.kind == HBXR_SIM_DATA)
            data.push_back(r.rec);
    ASSERT_EQ(data.size(), 4u); // three issued, the first harvested and issued again
    for (const auto &d : data) {
        EXPECT_EQ(d.index, 0x82);
        EXPECT_EQ(d.value, 800);
        EXPECT_EQ(d.outcome, 800 * 3072);
    }
    EXPECT_EQ(state(id).data_in_flight, 3u);
    // Closing the reader finishes them.
    hbxr_deactivate();
    EXPECT_EQ(state(id).data_in_flight, 0u);
}

TEST_F(ImageTransfer, BulkFrameComesInChunksOfAQuarterMebibyte)
{
    const int id = raw_reader(Via::bulk);
    scan();
    std::vector<int32_t> chunks;
    for (auto &r : sim_requests(id))
        if (r.rec.kind == HBXR_SIM_DATA && r.rec.index == 0x86)
            chunks.push_back(r.rec.outcome);
    ASSERT_EQ(chunks.size(), 10u); // 2,457,600 bytes: nine whole chunks and the rest
    EXPECT_EQ(chunks.front(), 0x40000);
    EXPECT_EQ(chunks.back(), kW * kH * 2 - 9 * 0x40000);
    EXPECT_EQ(state(id).data_in_flight, 0u);
}

// The window is checked against the full frame, and the buffer against the window, before anything
// is asked of the reader.
TEST_F(ImageTransfer, BadWindowsAndBuffersAreRefusedBeforeTheScanRequest)
{
    hbxr_deactivate();
    EXPECT_EQ(hbxr_set_img_dim(100, 100), HBXR_EUSB); // no reader: the transfer fails
    EXPECT_EQ(hbxr_set_img_offset(1, 1), HBXR_EUSB);

    const int id = raw_reader(Via::iso);
    std::vector<uint16_t> buf(size_t(kW) * kH, 0);
    ASSERT_EQ(hbxr_set_img_offset(880, 0), 0);
    ASSERT_EQ(hbxr_set_img_dim(400, kH), 0);
    scan(); // offset + width = full width is accepted
    ASSERT_EQ(hbxr_set_img_dim(401, kH), 0);
    hbxr_sim_clear_requests(id);
    EXPECT_EQ(hbxr_getscan(buf.data(), 401 * kH * 2), HBXR_EINVAL);

    ASSERT_EQ(hbxr_set_img_offset(0, 0), 0);
    ASSERT_EQ(hbxr_set_img_dim(100, 50), 0);
    for (uint32_t bytes : {0u, 100u * 50u * 2u - 2u, 100u * 50u * 2u + 2u, uint32_t(buf.size() * 2)})
        EXPECT_EQ(hbxr_getscan(buf.data(), bytes), HBXR_EINVAL) << bytes;
    ASSERT_EQ(hbxr_set_img_dim(0, 50), 0);
    EXPECT_EQ(hbxr_getscan(buf.data(), 0), HBXR_EINVAL);
    for (auto &r : sim_controls(id))
        EXPECT_NE(r.rec.request, 0xB1);
}

// Correction over a 2 x 2 grid on an 8 x 8 frame (calmax 40000, 48000, 44000, 52000 and dark
// offsets 100, 200, 300, 400, row-major). At (3, 3) the four segments weigh equally: Cmax 46000,
// Dark 250; at (7, 0) the weights extrapolate (-2, 6 across, 5, -1 down): Cmax 51000, Dark 200.
// Corrected = 65535 x (65535 x (p - Dark) / (Cmax - Dark) - c_lo) / (c_hi - c_lo), truncated.
class Correction : public ImageTransfer {
protected:
    int grid_reader(const std::string &user_section, uint16_t raw, std::vector<uint8_t> grid = kGrid)
    {
        use_ini("[01a2f]\n" + user_section);
        const int id = hbxr_sim_attach(HBXR_SIM_FACTORY, kSerial);
        hbxr_sim_set_sensor(id, 8, 8);
        hbxr_sim_write_eeprom(id, 0x4412, grid.data(), uint32_t(grid.size()));
        const std::vector<uint16_t> frame(64, raw);
        hbxr_sim_set_raw_frames(id, frame.data(), frame.data(), 64);
        EXPECT_EQ(hbxr_activate(kSerial), 0);
        info();
        return id;
    }
    static inline const std::vector<uint8_t> kGrid = {
        0, 2, 0, 2,                                           // 2 x 2
        0, 100, 0x9C, 0x40, 0, 200, 0xBB, 0x80,               // (100, 40000), (200, 48000)
        0x01, 0x2C, 0xAB, 0xE0, 0x01, 0x90, 0xCB, 0x20};      // (300, 44000), (400, 52000)
    static constexpr const char *kUser = "time=1709000000\nexposure=300\ncalmin=3662\ncalmax=61487\n";
};

TEST_F(Correction, GridAndUserLevelsAsTheWorkedValues)
{
    struct Case {
        const char *name;
        const char *user;
        uint16_t raw;
        uint16_t at_3_3, at_7_0;
    };
    const Case cases[] = {
        {"field calibration", "", 25123, 35629, 32152},
        {"field and user calibration", kUser, 25123, 36229, 32288},
        {"below 0", kUser, 1000, 0, 0},
        {"above 65535", kUser, 64000, 65535, 65535},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        next_case();
        grid_reader(c.user, c.raw);
        const auto px = scan();
        EXPECT_EQ(px[3 * 8 + 3], c.at_3_3);
        EXPECT_EQ(px[0 * 8 + 7], c.at_7_0);
    }
}

TEST_F(Correction, WithoutAGridRawValuesPassUserLevelsIncluded)
{
    use_ini(std::string("[01a2f]\n") + kUser);
    const int id = hbxr_sim_attach(HBXR_SIM_READER, kSerial);
    hbxr_sim_set_raw_frames(id, lit_.data(), dark_.data(), uint32_t(lit_.size()));
    ASSERT_EQ(hbxr_activate(kSerial), 0);
    EXPECT_GT(info().user_time, 0);
    hbxr_lights_on();
    EXPECT_TRUE(scan() == lit_);
}

// In preview each pixel is corrected by the entry of the full-frame pixel it shows: at 2:1 the entry
// (2x, 2y) shifted by twice the window offset, and never an entry past the table.
TEST_F(Correction, PreviewUsesTheEntryOfTheFullFramePixel)
{
    const int id = grid_reader(kUser, 25123);
    const auto full = scan();
    struct Case {
        uint16_t w, h, x, y;
    };
    for (const Case c : {Case{4, 4, 0, 0}, Case{3, 3, 1, 1}, Case{4, 4, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.x << ", " << c.y);
        hbxr_sim_set_preview(id, 2, c.w, c.h, c.x, c.y);
        ASSERT_EQ(hbxr_preview_mode(1), 0);
        const auto px = scan();
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                EXPECT_EQ(px[size_t(y * c.w + x)],
                          full[size_t(std::min(2 * (c.y + y), 7) * 8 + std::min(2 * (c.x + x), 7))])
                    << x << ", " << y;
    }
}

// A grid of one segment across uses that segment alone across; a segment whose calmax is not above
// its dark offset leaves its pixels unchanged instead of inverting them.
TEST_F(Correction, DegenerateGrids)
{
    const std::vector<uint8_t> one_across = {0, 1, 0, 2, 0, 0, 0x9C, 0x40, 0, 0, 0xBB, 0x80}; // 40000, 48000
    grid_reader("", 25123, one_across);
    auto px = scan();
    for (int y = 0; y < 8; ++y)
        for (int x = 1; x < 8; ++x)
            EXPECT_EQ(px[size_t(y * 8 + x)], px[size_t(y * 8)]) << x << ", " << y;
    EXPECT_NEAR(px[1 * 8], 65535.0 * 25123 / 40000, 1.0); // row 1: the centre of the upper segment
    EXPECT_NEAR(px[3 * 8], 65535.0 * 25123 / 44000, 1.0);
    EXPECT_NEAR(px[5 * 8], 65535.0 * 25123 / 48000, 1.0);

    next_case();
    const std::vector<uint8_t> dead = {0, 1, 0, 1, 0x01, 0xF4, 0x01, 0x90}; // dark 500, calmax 400
    grid_reader("", 25123, dead);
    px = scan();
    EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](uint16_t v) { return v == 25123; }));
}

// Isochronous scans from a new thread first let the previous thread's requests drain: 1100 ms after
// the last harvest. The same thread scans on at once; after 300 ms without a harvest the pipe is reset
// before reading.
TEST_F(ImageTransfer, ThreadSwitchWaitAndStalePipeReset)
{
    const int id = raw_reader(Via::iso);
    const auto first_b1 = [&] {
        for (auto &r : sim_requests(id))
            if (r.rec.kind == HBXR_SIM_CONTROL && r.rec.request == 0xB1)
                return int64_t(r.rec.clock_ms);
        return int64_t(-1);
    };
    const auto reset_before_data = [&] {
        bool reset = false;
        for (auto &r : sim_requests(id)) {
            if (r.rec.kind == HBXR_SIM_DATA)
                return reset;
            reset = reset || (r.rec.kind == HBXR_SIM_RESET_PIPE && r.rec.index == 0x82);
        }
        return reset;
    };
    scan();
    hbxr_sim_clear_requests(id);
    int64_t harvested = hbxr_sim_clock_ms();
    scan(); // same thread
    EXPECT_EQ(first_b1(), harvested);

    harvested = hbxr_sim_clock_ms();
    hbxr_sim_clear_requests(id);
    std::vector<uint16_t> other;
    std::thread([&] { other = scan(); }).join();
    EXPECT_EQ(first_b1(), harvested + 1100);
    EXPECT_TRUE(other == lit_);

    // The recorded thread has ended: this thread is another one, and waits too.
    harvested = hbxr_sim_clock_ms();
    hbxr_sim_clear_requests(id);
    scan();
    EXPECT_EQ(first_b1(), harvested + 1100);

    for (uint32_t idle : {300u, 301u}) {
        hbxr_sim_advance_clock(idle);
        hbxr_sim_clear_requests(id);
        scan();
        EXPECT_EQ(reset_before_data(), idle > 300) << idle;
    }
}

// Failed, short, cut-off and hung reads: retried while attempts are left, then -2 for a failure and
// -4 for a short bulk read; a failing scan request is not retried.
TEST_F(ImageTransfer, FailuresAndRetries)
{
    struct Case {
        const char *name;
        Via via;
        int retries;
        hbxr_sim_fault fault;
        int result;
        bool within_timeout; // returns before a 2000 ms read time-out could pass
        int scan_requests;
    };
    const Case cases[] = {
        {"bulk frame cut short, retried", Via::bulk, 1, {HBXR_SIM_FAULT_FRAME_SHORT, 0xB1, 0, 1, 1000}, 0, true, 2},
        {"bulk frame cut short, no retry", Via::bulk, 0, {HBXR_SIM_FAULT_FRAME_SHORT, 0xB1, 0, 1, 1000}, -4, true, 1},
        {"bulk frame cut at a chunk's end", Via::bulk, 0, {HBXR_SIM_FAULT_FRAME_SHORT, -1, 0, 1, 0x80000}, -4, true, 1},
        {"isochronous frame cut short, retried", Via::iso, 1, {HBXR_SIM_FAULT_FRAME_SHORT, 0xB1, 0, 1, 1000}, 0, false, 2},
        {"isochronous frame cut short, no retry", Via::iso, 0, {HBXR_SIM_FAULT_FRAME_SHORT, 0xB1, 0, 1, 1000}, -2, false, 1},
        {"bulk read fails", Via::bulk, 1, {HBXR_SIM_FAULT_DATA_ERROR, 0x86, 3, 0, 0}, -2, true, 2},
        {"bulk read fails once", Via::bulk, 1, {HBXR_SIM_FAULT_DATA_ERROR, 0x86, 3, 1, 0}, 0, true, 2},
        {"isochronous read fails", Via::iso, 1, {HBXR_SIM_FAULT_DATA_ERROR, 0x82, 0, 0, 0}, -2, false, 2},
        {"isochronous request hangs once", Via::iso, 1, {HBXR_SIM_FAULT_TIMEOUT, 0x82, 0, 1, 0}, 0, false, 2},
        {"bulk chunk hangs", Via::bulk, 0, {HBXR_SIM_FAULT_TIMEOUT, 0x86, 2, 1, 0}, -2, false, 1},
        {"scan request stalls", Via::iso, 1, {HBXR_SIM_FAULT_STALL, 0xB1, 0, 0, 0}, -2, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        next_case();
        const int id = raw_reader(c.via, "getscan_retry=" + std::to_string(c.retries) + "\n");
        hbxr_sim_inject(id, &c.fault);
        const int64_t before = hbxr_sim_clock_ms();
        const auto px = scan(c.result);
        const int64_t took = hbxr_sim_clock_ms() - before;
        if (c.result == 0) {
            EXPECT_TRUE(px == lit_);
        }
        // Every wait is bounded; some failures end before a read time-out could pass.
        EXPECT_LT(took, c.within_timeout ? 2000 : 2 * 2000 * (c.retries + 1));
        int scan_requests = 0;
        for (auto &r : sim_controls(id))
            scan_requests += r.rec.request == 0xB1 ? 1 : 0;
        EXPECT_EQ(scan_requests, c.scan_requests);
        if (c.via == Via::bulk)
            EXPECT_EQ(state(id).data_in_flight, 0u);
        else
            EXPECT_LE(state(id).data_in_flight, 3u);
    }
}

// A bulk read that ends short leaves no chunk behind: the next frame does not land in the buffer of
// the failed scan.
TEST_F(ImageTransfer, FailedBulkReadLeavesNothingWritingIntoItsBuffer)
{
    const int id = raw_reader(Via::bulk, "getscan_retry=0\n");
    const hbxr_sim_fault cut{HBXR_SIM_FAULT_FRAME_SHORT, 0xB1, 0, 1, 1000};
    hbxr_sim_inject(id, &cut);
    const size_t n = size_t(kW) * kH;
    std::vector<uint16_t> failed(n);
    ASSERT_EQ(hbxr_getscan(failed.data(), uint32_t(n * 2)), HBXR_EINCOMPLETE);
    std::fill(failed.begin(), failed.end(), uint16_t(0xAAAA));
    EXPECT_TRUE(scan() == lit_);
    EXPECT_TRUE(std::all_of(failed.begin(), failed.end(), [](uint16_t v) { return v == 0xAAAA; }));
}

// Unplugging mid-frame: -2 at once and the removal callback, nothing written past the buffer, and
// after plugging in and activating again the next frame is whole.
TEST_F(ImageTransfer, UnplugMidScan)
{
    HotplugRecorder &rec = hotplug_recorder();
    for (Via via : {Via::iso, Via::bulk}) {
        SCOPED_TRACE(name(via));
        next_case();
        rec.start_clean();
        const int id = raw_reader(via);
        EXPECT_EQ(rec.await(1), std::vector<int>{1});
        const hbxr_sim_fault pull{HBXR_SIM_FAULT_UNPLUG, 0xB1, 0, 1, kW * kH};
        hbxr_sim_inject(id, &pull);
        const int64_t before = hbxr_sim_clock_ms();
        scan(HBXR_EUSB);
        EXPECT_LT(hbxr_sim_clock_ms() - before, 2000);
        EXPECT_EQ(rec.await(2), (std::vector<int>{1, 0}));
        EXPECT_EQ(state(id).plugged, 0);
        EXPECT_EQ(state(id).data_in_flight, 0u);

        hbxr_sim_plug(id);
        ASSERT_EQ(hbxr_activate(kSerial), 0);
        info();
        hbxr_lights_on();
        EXPECT_TRUE(scan() == lit_);
    }
}

} // namespace
