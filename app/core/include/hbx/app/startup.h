// Start-up and shutdown of the program, step by step: crash report, floating-point mode, names,
// language, the single-instance rule, configuration files, the audit record of the start, the
// login relaunch, the windows, the update check and command line, the event loop, and the audit
// record of the end.
//
// The steps that need windows go through StartupUi, which the user interface implements.
//
// Exit codes: 0 at the normal end, when another instance was brought to the front or the operator
// declined to stop it, after a "stop" from another instance, and after the login relaunch; 1 after
// a fatal start-up error (no audit record then); 2 when a run without an operator found another
// instance running (nothing done, no audit record); 3 after the usage text for a bad command-line
// option; the event loop's own code otherwise.
//
// "-n" skips a required login only for a process that the login launcher started after a login
// (platform::takeLoginProof); otherwise the login runs as without it, and the refused skip is
// audited.
#pragma once

#include "hbx/app/command_line.h"
#include "hbx/app/conf_files.h"
#include "hbx/app/login.h"
#include "hbx/platform/login_proof.h"
#include "hbx/platform/only_instance.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace hbx::app {

class StartupUi {
public:
    virtual ~StartupUi() = default;

    // The language the operator chose, else the system's.
    virtual QString languageId() = 0;
    // Switches the user interface's own texts to lang.
    virtual void setLanguage(const QString& lang) = 0;
    // Sets the application title and initialises the user-interface framework.
    virtual void initialise(const QString& title) = 0;
    // An error box whose only button is Abort; start-up then ends with exit code 1.
    virtual void fatalError(const QString& text) = 0;
    // A question with the buttons Yes and Abort; true for Yes.
    virtual bool confirmKill(const QString& question) = 0;
    // The credential dialog of the login.
    virtual CredentialPrompt& credentialPrompt() = 0;
    // Creates the windows in their order; the settings default to metric units when none are chosen.
    virtual void createWindows(ConfFiles& conf) = 0;
    // Brings the main window to the front, when it exists.
    virtual void bringToFront() = 0;
    // The update check as at start-up.
    virtual void checkForUpdate() = 0;
    // Makes the main window's settings storage, then loads the command line's scan files. A command
    // line with a usage option never gets here: the start-up prints the usage and ends with code 3.
    virtual void processCommandLine(const CommandLine& commandLine) = 0;
    // Runs the event loop; its result is the exit code.
    virtual int runEventLoop() = 0;
    // Ends the event loop, and any dialog's, with exitCode.
    virtual void quit(int exitCode) = 0;
    // No operator answers (the report mode): a running instance is left alone; this run says so on
    // the standard error and ends with code 2 before it reads any configuration.
    virtual bool unattended() const { return false; }
    // Runs wait, which blocks, while a busy window with the caption shows that start-up waits.
    virtual void waitBusy(const QString& caption, const std::function<void()>& wait)
    {
        (void)caption;
        wait();
    }
};

// The running program: its file name without extension and its folder.
ProgramInfo RunningProgram();

struct StartupOptions {
    QStringList arguments; // without the program's name (hbx/app/command_line.h)
    ProgramInfo program = RunningProgram();
    QString instanceId = QStringLiteral("BrelixCodascope");
    platform::InstanceLockFolders lockFolders = platform::InstanceLockFolders::standard();
    // How long a stopped instance may take to free the locks.
    std::chrono::milliseconds stopWaitLimit{30000};
    CredentialCheck relaunch; // the login's start as another account; empty: RelaunchAsUser
    platform::LoginProofPlace loginProof = platform::LoginProofPlace::standard();
};

// Runs the program from its first step to its last; the result is the exit code.
int RunProgram(StartupUi& ui, const StartupOptions& options);

// Ends the program at once from inside a window's event loop (a question that no operator can
// answer), on the main thread: the audit record of the end is written as at every end, then the
// process exits with exitCode, without unwinding the windows and threads it is inside of.
[[noreturn]] void EndRunNow(int exitCode);

// "Brelix Codascope": the application title.
QString ApplicationTitle(const ProgramInfo& program);

} // namespace hbx::app
