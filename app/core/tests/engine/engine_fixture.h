// Shared by the engine's tests: a fresh simulated reader on a virtual clock, an engine over the
// program folder's decode manager and plug-ins, the reader's request log, and waiting for worker
// threads while the main thread serves its events.
#pragma once

#include "hbx/app/engine_errors.h"
#include "hbx/app/hbx_verifier.h"

#include <hbx/reader.h>
#include <hbx/reader_sim.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hbx::app::test {

// Serves the main thread's events until done() holds; false after timeoutMs.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick; // wakes the loop now and then to look at done()
    tick.start(2);
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The message of the exception body raises, or "<none>".
template <typename Body>
std::string raised(Body&& body)
{
    try {
        body();
    } catch (const HBXException& e) {
        return e.what();
    }
    return "<none>";
}

// Control requests of one reader in order: request, wValue, direction and OUT data.
struct Control {
    uint8_t request = 0;
    uint16_t value = 0;
    bool out = false;
    std::vector<uint8_t> data;
};

inline std::vector<Control> controls(int id)
{
    std::vector<Control> out;
    const int n = hbxr_sim_request_count(id);
    for (int i = 0; i < n; ++i) {
        hbxr_sim_request r{};
        uint8_t data[64] = {};
        const int got = hbxr_sim_get_request(id, i, &r, data, sizeof data);
        if (r.kind == HBXR_SIM_CONTROL)
            out.push_back({r.request, r.value, (r.type & 0x80) == 0,
                           std::vector<uint8_t>(data, data + std::max(got, 0))});
    }
    return out;
}

enum Request : uint8_t {
    kGetScan = 0xB1,
    kImageDimensions = 0xB8,
    kTrigger = 0xBC,
    kResolution = 0xBE,
    kImageOffset = 0xBF,
};

inline int count(const std::vector<Control>& log, uint8_t request)
{
    return int(std::count_if(log.begin(), log.end(), [&](const Control& c) { return c.request == request; }));
}

inline int countOut(const std::vector<Control>& log, uint8_t request)
{
    return int(std::count_if(log.begin(), log.end(), [&](const Control& c) { return c.out && c.request == request; }));
}

// The last request of this kind sent to the reader (OUT), or null.
inline const Control* lastOut(const std::vector<Control>& log, uint8_t request)
{
    for (auto it = log.rbegin(); it != log.rend(); ++it)
        if (it->out && it->request == request)
            return &*it;
    return nullptr;
}

// The two big-endian 16-bit values of a window request.
inline std::pair<int, int> pairOf(const Control& c)
{
    return c.data.size() < 4 ? std::pair{-1, -1} : std::pair{c.data[0] << 8 | c.data[1], c.data[2] << 8 | c.data[3]};
}

// What the engine's events delivered; written by any thread.
struct Events {
    std::mutex mutex;
    std::atomic<int> frames{0}, triggers{0}, scanDone{0}, readerChanges{0}, calibrations{0};
    std::atomic<int> calibrationResult{1};
    std::vector<QThread*> triggerThreads;
    QThread* imageThread = nullptr;
    std::function<void(const ScanBuffer&)> onImage; // runs on the scan thread, per frame

    void image(const ScanBuffer& b, bool)
    {
        {
            std::lock_guard lock(mutex);
            imageThread = QThread::currentThread();
        }
        if (onImage)
            onImage(b);
        ++frames;
    }
    void trigger(void*)
    {
        std::lock_guard lock(mutex);
        triggerThreads.push_back(QThread::currentThread());
        ++triggers;
    }
    void scanEnded(void*) { ++scanDone; }
    void readerChanged(void*) { ++readerChanges; }
    void calibrated(int32_t r)
    {
        calibrationResult = r;
        ++calibrations;
    }
};

inline constexpr int64_t kSimStartMs = 1709294400000; // 2024-03-01 12:00:00 UTC

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        hbxr_sim_set_pm_qos_path(path("pm_qos").c_str());
        writeFile("pm_qos", "");
        hbxr_deactivate();
        hbxr_sim_reset();
        hbxr_sim_virtual_clock(kSimStartMs);
    }
    void TearDown() override
    {
        engine_.reset();
        hbxr_sim_reset();
        hbxr_sim_set_pm_qos_path(nullptr);
    }

    std::string path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)).toStdString(); }
    void writeFile(const char* name, const std::string& text) const
    {
        FILE* f = std::fopen(path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }

    static HbxVerifier::Options options(DecMgrApi api = {})
    {
        return HbxVerifier::Options{std::move(api), QStringLiteral(HBX_STAGE_DIR)};
    }

    HbxVerifier& makeEngine(DecMgrApi api = {}, const QString& readerIni = {})
    {
        engine_ = std::make_unique<HbxVerifier>(readerIni, QString(), QString(), options(std::move(api)));
        wire(*engine_);
        return *engine_;
    }

    void wire(HbxVerifier& e)
    {
        e.SetOnImage(ImageEvent::bind<&Events::image>(&events_));
        e.SetOnScanDone(NotifyEvent::bind<&Events::scanEnded>(&events_));
        e.SetOnReaderChange(NotifyEvent::bind<&Events::readerChanged>(&events_));
        e.SetOnCalibrationDone(CalibrationDoneEvent::bind<&Events::calibrated>(&events_));
    }

    // A reader with the factory's records, noise-free, attached and active in the engine; its request
    // log starts empty.
    int activeReader(uint32_t serial = 0x0ABCD, int preset = HBXR_SIM_FACTORY)
    {
        const int id = hbxr_sim_attach(preset, serial);
        EXPECT_GT(id, 0);
        engine_->Activate(serial);
        hbxr_sim_clear_requests(id);
        return id;
    }

    // Scans until the handler has seen frames frames, then stops and waits for the end.
    void scanFrames(int frames, const Rect& roi = {})
    {
        const int before = events_.scanDone;
        const int start = events_.frames;
        engine_->StartScanning();
        ASSERT_TRUE(waitFor([&] { return events_.frames >= start + frames || events_.scanDone > before; }));
        engine_->SetScanROI(roi);
        engine_->StopScanning(true);
        EXPECT_EQ(events_.scanDone, before + 1);
    }

    QTemporaryDir dir_;
    Events events_;
    std::unique_ptr<HbxVerifier> engine_;
};

} // namespace hbx::app::test
