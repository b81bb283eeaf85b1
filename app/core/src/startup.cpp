#include "hbx/app/startup.h"

#include "hbx/app/app_catalogue.h"
#include "hbx/app/command_line.h"
#include "hbx/app/crash_report.h"
#include "hbx/app/instance_manager.h"
#include "hbx/app/param_model.h"
#include "hbx/app/ui_hooks.h"
#include "hbx/platform/end_signals.h"
#include "hbx/platform/fp_mode.h"
#include "hbx/platform/login_proof.h"
#include "hbx/platform/temp_folder.h"

#include <hbx/decmgr.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>
#include <optional>

#include <unistd.h>

namespace hbx::app {

namespace {

QString tr(const char* s)
{
    return QCoreApplication::translate("Startup", s);
}

// The program's run: the objects start-up makes, freed in the order the end needs.
class Startup {
public:
    Startup(StartupUi& ui, const StartupOptions& options) : ui_(ui), options_(options) {}
    int run();
    // EndRunNow's part: the audit record of the end, unless written already.
    void writeEnd();

private:
    // The single-instance step: nothing when this is the one instance, else the exit code.
    std::optional<int> StartInstance();
    int FatalError(const QString& msg);
    bool CheckConfFileReadable(const ConfFile& file);
    void SetupLanguage();
    void ShowUsage(const CommandLine& commandLine) const;
    // The audit record of the end (unless the stop wrote it), then everything freed.
    int end(int exitCode);
    void freeAll();
    void InstanceStop(const InstanceRequester& requester);
    void InstanceRefused(const InstanceRefusal& refusal);
    // SIGTERM and SIGHUP end the run as a stop does, with the record of the end.
    void WatchEndSignals();
    void EndSignal(int signal);

    StartupUi& ui_;
    const StartupOptions& options_;
    std::unique_ptr<CrashReport> crash_;
    std::unique_ptr<InstanceManager> manager_;
    std::unique_ptr<ConfFiles> conf_;
    std::unique_ptr<platform::EndSignals> endSignals_;
    std::unique_ptr<QSocketNotifier> endNotifier_;
    // A "stop" or an end signal arrived: every step from now on ends the run, with this code.
    bool stopped_ = false;
    int stopCode_ = 0;
    bool endWritten_ = false;
};

QString DropText(platform::InstanceDrop why)
{
    switch (why) {
    case platform::InstanceDrop::crowded: return tr("pushed out by newer connections");
    case platform::InstanceDrop::late: return tr("not whole in time");
    case platform::InstanceDrop::malformed: return tr("not a message of this program");
    case platform::InstanceDrop::cut: return tr("closed in the middle of a message");
    }
    return {};
}

// The run in progress, for EndRunNow; main thread only.
Startup* running = nullptr;

int Startup::run()
{
    running = this;
    struct Done {
        ~Done() { running = nullptr; }
    } done;
    // The crash report needs its folder before anything can fail.
    platform::userTempFolder();
    crash_ = std::make_unique<CrashReport>();
    crash_->install();
    WatchEndSignals();
    if (!platform::maskFloatingPointExceptions())
        return FatalError(tr("Failed to mask floating-point exceptions"));
    QCoreApplication::setOrganizationName(options_.program.vendor);
    QCoreApplication::setApplicationName(options_.program.application);
    // Without an operator, a running instance is found before the language set-up reads the
    // configuration: such a run touches nothing of the station's.
    if (ui_.unattended()) {
        if (const std::optional<int> code = StartInstance())
            return *code;
        SetupLanguage();
    } else {
        SetupLanguage();
        if (const std::optional<int> code = StartInstance())
            return *code;
    }

    ui_.initialise(ApplicationTitle(options_.program));
    conf_ = std::make_unique<ConfFiles>(options_.program);
    for (const ConfFile* file : {&conf_->Users, &conf_->Settings, &conf_->Reader})
        if (!CheckConfFileReadable(*file))
            return 1;
    conf_->Audit(asGeneral, tr("Application start"));
    if (!manager_->Serving()) {
        const QString text = tr("Another process holds the instance channel \u201C%1\u201D: later starts of the "
                                "program can neither bring this one to the front nor stop it")
                                 .arg(manager_->Id());
        conf_->Audit(asGeneral, text);
        showError(text);
    }

    const CommandLine commandLine = ParseCommandLine(options_.arguments);
    if (commandLine.usageOption) {
        // Before any window, and before a login whose restart would drop the arguments.
        ShowUsage(commandLine);
        return end(3);
    }
    // "-n" stands for a login only in a process the login launcher started; its record goes now.
    const bool loggedIn = commandLine.restarted && platform::takeLoginProof(options_.loginProof);
    // A signal that came during the start-up (no event loop has run yet) ends it here.
    while (const std::optional<int> signal = endSignals_ ? endSignals_->take() : std::nullopt)
        EndSignal(*signal);
    if (stopped_)
        return end(stopCode_);
    if (LoginRequired(*conf_) && !loggedIn) {
        if (commandLine.restarted)
            conf_->Audit(asAuthentication,
                         tr("Start with \u201C-n\u201D refused for user \u201C%1\u201D: not started by a login")
                             .arg(GetCurrentUserName()));
        // The login starts the program again as the account entered; this instance ends either way.
        Login(ui_.credentialPrompt(), *conf_, options_.relaunch);
        return end(0);
    }
    InitParamDescriptions();
    // Windows and dialogs run event loops, where a "stop" may arrive.
    ui_.createWindows(*conf_);
    if (stopped_)
        return end(stopCode_);
    ui_.checkForUpdate();
    ui_.processCommandLine(commandLine);
    if (stopped_)
        return end(stopCode_);
    return end(ui_.runEventLoop());
}

std::optional<int> Startup::StartInstance()
{
    manager_ = std::make_unique<InstanceManager>(options_.instanceId, options_.lockFolders);
    manager_->WaitForOther = true;
    manager_->Unattended = ui_.unattended();
    manager_->StopWaitLimit = options_.stopWaitLimit;
    manager_->StationFolder = ConfFolders::forProgram(options_.program).global;
    manager_->OnBringToFront = [this] { ui_.bringToFront(); };
    manager_->OnConfirmKill = [this] {
        return ui_.confirmKill(
            tr("Another instance is already running, would you like to terminate it or abort the current instance?"));
    };
    manager_->OnStop = [this](const InstanceRequester& requester) { InstanceStop(requester); };
    manager_->OnRefused = [this](const InstanceRefusal& refusal) { InstanceRefused(refusal); };
    manager_->OnWaitForStop = [this](const std::function<void()>& wait) {
        ui_.waitBusy(tr("Waiting for the other instance to end"), wait);
    };
    InstanceManager::StartResult started;
    try {
        started = manager_->Start();
    } catch (const std::exception& e) {
        return FatalError(QString::fromUtf8(e.what()));
    }
    switch (started) {
    case InstanceManager::StartResult::Running: return std::nullopt;
    case InstanceManager::StartResult::EndNow: return end(0);
    case InstanceManager::StartResult::NotStopped: return FatalError(tr("Failed to stop other instance"));
    case InstanceManager::StartResult::LockRefused: return FatalError(manager_->LockRefusalText());
    case InstanceManager::StartResult::OtherRunning:
        std::fprintf(stderr, "%s\n",
                     tr("Another instance is already running; this run leaves it alone and ends").toLocal8Bit().constData());
        std::fflush(stderr);
        freeAll();
        return 2;
    }
    return std::nullopt;
}

void Startup::SetupLanguage()
{
    const QString localeFolder = options_.program.folder + QStringLiteral("/locale");
    const QString domain = options_.program.name;
    hbx_dec_mgr_gettext_conf(domain.toUtf8().constData(), localeFolder.toUtf8().constData());
    const QString lang = ui_.languageId();
    ui_.setLanguage(lang);
    // A damaged catalogue leaves the texts untranslated; that is no reason not to start.
    hbx_dec_mgr_gettext_set_lang(lang.toUtf8().constData());
    LoadAppCatalogue(localeFolder, lang, domain);
}

void Startup::ShowUsage(const CommandLine& commandLine) const
{
    const QString program = options_.program.folder + u'/' + options_.program.name;
    for (const QString& line : UsageLines(commandLine, program))
        std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

int Startup::FatalError(const QString& msg)
{
    ui_.fatalError(msg);
    freeAll();
    return 1;
}

bool Startup::CheckConfFileReadable(const ConfFile& file)
{
    if (file.Readable)
        return true;
    FatalError(tr("Failed to open \u201C%1\u201D, check permissions").arg(file.FileName));
    return false;
}

void Startup::InstanceStop(const InstanceRequester& requester)
{
    if (stopped_)
        return; // the other instance asks again until this one has ended
    stopped_ = true;
    if (conf_) {
        conf_->Audit(asGeneral, tr("Stop requested from another instance by user \u201C%1\u201D (process %2)")
                                    .arg(requester.user)
                                    .arg(requester.pid));
        writeEnd();
    }
    ui_.quit(0);
}

void Startup::WatchEndSignals()
{
    try {
        endSignals_ = std::make_unique<platform::EndSignals>();
    } catch (const std::exception& e) {
        // A run inside a process that watches them already (a test's): that one ends it.
        std::fprintf(stderr, "%s\n", e.what());
        return;
    }
    endNotifier_ = std::make_unique<QSocketNotifier>(endSignals_->fd(), QSocketNotifier::Read);
    QObject::connect(endNotifier_.get(), &QSocketNotifier::activated, [this] {
        while (const std::optional<int> signal = endSignals_->take())
            EndSignal(*signal);
    });
}

void Startup::EndSignal(int signal)
{
    if (stopped_)
        return;
    stopped_ = true;
    stopCode_ = 128 + signal; // as a shell reports an end by the signal
    if (conf_) {
        conf_->Audit(asGeneral, tr("Signal %1: the program ends").arg(QLatin1String(platform::endSignalName(signal))));
        writeEnd();
    }
    ui_.quit(stopCode_);
}

// Who tried to command this instance, for the record: each account's first refusal, then counts.
void Startup::InstanceRefused(const InstanceRefusal& refusal)
{
    if (!conf_)
        return;
    if (refusal.notHandedOn > 0)
        conf_->Audit(asGeneral, tr("Further instance messages refused at once, without a record of their own: %1")
                                    .arg(refusal.notHandedOn));
    if (refusal.count > 1) {
        // What they were, so that the record tells a flood of stops from one of stray connections.
        const InstanceRefusedKinds& k = refusal.kinds;
        QStringList what;
        if (k.stop > 0)
            what << tr("%1 \u201Cstop\u201D").arg(k.stop);
        if (k.bringToFront > 0)
            what << tr("%1 \u201Cbringtofront\u201D").arg(k.bringToFront);
        if (k.other > 0)
            what << tr("%1 of another text").arg(k.other);
        if (k.unread > 0)
            what << tr("%1 connections ended without a whole message").arg(k.unread);
        conf_->Audit(asGeneral, tr("Instance messages from user \u201C%1\u201D refused since the last record of "
                                   "them: %2 (%3; the last from process %4)")
                                    .arg(refusal.requester.user, QString::number(refusal.count),
                                         what.join(QStringLiteral(", ")), QString::number(refusal.requester.pid)));
        return;
    }
    const QString text = refusal.dropped
                             ? tr("Instance connection from user \u201C%1\u201D (process %2) ended without a whole "
                                  "message: %3")
                                   .arg(refusal.requester.user, QString::number(refusal.requester.pid),
                                        DropText(*refusal.dropped))
                         : refusal.message.isEmpty()
                             ? tr("Instance message of %1 bytes from user \u201C%2\u201D (process %3) refused")
                                   .arg(QString::number(refusal.bytes), refusal.requester.user,
                                        QString::number(refusal.requester.pid))
                             : tr("Instance message \u201C%1\u201D from user \u201C%2\u201D (process %3) refused")
                                   .arg(refusal.message, refusal.requester.user, QString::number(refusal.requester.pid));
    conf_->Audit(asGeneral, text);
}

void Startup::writeEnd()
{
    if (conf_ && !endWritten_) {
        if (manager_)
            manager_->FlushRefusals(true);
        conf_->Audit(asGeneral, tr("Application end"));
    }
    endWritten_ = true;
}

int Startup::end(int exitCode)
{
    // A signal that came while the run ended some other way is in the record too.
    while (const std::optional<int> signal = endSignals_ ? endSignals_->take() : std::nullopt)
        EndSignal(*signal);
    writeEnd();
    freeAll();
    return exitCode;
}

void Startup::freeAll()
{
    endNotifier_.reset();
    endSignals_.reset(); // a signal from now on ends the process at once: nothing is left to record
    conf_.reset();
    manager_.reset(); // the locks go with it: a waiting instance may start now
    crash_.reset();
}

} // namespace

ProgramInfo RunningProgram()
{
    ProgramInfo p;
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    p.name = exe.completeBaseName();
    p.folder = exe.absolutePath();
    return p;
}

QString ApplicationTitle(const ProgramInfo& program)
{
    return QStringLiteral("%1 %2").arg(program.vendor, program.application);
}

int RunProgram(StartupUi& ui, const StartupOptions& options)
{
    return Startup(ui, options).run();
}

void EndRunNow(int exitCode)
{
    if (running != nullptr)
        running->writeEnd();
    std::fflush(nullptr);
    ::_exit(exitCode);
}

} // namespace hbx::app
