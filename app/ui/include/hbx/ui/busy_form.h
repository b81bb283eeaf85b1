// The busy window: shown over a form while a slow procedure runs on a worker thread (RunInThread of
// hbx/app/run_in_thread.h), so the operator sees the program is working and cannot use the form.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace hbx::ui {

// A borderless window owned by owner's form: the caption above a progress bar that only says "busy".
// A caption wider than half the owner form (half the screen without one) wraps at that width. The
// window is shown at once and painted before this returns; destroying it closes it.
std::unique_ptr<QWidget> CreateBusyForm(const QString& caption, QWidget* owner);

// Installs the busy window and the disabling of the owner form as RunInThread's hooks; the program
// does this once at start-up.
void installBusyForm();

} // namespace hbx::ui
