/*
 * Passes messages and questions to hooks installed by the user interface, and falls back to
 * standard error when the hook needed is not set. Each call takes the current hooks into a local,
 * tests the one it needs and runs it on the application's thread, so a worker waits there until
 * the operator has answered.
 */
#include "hbx/app/ui_hooks.h"

#include "installed_hooks.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace hbx::app {

namespace {

InstalledHooks<UiHooks>& uiHooks()
{
    static InstalledHooks<UiHooks> hooks;
    return hooks;
}

UiHooks current()
{
    return uiHooks().get();
}

void toStderr(const QString& text)
{
    const QByteArray b = text.toUtf8();
    std::fprintf(stderr, "%s\n", b.constData());
    std::fflush(stderr);
}

// A message hook on the main thread, or standard error without one.
void showThrough(std::function<void(const QString&)> UiHooks::*hook, const QString& text)
{
    const UiHooks h = current();
    if (!(h.*hook)) {
        toStderr(text);
        return;
    }
    runOnMainThread([&] { (h.*hook)(text); });
}

} // namespace

void installUiHooks(UiHooks hooks)
{
    uiHooks().set(std::move(hooks));
}

void runOnMainThread(const std::function<void()>& fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to the caller's own thread would deadlock, so that case runs
    // directly, as does a call without an application object.
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

void showError(const QString& text)
{
    showThrough(&UiHooks::showError, text);
}

FailureAnswer askAbortRetry(const QString& caption, const QString& text)
{
    const UiHooks h = current();
    if (!h.abortRetry) {
        toStderr(caption + QStringLiteral(": ") + text);
        return FailureAnswer::Abort;
    }
    // Stays Abort if the call is never delivered.
    FailureAnswer answer = FailureAnswer::Abort;
    runOnMainThread([&] { answer = h.abortRetry(caption, text); });
    return answer;
}

void showCrash(const QString& text)
{
    showThrough(&UiHooks::showCrash, text);
}

} // namespace hbx::app
