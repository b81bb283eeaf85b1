// Scanning on the simulated reader, read against its request log: preview or not, the final image
// of the region of interest windowed by the reader or cut out in software, a scan without its final
// image, an unplugged reader, a slow frame handler, and what reaches the decode manager.
#include "engine_fixture.h"

#include <chrono>
#include <condition_variable>
#include <numeric>
#include <utility>

using namespace hbx::app;
using namespace hbx::app::test;

namespace {

// A scene whose every pixel tells where it is: reflectance rising along x and, slower, along y.
std::vector<uint16_t> gradientScene(int w, int h)
{
    std::vector<uint16_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[size_t(y) * w + x] = uint16_t(4000 + x * 40 + y * 10);
    return px;
}

uint64_t checksum(std::span<const uint16_t> px)
{
    uint64_t sum = 1469598103934665603ull;
    for (uint16_t v : px)
        sum = (sum ^ v) * 1099511628211ull;
    return sum;
}

// The requests after the loop's last frame.
std::vector<Control> afterLastFrameOfLoop(const std::vector<Control>& log, int loopFrames)
{
    int seen = 0;
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].request == kGetScan && ++seen == loopFrames)
            return {log.begin() + ptrdiff_t(i) + 1, log.end()};
    return {};
}

} // namespace

class EngineScan : public EngineTest {
protected:
    // Keeps what the decode manager gets, through a wrapped get_image.
    DecMgrApi watched()
    {
        DecMgrApi api;
        api.get_image = [this, real = api.get_image](void* h, uint32_t* count) {
            uint16_t* px = real(h, count);
            handedOver_ = {px, count != nullptr ? *count : 0};
            return px;
        };
        return api;
    }
    std::vector<uint16_t> handedOver() const
    {
        return handedOver_.first ? std::vector<uint16_t>(handedOver_.first, handedOver_.first + handedOver_.second)
                                 : std::vector<uint16_t>();
    }
    std::pair<uint16_t*, uint32_t> handedOver_{nullptr, 0};
};

// Without preview every frame is full resolution: without a region the last frame is the scan and
// nothing more is asked of the reader.
TEST_F(EngineScan, WithoutPreviewOrRegionTheLastFrameIsTheScan)
{
    makeEngine(watched());
    const int id = activeReader();
    const hbxr_sim_fault noPreview{HBXR_SIM_FAULT_STALL, kResolution, 0, 0, 0};
    hbxr_sim_inject(id, &noPreview);
    std::vector<uint64_t> sums;
    events_.onImage = [&](const ScanBuffer& b) { sums.push_back(checksum(b.Pixels())); };
    scanFrames(3);

    const auto log = controls(id);
    EXPECT_EQ(count(log, kGetScan), events_.frames);
    // The window was set to the whole sensor once the preview was refused.
    ASSERT_NE(lastOut(log, kImageDimensions), nullptr);
    EXPECT_EQ(pairOf(*lastOut(log, kImageDimensions)), std::pair(1280, 960));
    EXPECT_TRUE(engine_->HaveScan());
    EXPECT_FALSE(engine_->ScanFailed());
    EXPECT_EQ(engine_->DecMgrReaderInfo().width, 1280);
    EXPECT_EQ(checksum(engine_->CurrentScan().Pixels()), sums.back());
    EXPECT_EQ(handedOver(), std::vector<uint16_t>(engine_->CurrentScan().Pixels().begin(),
                                                  engine_->CurrentScan().Pixels().end()));
}

// Preview without a region: stopping leaves the preview and takes one frame of the reader's window.
TEST_F(EngineScan, PreviewThenOneFullFrame)
{
    makeEngine(watched());
    const int id = activeReader();
    std::vector<std::pair<int, int>> sizes;
    events_.onImage = [&](const ScanBuffer& b) { sizes.emplace_back(b.Width, b.Height); };
    scanFrames(3);

    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(sizes.front(), std::pair(320, 240));
    EXPECT_EQ(sizes.back(), std::pair(1280, 960));
    const auto after = afterLastFrameOfLoop(controls(id), int(sizes.size()) - 1);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(count(after, kGetScan), 1);
    ASSERT_NE(lastOut(after, kResolution), nullptr);
    EXPECT_EQ(lastOut(after, kResolution)->value, 1); // full resolution
    EXPECT_EQ(countOut(after, kImageDimensions) + countOut(after, kImageOffset), 0); // the window stays
    EXPECT_TRUE(engine_->HaveScan());
    EXPECT_EQ(engine_->DecMgrReaderInfo().width, 1280);
    EXPECT_EQ(engine_->DecMgrReaderInfo().height, 960);
    EXPECT_EQ(handedOver().size(), 1280u * 960u);
}

// A region of 100 x 50 preview pixels at 4:1 is a window of 400 x 200 at four times its origin; when
// the reader refuses the window, the same region is cut out of a full frame.
TEST_F(EngineScan, RegionWindowedByTheReaderOrCutInSoftware)
{
    makeEngine(watched());
    const int id = activeReader();
    const auto scene = gradientScene(1280, 960);
    ASSERT_EQ(hbxr_sim_set_scene_image(id, scene.data(), 1280, 960), 0);
    const Rect region{10, 20, 110, 70};

    scanFrames(2, region);
    const auto windowed = controls(id);
    ASSERT_NE(lastOut(windowed, kImageOffset), nullptr);
    EXPECT_EQ(pairOf(*lastOut(windowed, kImageOffset)), std::pair(40, 80));
    EXPECT_EQ(pairOf(*lastOut(windowed, kImageDimensions)), std::pair(400, 200));
    const hbxr_info hw = engine_->DecMgrReaderInfo();
    EXPECT_EQ(hw.offset_x, 40);
    EXPECT_EQ(hw.offset_y, 80);
    EXPECT_EQ(hw.width, 400);
    EXPECT_EQ(hw.height, 200);
    const auto byReader = handedOver();
    ASSERT_EQ(byReader.size(), 400u * 200u);

    // The reader now refuses windows (both requests stall once the scan runs): a full frame, and the
    // region cut out of it.
    hbxr_sim_clear_requests(id);
    bool armed = false;
    events_.onImage = [&](const ScanBuffer&) {
        if (!std::exchange(armed, true)) {
            const hbxr_sim_fault noOffset{HBXR_SIM_FAULT_STALL, kImageOffset, 0, 1, 0};
            const hbxr_sim_fault noSize{HBXR_SIM_FAULT_STALL, kImageDimensions, 0, 1, 0};
            hbxr_sim_inject(id, &noOffset);
            hbxr_sim_inject(id, &noSize);
        }
    };
    scanFrames(2, region);
    const auto cut = controls(id);
    ASSERT_NE(lastOut(cut, kResolution), nullptr);
    EXPECT_EQ(lastOut(cut, kResolution)->value, 1);
    EXPECT_FALSE(engine_->ScanFailed());
    EXPECT_TRUE(engine_->HaveScan());
    const hbxr_info sw = engine_->DecMgrReaderInfo();
    EXPECT_EQ(sw.offset_x, 40);
    EXPECT_EQ(sw.offset_y, 80);
    EXPECT_EQ(sw.width, 400);
    EXPECT_EQ(sw.height, 200);
    const auto bySoftware = handedOver();
    ASSERT_EQ(bySoftware.size(), byReader.size());
    // The same pixels of the scene, whichever cut them.
    EXPECT_EQ(bySoftware, byReader);
    EXPECT_GT(bySoftware[1], bySoftware[0]);
}

// After a whole-frame scan (the view then holds its 1280 x 960 image), a region is scanned from the
// whole sensor, not from the window the reader was left at. One drawn on that image before the first
// live frame came reaches past the 320 x 240 preview: its part on the preview is windowed, and one
// wholly off it scans the whole sensor. Never a window off the sensor, never a lost scan.
TEST_F(EngineScan, RegionAfterAWholeFrameScanIsClippedToThePreview)
{
    makeEngine(watched());
    activeReader();
    scanFrames(2);
    ASSERT_FALSE(engine_->ScanFailed());
    ASSERT_EQ(engine_->DecMgrReaderInfo().width, 1280);
    const struct {
        Rect region;
        int x, y, width, height; // the scan's window on the sensor
    } cases[] = {
        {{10, 20, 110, 70}, 40, 80, 400, 200},
        {{200, 100, 700, 500}, 800, 400, 480, 560},
        {{600, 500, 700, 600}, 0, 0, 1280, 960},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.region.Left);
        scanFrames(2, c.region);
        EXPECT_FALSE(engine_->ScanFailed());
        EXPECT_TRUE(engine_->HaveScan());
        const hbxr_info info = engine_->DecMgrReaderInfo();
        EXPECT_EQ(info.offset_x, c.x);
        EXPECT_EQ(info.offset_y, c.y);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(handedOver().size(), size_t(c.width) * c.height);
    }
}

// An engine freed during a scan takes no final image.
TEST_F(EngineScan, NoFinalImageWhenTheEngineGoes)
{
    makeEngine();
    const int id = activeReader();
    engine_->StartScanning();
    ASSERT_TRUE(waitFor([&] { return events_.frames >= 2; }));
    engine_.reset();
    const auto log = controls(id);
    EXPECT_EQ(count(log, kGetScan), events_.frames);
    const Control* resolution = lastOut(log, kResolution);
    ASSERT_NE(resolution, nullptr);
    EXPECT_EQ(resolution->value, 0); // never left the preview for a final frame
}

// A reader pulled out mid-scan ends the scan as failed; with preview nothing reaches the decode
// manager, and scanning can start again once the reader is back.
TEST_F(EngineScan, UnplugEndsTheScanAsFailed)
{
    makeEngine();
    const int id = activeReader();
    events_.onImage = [&](const ScanBuffer&) {
        if (events_.frames == 1)
            hbxr_sim_unplug(id);
    };
    const int done = events_.scanDone;
    engine_->StartScanning();
    ASSERT_TRUE(waitFor([&] { return events_.scanDone > done; }));
    EXPECT_FALSE(engine_->Scanning());
    EXPECT_TRUE(engine_->ScanFailed());
    EXPECT_FALSE(engine_->HaveScan());
    EXPECT_EQ(events_.frames, 2);
}

// The handler holds the frame as long as it likes: nothing writes into any buffer meanwhile, and the
// frame handed over before stays as it was until the handler returns.
TEST_F(EngineScan, SlowImageHandlerNeverSeesItsBufferOverwritten)
{
    makeEngine();
    const int id = activeReader();
    hbxr_sim_set_noise(id, 500, 7); // every frame differs
    std::mutex m;
    std::condition_variable cv;
    int entered = 0, released = 0; // handler calls begun and let go
    const ScanBuffer* previous = nullptr;
    uint64_t previousSum = 0;
    std::atomic<int> overwritten{0};
    events_.onImage = [&](const ScanBuffer& b) {
        const uint64_t sum = checksum(b.Pixels());
        if (previous != nullptr && previous != &b && checksum(previous->Pixels()) != previousSum)
            ++overwritten;
        {
            std::unique_lock lock(m);
            const int call = ++entered;
            cv.notify_all();
            // Slow: until the main thread has let the clock run.
            cv.wait(lock, [&] { return released >= call; });
        }
        if (checksum(b.Pixels()) != sum)
            ++overwritten;
        previous = &b;
        previousSum = sum;
    };
    engine_->StartScanning();
    for (int frame = 0; frame < 4; ++frame) {
        {
            std::unique_lock lock(m);
            ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return entered > frame; }));
        }
        hbxr_sim_advance_clock(500); // a reader streaming into a buffer would fill it now
        std::lock_guard lock(m);
        if (frame == 2)
            engine_->StopScanning(false); // before the handler returns: the next call is the final image
        released = frame + 1;
        cv.notify_all();
    }
    ASSERT_TRUE(waitFor([&] { return !engine_->Scanning(); }));
    EXPECT_EQ(entered, 4);
    EXPECT_EQ(overwritten, 0);
}

// The decode manager takes the scan only when its image has the reader record's size; anything else
// is a failed scan, and nothing is copied.
TEST_F(EngineScan, ImageOfAnotherSizeIsAFailedScan)
{
    DecMgrApi api;
    api.get_image = [real = api.get_image](void* h, uint32_t* count) {
        uint16_t* px = real(h, count);
        *count -= 1;
        return px;
    };
    makeEngine(api);
    activeReader();
    scanFrames(2);
    EXPECT_TRUE(engine_->ScanFailed());
    EXPECT_FALSE(engine_->HaveScan());
}

// A factory record whose base aperture is beyond any aperture (999999 µm): the decode manager
// refuses the reader record, so the scan failed and nothing is handed over, rather than a scan graded
// at the aperture INT_MIN that would not save.
TEST_F(EngineScan, ReaderRecordTheDecodeManagerRefusesIsAFailedScan)
{
    makeEngine(watched());
    const uint32_t serial = 0x0BEEF;
    const int id = hbxr_sim_attach(HBXR_SIM_FACTORY, serial);
    ASSERT_GT(id, 0);
    const uint32_t nm = 999'999'000; // the factory record's base aperture, before the reader is read
    const uint8_t be[4] = {uint8_t(nm >> 24), uint8_t(nm >> 16), uint8_t(nm >> 8), uint8_t(nm)};
    ASSERT_EQ(hbxr_sim_write_eeprom(id, 0x440C, be, 4), 0);
    engine_->Activate(serial);
    scanFrames(2);
    EXPECT_TRUE(engine_->ScanFailed());
    EXPECT_FALSE(engine_->HaveScan());
    EXPECT_TRUE(handedOver().empty());
}

TEST(ScanBuffers, ImageToScanBufferRefusesSidesBeyond16Bits)
{
    std::vector<uint16_t> px(100, 7);
    ScanBuffer buffer;
    EXPECT_FALSE(ImageToScanBuffer(buffer, img{px.data(), 70000, 1}));
    EXPECT_FALSE(ImageToScanBuffer(buffer, img{px.data(), 1, -1}));
    EXPECT_FALSE(ImageToScanBuffer(buffer, img{nullptr, 2, 2}));
    EXPECT_EQ(buffer.Length(), 0u);
    ASSERT_TRUE(ImageToScanBuffer(buffer, img{px.data(), 10, 10}));
    EXPECT_EQ(buffer.Width, 10);
    EXPECT_EQ(buffer.Height, 10);
    EXPECT_EQ(std::vector<uint16_t>(buffer.Pixels().begin(), buffer.Pixels().end()), px);

    // A copy a handler keeps is not resized under it.
    const ScanBuffer kept = buffer;
    buffer.Resize(20, 20);
    EXPECT_EQ(kept.Length(), 100u);
    EXPECT_EQ(kept.Pixels()[0], 7);
    const img view = ScanBufferToImage(buffer);
    EXPECT_EQ(view.data, buffer.Pixels().data());
    EXPECT_EQ(view.width, 20);
}

TEST(ScanBuffers, Geometry)
{
    const Rect r{10, 20, 110, 70};
    const IQuad q = RectToIQuad(r);
    EXPECT_EQ(q.p[0].x, 10);
    EXPECT_EQ(q.p[1].x, 110);
    EXPECT_EQ(q.p[2].y, 70);
    EXPECT_EQ(q.p[3].x, 10);
    const irect i = RectToIRect(r);
    EXPECT_EQ(i.x1, 110);
    EXPECT_EQ(i.y1, 70);
    EXPECT_DOUBLE_EQ(IPointDistance({0, 0}, {3, 4}), 5.0);
    EXPECT_TRUE(Rect{}.Empty());
    EXPECT_TRUE((Rect{5, 5, 5, 9}.Empty()));
    EXPECT_FALSE(r.Empty());
}
