// The program's start-up with a headless user interface, for the tests that need real processes.
// Each step the user interface is asked for is printed as one line "<tag>: <event>"; the event loop
// ends when standard input reaches its end.
//
//   startup_probe [options] [-- program arguments]
//     --tag T            the line prefix (default A)
//     --id ID            the instance identifier
//     --locks DIR        the machine-wide lock folder
//     --session DIR      the session's lock folder
//     --config DIR       XDG_CONFIG_HOME (the per-user configuration)
//     --common DIR       HBX_COMMON_APPDATA (the global configuration)
//     --confirm yes|abort   the answer to "another instance is running" (default abort)
//     --ignore-stop      the event loop does not end when asked to
//     --slow-end MS      after the event loop, the end takes this long (as an engine whose threads
//                        are slow to end), with the locks still held
//     --stop-wait MS     how long to wait for a stopped instance to free the locks
//     --unattended       no operator (the report mode)
//     --proofs DIR       where the login records are, written by this account
//     --relaunch         the login starts this probe again with "-n" (tag B) instead of the launcher,
//                        with the record the launcher leaves
//   startup_probe --send ID TEXT   sends one message to the instance ID and ends
//   startup_probe --as-launcher DIR PROBE-ARGS...   leaves the login record for this process in DIR,
//                        then becomes the probe with the arguments, as the launcher does
#include "hbx/app/startup.h"

#include "hbx/platform/instance_channel.h"
#include "hbx/platform/login_launch.h"
#include "hbx/platform/login_proof.h"
#include "hbx/platform/process.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>
#include <thread>
#include <unistd.h>

using namespace hbx::app;

namespace {

QString tag = QStringLiteral("A");

void say(const QString& event)
{
    std::printf("%s: %s\n", tag.toUtf8().constData(), event.toUtf8().constData());
    std::fflush(stdout);
}

// The first login attempt enters a name and password; a second one cancels.
class Prompt : public CredentialPrompt {
public:
    std::optional<Credentials> ask(const CredentialRequest& request) override
    {
        say(QStringLiteral("prompt %1").arg(request.lastError));
        if (asked_++ > 0)
            return std::nullopt;
        Credentials c{QStringLiteral("operator"), {}};
        c.password.append("secret");
        return c;
    }

private:
    int asked_ = 0;
};

class HeadlessUi : public StartupUi {
public:
    HeadlessUi(bool confirm, bool ignoreStop, bool unattended, int slowEndMs)
        : confirm_(confirm), ignoreStop_(ignoreStop), unattended_(unattended), slowEndMs_(slowEndMs)
    {
    }

    QString languageId() override { return QStringLiteral("en"); }
    void setLanguage(const QString& lang) override { say(QStringLiteral("language ") + lang); }
    void initialise(const QString& title) override { say(QStringLiteral("title ") + title); }
    void fatalError(const QString& text) override { say(QStringLiteral("fatal ") + text); }
    bool confirmKill(const QString& question) override
    {
        say(QStringLiteral("confirm ") + question);
        return confirm_;
    }
    CredentialPrompt& credentialPrompt() override { return prompt_; }
    void createWindows(ConfFiles&) override
    {
        windows_ = true;
        say(QStringLiteral("windows"));
    }
    void bringToFront() override
    {
        if (windows_)
            say(QStringLiteral("front"));
    }
    void checkForUpdate() override { say(QStringLiteral("update")); }
    void processCommandLine(const CommandLine& commandLine) override
    {
        QStringList files;
        for (const CommandLine::ScanFile& f : commandLine.files)
            files << f.fileName;
        say(QStringLiteral("command line ") + files.join(u' '));
    }
    int runEventLoop() override
    {
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, [&input] {
            char buf[256];
            if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) {
                input.setEnabled(false);
                QCoreApplication::exit(0);
            }
        });
        say(QStringLiteral("loop"));
        const int code = QCoreApplication::exec();
        if (slowEndMs_ > 0) {
            say(QStringLiteral("ending"));
            std::this_thread::sleep_for(std::chrono::milliseconds(slowEndMs_));
        }
        return code;
    }
    void quit(int exitCode) override
    {
        say(ignoreStop_ ? QStringLiteral("quit ignored") : QStringLiteral("quit"));
        if (!ignoreStop_)
            QCoreApplication::exit(exitCode);
    }
    bool unattended() const override { return unattended_; }
    void waitBusy(const QString& caption, const std::function<void()>& wait) override
    {
        say(QStringLiteral("busy ") + caption);
        wait();
        say(QStringLiteral("busy done"));
    }

private:
    bool confirm_;
    bool ignoreStop_;
    bool unattended_;
    int slowEndMs_;
    bool windows_ = false;
    Prompt prompt_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string_view(argv[1]) == "--as-launcher") {
        if (!hbx::platform::recordLoginProof({argv[2], ::getuid(), ::getgid()}, ::getuid(), ::getgid())) {
            std::perror("login record");
            return 1;
        }
        argv[2] = argv[0];
        ::execv("/proc/self/exe", argv + 2);
        std::perror("exec");
        return 1;
    }
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QStringLiteral("--send")) {
        try {
            hbx::platform::sendInstanceMessage(args[1].toStdString(), args[2].toStdString());
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }

    std::map<QString, QString> opt;
    QStringList probeArgs; // repeated for the relaunch
    QStringList programArgs;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--")) {
            programArgs = args.mid(i + 1);
            break;
        }
        const bool flag = args[i] == QStringLiteral("--ignore-stop") || args[i] == QStringLiteral("--relaunch") ||
                          args[i] == QStringLiteral("--unattended");
        const QString value = flag ? QStringLiteral("1") : args.value(i + 1);
        opt[args[i]] = value;
        if (args[i] != QStringLiteral("--tag"))
            probeArgs << args[i] << (flag ? QStringList() : QStringList{value});
        i += flag ? 0 : 1;
    }
    if (opt.count(QStringLiteral("--tag")))
        tag = opt[QStringLiteral("--tag")];
    ::setenv("XDG_CONFIG_HOME", opt[QStringLiteral("--config")].toLocal8Bit().constData(), 1);
    ::setenv("HBX_COMMON_APPDATA", opt[QStringLiteral("--common")].toLocal8Bit().constData(), 1);
    say(QStringLiteral("start ") + programArgs.join(u' '));

    HeadlessUi ui(opt[QStringLiteral("--confirm")] == QStringLiteral("yes"), opt.count(QStringLiteral("--ignore-stop")) > 0,
                  opt.count(QStringLiteral("--unattended")) > 0, opt[QStringLiteral("--slow-end")].toInt());
    StartupOptions options;
    options.arguments = programArgs;
    options.program.name = QStringLiteral("jexgui");
    options.instanceId = opt[QStringLiteral("--id")];
    options.lockFolders = {opt[QStringLiteral("--locks")].toStdString(), opt[QStringLiteral("--session")].toStdString()};
    if (opt.count(QStringLiteral("--stop-wait")))
        options.stopWaitLimit = std::chrono::milliseconds(opt[QStringLiteral("--stop-wait")].toInt());
    const std::string proofs = opt[QStringLiteral("--proofs")].toStdString();
    options.loginProof = {proofs, ::getuid(), ::getgid()};
    if (opt.count(QStringLiteral("--relaunch"))) {
        options.relaunch = [&probeArgs, proofs](const QString&, const hbx::platform::Secret&) {
            const std::string self = QCoreApplication::applicationFilePath().toStdString();
            std::vector<std::string> argv{self, "--as-launcher", proofs, "--tag", "B"};
            for (const QString& a : probeArgs)
                argv.push_back(a.toStdString());
            argv.insert(argv.end(), {"--", "-n"});
            say(QStringLiteral("relaunch"));
            return hbx::platform::startDetached(argv) ? 0 : int(hbx::platform::kLaunchSystemError);
        };
    }
    const int code = RunProgram(ui, options);
    say(QStringLiteral("exit %1").arg(code));
    return code;
}
