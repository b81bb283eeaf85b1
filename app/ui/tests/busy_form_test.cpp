// The busy window as RunInThread shows it: only for a slow procedure, over a disabled owner form
// that is enabled again afterwards, with the caption wrapped at half the owner's width.
#include "hbx/app/run_in_thread.h"
#include "hbx/ui/busy_form.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace hbx;

namespace {

// The visible busy windows: top-level widgets holding a caption label.
QList<QWidget*> busyWindows()
{
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->findChild<QLabel*>(QStringLiteral("caption"), Qt::FindDirectChildrenOnly) != nullptr)
            found.append(w);
    return found;
}

} // namespace

TEST(BusyForm, LayoutAndWrapping)
{
    QWidget owner;
    owner.resize(400, 300);
    owner.show();

    const auto shortForm = ui::CreateBusyForm(QStringLiteral("Saving..."), &owner);
    EXPECT_TRUE(shortForm->isVisible());
    EXPECT_TRUE(shortForm->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(shortForm->parentWidget(), &owner);
    const auto* label = shortForm->findChild<QLabel*>(QStringLiteral("caption"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Saving..."));
    EXPECT_FALSE(label->wordWrap());
    const auto* bar = shortForm->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0); // moves without an end
    EXPECT_LT(label->geometry().bottom(), bar->geometry().top());

    const QString longCaption = QStringLiteral("Exporting the audit log of this station to a file, ").repeated(4);
    const auto longForm = ui::CreateBusyForm(longCaption, &owner);
    const auto* wrapped = longForm->findChild<QLabel*>(QStringLiteral("caption"));
    ASSERT_NE(wrapped, nullptr);
    EXPECT_TRUE(wrapped->wordWrap());
    EXPECT_EQ(wrapped->width(), 200);

    // Without an owner, half the screen.
    const auto alone = ui::CreateBusyForm(longCaption.repeated(8), nullptr);
    const auto* screenWide = alone->findChild<QLabel*>(QStringLiteral("caption"));
    ASSERT_NE(screenWide, nullptr);
    EXPECT_EQ(screenWide->width(), QApplication::primaryScreen()->geometry().width() / 2);
}

TEST(BusyForm, ShownByRunInThreadOnlyForASlowProcedure)
{
    ui::installBusyForm();
    QWidget owner;
    owner.resize(400, 300);
    owner.show();

    // Fast: no window, and the owner is usable again afterwards.
    bool ownerDisabled = false;
    app::RunInThread([] {}, QStringLiteral("Saving..."), &owner, 5000);
    EXPECT_TRUE(busyWindows().isEmpty());
    EXPECT_TRUE(owner.isEnabled());

    // Slow: the procedure waits until the main thread has seen the window over a disabled owner.
    std::mutex m;
    std::condition_variable changed;
    bool seen = false;
    QString caption;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        const auto windows = busyWindows();
        if (windows.size() == 1) {
            caption = windows[0]->findChild<QLabel*>(QStringLiteral("caption"))->text();
            ownerDisabled = !owner.isEnabled();
            std::lock_guard lock(m);
            seen = true;
            changed.notify_all();
        }
    });
    look.start(5);
    app::RunInThread(
        [&] {
            std::unique_lock lock(m);
            changed.wait_for(lock, std::chrono::seconds(20), [&] { return seen; });
        },
        QStringLiteral("Saving scan..."), &owner, 100);
    look.stop();
    EXPECT_TRUE(seen);
    EXPECT_EQ(caption, QStringLiteral("Saving scan..."));
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(owner.isEnabled());
    QApplication::processEvents();
    EXPECT_TRUE(busyWindows().isEmpty()); // closed and freed
    app::installBusyFormHooks({});
}
