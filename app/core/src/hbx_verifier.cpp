// The engine's life, readers, trigger, options and user calibration.
#include "hbx/app/hbx_verifier.h"
#include "verifier_text.h"

#include "calib_thread.h"
#include "decode_thread.h"
#include "hbx/app/conf_files.h"
#include "hbx/app/engine_errors.h"
#include "hbx/app/local_time.h"
#include "hbx/app/reader_lock.h"
#include "hbx/app/version_text.h"
#include "scan_thread.h"
#include "trigger_thread.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>

#include <mutex>

namespace hbx::app {

namespace {

using verifier::tr;
using verifier::cstrOrNull;

// Both the size of the serial number buffer and the limit handed to the driver.
constexpr int kMaxReaders = 10;
constexpr int kTriggerIntervalMs = 100;

// The driver takes one hot-plug callback for the life of the process, and its thread may call it
// at any time: the callback is this trampoline, registered once, and it reaches the engine only
// while one is set as its target. The engine's destructor clears the target under the lock, so a
// callback either finishes before the engine goes or finds nothing.
struct HotplugTarget {
    // Guards all the fields below, which the driver's thread and the engine's threads share.
    std::mutex mutex;
    HbxVerifier* engine = nullptr;
    // A copy of the engine's OnReaderChange, so that the driver's thread reads it under this mutex
    // and never touches the engine's own field.
    NotifyEvent handler;
    bool registered = false;
};

HotplugTarget& hotplug()
{
    // Never destroyed: the driver's thread may still call after static destruction has begun.
    static auto* target = new HotplugTarget;
    return *target;
}

} // namespace

HbxVerifier::HbxVerifier(const QString& readerIni, const QString& readerLog, const QString& decodeIni)
    : HbxVerifier(readerIni, readerLog, decodeIni, Options{})
{
}

HbxVerifier::HbxVerifier(const QString& readerIni, const QString& readerLog, const QString& decodeIni,
                         Options options)
    : options_(std::move(options))
{
    // The destructor does not run for an object whose constructor throws, so the handler below
    // cleans up itself. destroy copes with a half-built engine through ReaderInitialised and the
    // null test on DecMgr.
    try {
        const QByteArray log = readerLog.toUtf8(), ini = readerIni.toUtf8(), decode = decodeIni.toUtf8();
        hbxr_set_log_file(cstrOrNull(log));
        CheckReaderResult(hbxr_init(cstrOrNull(ini)), tr("Reader initialisation failed"));
        // Set only once the driver's initialisation has succeeded, so that destroy calls hbxr_exit
        // only to match it.
        ReaderInitialised = true;
        {
            HotplugTarget& h = hotplug();
            std::lock_guard lock(h.mutex);
            // A failed registration leaves the flag unset, so the next engine tries again. The
            // lock's scope ends inside the try block: the mutex must be free by the time destroy
            // runs, because Shutdown locks it again.
            if (!h.registered) {
                CheckReaderResult(hbxr_notify(nullptr, &ReaderNotifyCallback), tr("Setting hotplug notification failed"));
                h.registered = true;
            }
            // The newest engine takes over the notifications, and an earlier one gets no more of
            // them. The handler starts empty until SetOnReaderChange supplies one.
            h.engine = this;
            h.handler = NotifyEvent();
        }
        CheckDecMgrResult(options_.decMgr.init(&DecMgr, cstrOrNull(decode)), tr("Decode manager initialisation failed"));

        TDecMgrVersion v{};
        options_.decMgr.get_version(DecMgr, &v);
        DecMgrMajor_ = v.Major;
        DecMgrMinor_ = v.Minor;
        DecMgrBuild_ = verifier::text(v.Build);
        DecMgrVersion_ = SoftwareVersionText(v.Major, v.Minor, DecMgrBuild_);
        DecMgrBuildTime_ = v.BuildTime;
        const QString folder = ProgramFolderOrOwn(options_.programFolder);
        const QByteArray common = QDir(folder).filePath(QStringLiteral("scripts/common")).toUtf8();
        options_.decMgr.set_lua_common_dir(DecMgr, common.constData());
        SetMetric(true);
    } catch (...) {
        destroy();
        throw;
    }
}

HbxVerifier::~HbxVerifier()
{
    destroy();
}

// Stops what can still call out, then drops the handlers. The order matters: hot-plug goes first,
// since taking the lock waits for a callback in progress, and the handlers are emptied only after
// the threads are stopped. It may run twice, as destroy calls it again; each step first tests
// whether there is something to stop.
void HbxVerifier::Shutdown()
{
    {
        HotplugTarget& h = hotplug();
        std::lock_guard lock(h.mutex);
        // Another engine may have become the target since; its registration must stay.
        if (h.engine == this) {
            h.engine = nullptr;
            h.handler = NotifyEvent();
        }
    }
    if (ScanThread_) {
        ScanThread_->SetGrabFinal(false);
        StopScanning(true);
    }
    if (CalibThread_)
        CalibThread_.reset();
    if (DecodeThread_) {
        // Cancelled first, or the reset would wait for the whole decode to run its course.
        DecodeThread_->Cancel = true;
        DecodeThread_.reset(); // waits for it
    }
    StopTriggerThread();
    // Whatever starts after this reaches nobody.
    OnScanDone = {};
    OnReaderChange = {};
    OnImage = {};
    OnCalibrationDone = {};
    OnTrigger = {};
    OnLocate = {};
}

// Tears down in reverse order of use: the threads first, because they work with the reader and the
// decode manager, then the reader, then the driver, then the decode manager. Clearing the flag and
// the pointer keeps a second call from releasing either twice.
void HbxVerifier::destroy()
{
    Shutdown();
    Deactivate();
    if (ReaderInitialised)
        hbxr_exit();
    ReaderInitialised = false;
    if (DecMgr != nullptr)
        options_.decMgr.free(DecMgr);
    DecMgr = nullptr;
}

// Runs on the driver's thread and holds the lock during the handler, which is what makes Shutdown
// wait for it. The mutex is not recursive, so a handler must not call SetOnReaderChange or
// Shutdown directly on this thread.
void HbxVerifier::ReaderNotifyCallback(void*, int)
{
    HotplugTarget& h = hotplug();
    std::lock_guard lock(h.mutex);
    if (h.engine != nullptr)
        h.handler(h.engine);
}

// Changes the engine's field and the trampoline's copy under one lock. An engine that is not the
// current target changes its own field only.
void HbxVerifier::SetOnReaderChange(NotifyEvent e)
{
    HotplugTarget& h = hotplug();
    std::lock_guard lock(h.mutex);
    OnReaderChange = e;
    if (h.engine == this)
        h.handler = e;
}

// ---- Readers ----------------------------------------------------------------------------------

void HbxVerifier::EnumReaders(SerialNumberArray& serials)
{
    // The driver writes into a buffer of fixed size, which is cut to the count afterwards; a count
    // of 12 would still leave 10 entries.
    serials.assign(kMaxReaders, 0);
    int n = 0;
    {
        // Another reader's trigger may be polled meanwhile.
        ReaderLock reader;
        n = hbxr_enum(serials.data(), kMaxReaders);
    }
    if (n > 0) {
        serials.resize(size_t(std::min(n, kMaxReaders)));
        return;
    }
    // Emptied before the check can throw, so the caller is not left with a list of zero serials.
    serials.clear();
    CheckReaderResult(n, tr("Reader enumeration failed"));
}

bool HbxVerifier::HasDriverProblem()
{
    ReaderLock reader;
    return hbxr_has_driver_problem() != 0;
}

// Makes the reader active, reads its data, then turns on its lights and starts the trigger. The
// info call fills ReaderInfo_, which the factory test below depends on, and polling begins only
// when all the earlier steps have succeeded.
void HbxVerifier::Activate(uint32_t serial)
{
    SceneScanned_ = false;
    CheckReaderResult(hbxr_activate(serial), tr("Reader activation failed"));
    CheckReaderResult(hbxr_get_info(&ReaderInfo_), tr("Retrieving reader info failed"));
    // A reader without a factory configuration is refused, and it is deactivated before the throw
    // so that it does not stay active.
    if (ReaderInfo_.factory_time <= 0) {
        hbxr_deactivate();
        throw HBXReaderException(EngineMessage(tr("Reader activation failed"), tr("No factory configuration found")));
    }
    CheckReaderResult(hbxr_lights_on(), tr("Failed to switch reader lights on"));
    StartTriggerThread();
}

void HbxVerifier::Deactivate()
{
    // Polling ends before the reader it polls is switched off.
    StopTriggerThread();
    hbxr_lights_off();
    hbxr_deactivate();
}

// ---- Trigger ----------------------------------------------------------------------------------

void HbxVerifier::SetOnTrigger(NotifyEvent handler)
{
    // The thread gets its handler when it is created, so a new handler needs a new thread. With an
    // empty handler, StartTriggerThread only stops the old one.
    if (handler.sameCode(OnTrigger))
        return;
    OnTrigger = handler;
    StartTriggerThread();
}

void HbxVerifier::StartTriggerThread()
{
    // Stopping first means there is at most one trigger thread, also when Activate is called
    // again.
    StopTriggerThread();
    if (!OnTrigger)
        return;
    TriggerThread_ = std::make_unique<TriggerThread>(OnTrigger, kTriggerIntervalMs);
    TriggerThread_->start();
}

void HbxVerifier::StopTriggerThread()
{
    if (!TriggerThread_)
        return;
    // The pause is lifted before the thread is told to end, and the wait comes before the reset
    // because destroying a QThread that is still running ends the program.
    TriggerThread_->SetPaused(false);
    TriggerThread_->Terminate();
    TriggerThread_->wait();
    TriggerThread_.reset();
}

bool HbxVerifier::TriggerPolling() const
{
    // A paused thread still counts as polling; only its existence and its end are tested.
    return TriggerThread_ && !TriggerThread_->isFinished();
}

// ---- Options ------------------------------------------------------------------------------------

void HbxVerifier::SetMetric(bool metric)
{
    if (metric == Metric_)
        return;
    Metric_ = metric;
    options_.decMgr.set_metric(DecMgr, metric ? 1 : 0);
}

void HbxVerifier::SetReducedQuietZone(bool reduced)
{
    if (reduced == ReducedQuietZone_)
        return;
    // The option goes over as text, "1" for reduced and "4" for normal. The field changes only
    // when the decode manager accepts it, so a refused setting can be tried again.
    if (options_.decMgr.set_option(DecMgr, "qr", "qz_size", reduced ? "1" : "4") == 0)
        ReducedQuietZone_ = reduced;
}

// ---- User calibration ---------------------------------------------------------------------------

void HbxVerifier::StartUserCalibration(double rMin, double rMax, const IQuad& quad)
{
    // A second start during a calibration is ignored. A thread that has ended but whose queued
    // clean-up has not run yet is freed here instead.
    if (CalibThread_) {
        if (!CalibThread_->isFinished())
            return;
        CalibThread_.reset();
    }
    CalibThread_ = std::make_unique<CalibThread>(rMin, rMax, quad,
                                                 CalibrationDoneEvent::bind<&HbxVerifier::CalibThreadDone>(this));
    CalibThread* started = CalibThread_.get();
    // Freed once it has ended, on the main thread.
    QObject::connect(started, &QThread::finished, &mainThread_, [this, started] {
        // The pointer is only compared, not followed: before this queued call runs, a later start
        // may have freed that thread and put another in its place.
        if (CalibThread_.get() == started)
            CalibThread_.reset();
    }, Qt::QueuedConnection);
    started->start();
}

void HbxVerifier::CalibThreadDone(int32_t result)
{
    // The handler is read when the calibration ends, so one assigned while it runs is the one
    // called.
    OnCalibrationDone(result);
}

int32_t HbxVerifier::EndUserCalibration(double rMinRef, double rMaxRef, double rMinMeasured, double rMaxMeasured)
{
    ReaderLock reader;
    // The driver takes the maxima first.
    int32_t r = hbxr_end_user_calib(rMaxRef, rMinRef, rMaxMeasured, rMinMeasured);
    // The cached reader info is read again only after a success. The first non-zero result is
    // returned to the caller rather than thrown, unlike in Activate.
    if (r == 0)
        r = hbxr_get_info(&ReaderInfo_);
    return r;
}

void HbxVerifier::RollbackUserCalibration()
{
    ReaderLock reader;
    hbxr_rollback_user_calib();
}

// ---- Texts --------------------------------------------------------------------------------------

QString HbxVerifier::UnixTimeToText(int64_t time, bool withSeconds)
{
    // The time is in seconds since 1970 UTC and is shown in local time. The form without seconds
    // uses the short date and time formats of the default locale.
    const QDateTime t = QDateTime::fromSecsSinceEpoch(time);
    if (withSeconds)
        return FormatLocalDateTime(t);
    const QDateTime local = t.toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace hbx::app
