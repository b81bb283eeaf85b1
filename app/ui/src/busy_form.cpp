/*
 * Builds the window shown while the main thread is busy and gives the core hooks to create it and
 * to disable and re-enable the owner's form. The core passes owners as plain QObjects, so each
 * hook casts to a widget first and copes with none.
 */
#include "hbx/ui/busy_form.h"

#include "hbx/app/run_in_thread.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace hbx::ui {

namespace {

constexpr int kSpacing = 20;

// The owner when it is a form (a window of its own), else none: only a form is disabled.
QWidget* formOf(QObject* owner)
{
    auto* w = qobject_cast<QWidget*>(owner);
    return w != nullptr && w->isWindow() ? w : nullptr;
}

} // namespace

// The caller owns the result and must destroy it before the owner's window, because Qt deletes
// children with their parent.
std::unique_ptr<QWidget> CreateBusyForm(const QString& caption, QWidget* owner)
{
    QWidget* form = owner != nullptr ? owner->window() : nullptr;
    auto busy = std::make_unique<QWidget>(form, Qt::SplashScreen | Qt::FramelessWindowHint);
    // Blocks no input itself; that is left to disabling the owner form.
    busy->setWindowModality(Qt::NonModal);
    busy->setAttribute(Qt::WA_ShowWithoutActivating);

    auto* layout = new QVBoxLayout(busy.get());
    layout->setContentsMargins(kSpacing, kSpacing, kSpacing, kSpacing);
    layout->setSpacing(kSpacing);
    auto* label = new QLabel(caption, busy.get());
    label->setObjectName(QStringLiteral("caption"));
    const QScreen* screen = form != nullptr && form->screen() != nullptr ? form->screen() : QApplication::primaryScreen();
    // Half the form's width, else half the screen's: over an 800 pixel form, a caption wider than
    // 400 wraps at 400.
    const int limit = form != nullptr ? form->width() / 2 : (screen != nullptr ? screen->geometry().width() / 2 : 0);
    if (limit > 0 && label->sizeHint().width() > limit) {
        label->setWordWrap(true);
        label->setFixedWidth(limit);
    }
    layout->addWidget(label);
    auto* bar = new QProgressBar(busy.get());
    bar->setRange(0, 0); // no known end: the bar just moves
    bar->setTextVisible(false);
    layout->addWidget(bar);
    busy->adjustSize();
    if (form != nullptr)
        busy->move(form->geometry().center() - busy->rect().center());
    busy->show();
    QApplication::processEvents(); // paint it now: the main thread may not return to its loop soon
    return busy;
}

void installBusyForm()
{
    app::BusyFormHooks hooks;
    hooks.createBusyForm = [](const QString& caption, QObject* owner) -> std::unique_ptr<QObject> {
        return CreateBusyForm(caption, qobject_cast<QWidget*>(owner));
    };
    hooks.disableOwnerForm = [](QObject* owner) {
        QWidget* form = formOf(owner);
        // False means nothing was changed, also when the form was already disabled.
        if (form == nullptr || !form->isEnabled())
            return false;
        form->setEnabled(false);
        return true;
    };
    // Enables unconditionally, so it should follow only a disableOwnerForm that returned true.
    hooks.enableOwnerForm = [](QObject* owner) {
        if (QWidget* form = formOf(owner))
            form->setEnabled(true);
    };
    app::installBusyFormHooks(std::move(hooks));
}

} // namespace hbx::ui
