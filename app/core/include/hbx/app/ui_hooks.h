// The messages and questions of the core reach the operator through hooks that the user interface
// installs. The core shows no dialog itself; without hooks the texts go to standard error.
#pragma once

#include <QString>

#include <functional>

namespace hbx::app {

enum class FailureAnswer { Abort, Retry };

struct UiHooks {
    // An error box whose only button is Close.
    std::function<void(const QString& text)> showError;
    // A question with the error icon and the buttons Abort and Retry (the audit log's prompt).
    std::function<FailureAnswer(const QString& caption, const QString& text)> abortRetry;
    // The crash message, a plain box; the process ends when it returns.
    std::function<void(const QString& text)> showCrash;
};

// Process-wide: the user interface installs its hooks once at start-up; a hook left empty falls
// back to standard error (and abortRetry to Abort). Installing replaces all three.
void installUiHooks(UiHooks hooks);

// The hooks are called on the main thread: from another thread through a blocking queued call
// while the main thread runs its event loop (directly when there is no application object).
void showError(const QString& text);
FailureAnswer askAbortRetry(const QString& caption, const QString& text);
void showCrash(const QString& text);

// Runs fn on the thread of the application object and waits for it.
void runOnMainThread(const std::function<void()>& fn);

} // namespace hbx::app
