// The engine's readers on the simulated reader: listing, activation and its refusals, error texts,
// the trigger poll and its handler, the decode-manager options, hot-plug events and the user
// calibration.
#include "engine_fixture.h"

#include <QFile>

#include <thread>

using namespace hbx::app;
using namespace hbx::app::test;

namespace {

// A number per thread, never reused in the process (thread objects and ids may be).
int threadSerial()
{
    static std::atomic<int> next{1};
    thread_local const int serial = next++;
    return serial;
}

struct TriggerLog {
    std::mutex mutex;
    std::vector<int> threads;
    std::atomic<int> first{0}, second{0};
    void onFirst(void*) { record(first); }
    void onSecond(void*) { record(second); }
    void record(std::atomic<int>& n)
    {
        std::lock_guard lock(mutex);
        threads.push_back(threadSerial());
        ++n;
    }
    int lastThread()
    {
        std::lock_guard lock(mutex);
        return threads.empty() ? 0 : threads.back();
    }
};

iquad rect(int x0, int y0, int x1, int y1)
{
    return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
}

} // namespace

TEST(EngineErrorTexts, CodesOfBothLibraries)
{
    struct Case {
        int code;
        const char* reader;
        const char* decMgr;
    };
    const Case cases[] = {
        {-1, "Invalid parameter", "Invalid parameter"},
        {-2, "USB error", "File error"},
        {-3, "Reader not active", "Scan save error"},
        {-4, "Incomplete data transfer", "Scan load error"},
        {-5, "File error", "Not implemented"},
        {-6, "Unknown error", "Image not valid"},
        {-7, "Unknown error", "Lua interpreter error"},
        {-10, "Unknown error", "File already exists"},
        {-11, "Unknown error", "Unknown error"},
        {-99, "Unknown error", "Unknown error"},
        {0, "Unknown error", "Unknown error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReaderErrorText(c.code), QString::fromUtf8(c.reader)) << c.code;
        EXPECT_EQ(DecMgrErrorText(c.code), QString::fromUtf8(c.decMgr)) << c.code;
    }
    EXPECT_EQ(raised([] { CheckReaderResult(-99, QStringLiteral("Op")); }), "Op: Unknown error");
    EXPECT_EQ(raised([] { CheckDecMgrResult(-8, QStringLiteral("Op")); }), "Op: Plugin invalid");
    EXPECT_EQ(raised([] { CheckReaderResult(3, QStringLiteral("Op")); }), "<none>");
    EXPECT_THROW(CheckReaderResult(-1, {}), HBXReaderException);
    EXPECT_THROW(CheckDecMgrResult(-1, {}), HBXDecMgrException);
}

using EngineReaders = EngineTest;

// Listing and activation, each case on a fresh simulator.
TEST_F(EngineReaders, ListingAndActivation)
{
    struct Case {
        const char* name;
        std::function<int()> attach; // the id of the reader to look at
        std::function<void(HbxVerifier&, SerialNumberArray&)> act;
        std::string message; // of the exception raised, "<none>" for none
        SerialNumberArray listed;
        bool active = false;
    };
    const auto enumerate = [](HbxVerifier& e, SerialNumberArray& s) { e.EnumReaders(s); };
    const auto activate = [](uint32_t serial) {
        return [serial](HbxVerifier& e, SerialNumberArray& s) {
            s.clear();
            e.Activate(serial);
        };
    };
    const hbxr_sim_fault openFails{HBXR_SIM_FAULT_OPEN, -1, 0, 0, 0};
    const Case cases[] = {
        {"no readers", [] { return 0; }, enumerate, "<none>", {}},
        {"a reader that cannot be opened",
         [&] {
             const int id = hbxr_sim_attach(HBXR_SIM_FACTORY, 0x00011);
             hbxr_sim_inject(id, &openFails);
             return id;
         },
         enumerate, "Reader enumeration failed: USB error", {}},
        {"twelve readers",
         [] {
             int id = 0;
             for (uint32_t serial = 1; serial <= 12; ++serial)
                 id = hbxr_sim_attach(HBXR_SIM_FACTORY, serial);
             return id;
         },
         enumerate, "<none>", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"factory time 0", [] { return hbxr_sim_attach(HBXR_SIM_FACTORY_TIME0, 0x00022); }, activate(0x00022),
         "Reader activation failed: No factory configuration found", {}},
        {"no field calibration", [] { return hbxr_sim_attach(HBXR_SIM_FACTORY_NO_FIELD, 0x00023); },
         activate(0x00023), "Reader activation failed: No factory configuration found", {}},
        {"no such reader (-99)", [] { return hbxr_sim_attach(HBXR_SIM_FACTORY, 0x00033); }, activate(0x00034),
         "Reader activation failed: Unknown error", {}},
        {"a calibrated reader", [] { return hbxr_sim_attach(HBXR_SIM_FACTORY, 0x00044); }, activate(0x00044), "<none>",
         {}, true},
    };
    HbxVerifier& engine = makeEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.Deactivate();
        hbxr_sim_reset();
        const int id = c.attach();
        SerialNumberArray serials{99};
        EXPECT_EQ(raised([&] { c.act(engine, serials); }), c.message);
        EXPECT_EQ(serials, c.listed);
        // Refused readers are left deactivated.
        hbxr_info info{};
        EXPECT_EQ(hbxr_get_info(&info) == 0, c.active);
        hbxr_sim_state state{};
        hbxr_sim_get_state(id, &state);
        EXPECT_EQ(state.lights == 1, c.active);
        if (c.active) {
            EXPECT_EQ(engine.ReaderInfo().serial, 0x00044u);
            EXPECT_GT(engine.ReaderInfo().factory_time, 0);
        }
    }
}

// A handler with the same code keeps the running poll and its context; another code restarts it.
TEST_F(EngineReaders, TriggerHandlerReplacedOnlyByAnotherCode)
{
    makeEngine();
    const int id = activeReader();
    EXPECT_FALSE(engine_->TriggerPolling()); // no handler, no poll
    TriggerLog a, b;
    engine_->SetOnTrigger(NotifyEvent::bind<&TriggerLog::onFirst>(&a));
    ASSERT_TRUE(engine_->TriggerPolling());
    hbxr_sim_press_trigger(id);
    ASSERT_TRUE(waitFor([&] { return a.first == 1; }));
    const int pollThread = a.lastThread();
    EXPECT_NE(pollThread, threadSerial());

    engine_->SetOnTrigger(NotifyEvent::bind<&TriggerLog::onFirst>(&b));
    hbxr_sim_press_trigger(id);
    ASSERT_TRUE(waitFor([&] { return a.first == 2; }));
    EXPECT_EQ(b.first, 0);
    EXPECT_EQ(a.lastThread(), pollThread);

    engine_->SetOnTrigger(NotifyEvent::bind<&TriggerLog::onSecond>(&b));
    hbxr_sim_press_trigger(id);
    ASSERT_TRUE(waitFor([&] { return b.second == 1; }));
    EXPECT_NE(b.lastThread(), pollThread);
    EXPECT_EQ(a.first, 2);

    // The reader goes: the poll ends by itself.
    hbxr_sim_unplug(id);
    EXPECT_TRUE(waitFor([&] { return !engine_->TriggerPolling(); }));
}

// While scanning, the scan thread reads the trigger once after each frame and raises OnTrigger itself.
TEST_F(EngineReaders, TriggerReadPerFrameWhileScanning)
{
    makeEngine();
    const int id = activeReader();
    TriggerLog log;
    engine_->SetOnTrigger(NotifyEvent::bind<&TriggerLog::onFirst>(&log));
    // Without the poll thread every trigger read in the log is the scan thread's.
    engine_->StopTriggerThread();
    std::atomic<int> scanThread{0};
    events_.onImage = [&](const ScanBuffer&) {
        scanThread = threadSerial();
        if (events_.frames == 2)
            hbxr_sim_press_trigger(id);
    };
    scanFrames(6);
    ASSERT_EQ(log.first, 1);
    EXPECT_EQ(log.lastThread(), scanThread.load());

    // Frame, trigger, frame, trigger, ..., and the final full-resolution frame after leaving preview.
    std::string order;
    for (const Control& c : controls(id))
        if (c.request == kGetScan || c.request == kTrigger)
            order += c.request == kGetScan ? 'G' : 'T';
    const int frames = events_.frames - 1; // the last frame is the final image
    std::string expected;
    for (int i = 0; i < frames; ++i)
        expected += "GT";
    EXPECT_EQ(order, expected + "G");
}

TEST_F(EngineReaders, QuietZoneAndMetricReachTheDecodeManagerOnChangeOnly)
{
    struct Call {
        std::string key, value;
    };
    std::vector<Call> options;
    std::vector<int> metrics;
    int refusals = 1;
    DecMgrApi api;
    api.set_option = [&, real = api.set_option](void* h, const char* plugin, const char* key, const char* value) {
        options.push_back({std::string(plugin) + "." + key, value});
        return refusals-- > 0 ? int(HBX_DEC_MGR_EINVAL) : real(h, plugin, key, value);
    };
    api.set_metric = [&, real = api.set_metric](void* h, int32_t metric) {
        metrics.push_back(metric);
        return real(h, metric);
    };
    HbxVerifier& engine = makeEngine(api);
    EXPECT_EQ(metrics, std::vector<int>{1});
    EXPECT_TRUE(engine.Metric());

    engine.SetReducedQuietZone(true); // refused
    EXPECT_FALSE(engine.ReducedQuietZone());
    engine.SetReducedQuietZone(true); // tried again, taken
    EXPECT_TRUE(engine.ReducedQuietZone());
    engine.SetReducedQuietZone(true); // no change
    engine.SetReducedQuietZone(false);
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[0].key, "qr.qz_size");
    EXPECT_EQ(options[0].value, "1");
    EXPECT_EQ(options[1].value, "1");
    EXPECT_EQ(options[2].value, "4");
    EXPECT_FALSE(engine.ReducedQuietZone());

    engine.SetMetric(true);
    engine.SetMetric(false);
    engine.SetMetric(false);
    EXPECT_EQ(metrics, (std::vector<int>{1, 0}));
}

TEST_F(EngineReaders, ConstructionFailuresNameTheirStep)
{
    EXPECT_EQ(raised([&] { HbxVerifier(QString::fromStdString(path("missing/reader.ini")), {}, {}, options()); }),
              "Reader initialisation failed: File error");
    writeFile("decode.ini", "[general\nnot an ini");
    EXPECT_EQ(raised([&] { HbxVerifier({}, {}, QString::fromStdString(path("decode.ini")), options()); }),
              "Decode manager initialisation failed: File error");
    // The failed ones left nothing behind: a new engine starts.
    EXPECT_EQ(raised([&] { makeEngine(); }), "<none>");
}

// The driver's hot-plug thread reaches the engine only while it lives.
TEST_F(EngineReaders, HotplugEventAfterTheEngineReachesNothing)
{
    auto gone = std::make_unique<Events>();
    {
        HbxVerifier first({}, {}, {}, options());
        first.SetOnReaderChange(NotifyEvent::bind<&Events::readerChanged>(gone.get()));
        hbxr_sim_attach(HBXR_SIM_READER, 0x00101);
        ASSERT_TRUE(waitFor([&] { return gone->readerChanges >= 1; }));
    }
    const int seen = gone->readerChanges;
    gone.reset(); // a call that still reached the old handler would touch freed memory
    hbxr_sim_attach(HBXR_SIM_READER, 0x00102);
    hbxr_sim_attach(HBXR_SIM_READER, 0x00103);

    // Events come in order: once the next engine has one, the two above have been delivered.
    makeEngine();
    hbxr_sim_attach(HBXR_SIM_READER, 0x00104);
    EXPECT_TRUE(waitFor([&] { return events_.readerChanges >= 1; }));
    EXPECT_GE(seen, 1);
}

// The calibration thread holds the reader for the whole exposure search: the trigger poll waits.
TEST_F(EngineReaders, UserCalibrationWhileTheTriggerIsPolled)
{
    writeFile("reader.ini", "[general]\n");
    makeEngine({}, QString::fromStdString(path("reader.ini")));
    const int id = activeReader(0x0ABCD);
    ASSERT_EQ(hbxr_sim_set_scene(id, HBXR_SIM_SCENE_CARD, 0.05, 0.90), 0);
    TriggerLog log;
    engine_->SetOnTrigger(NotifyEvent::bind<&TriggerLog::onFirst>(&log));
    ASSERT_TRUE(waitFor([&] { return count(controls(id), kTrigger) >= 1; }));
    hbxr_sim_clear_requests(id);

    engine_->StartUserCalibration(0.05, 0.90, rect(680, 40, 1239, 919));
    ASSERT_TRUE(waitFor([&] { return events_.calibrations == 1; }));
    EXPECT_EQ(events_.calibrationResult, 0);
    EXPECT_TRUE(engine_->TriggerPolling());
    // No trigger read between the calibration's first and last request.
    const auto requests = controls(id);
    const auto isCalibration = [](const Control& c) { return c.request != kTrigger; };
    const auto first = std::find_if(requests.begin(), requests.end(), isCalibration);
    const auto last = std::find_if(requests.rbegin(), requests.rend(), isCalibration).base();
    ASSERT_LT(first, last);
    EXPECT_GE(count({first, last}, kGetScan), 1);
    EXPECT_EQ(count({first, last}, kTrigger), 0);

    // The card 0.05 / 0.90 measured as 0.10 / 0.85: calmin 3662, calmax 61487.
    EXPECT_EQ(engine_->EndUserCalibration(0.05, 0.90, 0.10, 0.85), 0);
    QFile ini(QString::fromStdString(path("reader.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_TRUE(text.contains("[0abcd]")) << text.constData();
    EXPECT_TRUE(text.contains("calmin=3662")) << text.constData();
    EXPECT_TRUE(text.contains("calmax=61487")) << text.constData();
    EXPECT_GT(engine_->ReaderInfo().user_time, 0);
    // Levels the driver refuses come back as its code.
    EXPECT_EQ(engine_->EndUserCalibration(0.05, 0.90, 0.05, 0.90), HBXR_EFAILED);
}
