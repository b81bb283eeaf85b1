// The engine's slow operations (saving scans and reports behind the busy window, a verification) on
// a worker thread, with their failure raised again on the main thread, where the caller reports it.
#pragma once

#include "hbx/app/engine_errors.h"
#include "hbx/app/run_in_thread.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace hbx::ui {

// How long an operation may take before the busy window shows.
constexpr int kEngineBusyDelayMs = 100;

// Runs op through run, which calls the procedure it is given on a worker thread and returns once it
// has finished; op's failure is raised again here.
template <class Run>
void RunEngineCatching(Run&& run, const std::function<void()>& op)
{
    std::optional<QString> failure;
    run([&] {
        try {
            op();
        } catch (const app::HBXException& e) {
            failure = e.Message();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    });
    if (failure)
        throw app::HBXException(*failure);
}

inline void RunEngineInThread(QObject* owner, const QString& caption, const std::function<void()>& op)
{
    RunEngineCatching(
        [&](const std::function<void()>& proc) { app::RunInThread(proc, caption, owner, kEngineBusyDelayMs); }, op);
}

} // namespace hbx::ui
