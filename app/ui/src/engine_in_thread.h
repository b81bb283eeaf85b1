// The engine's slow operations (saving scans and reports) on a worker thread behind the busy window,
// with their failure raised again on the main thread, where the caller reports it.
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

inline void RunEngineInThread(QObject* owner, const QString& caption, const std::function<void()>& op)
{
    std::optional<QString> failure;
    app::RunInThread(
        [&] {
            try {
                op();
            } catch (const app::HBXException& e) {
                failure = e.Message();
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
        },
        caption, owner, kEngineBusyDelayMs);
    if (failure)
        throw app::HBXException(*failure);
}

} // namespace hbx::ui
