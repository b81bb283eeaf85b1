// The main window with the simulated reader: a station whose windows are made and shown, readers
// attached by the test, scans and decodes waited for while the event loop runs, and clicks on the
// camera image in image pixels.
#pragma once

#include "station.h"

#include "hbx/app/ini_file.h"
#include "hbx/ui/camera_view.h"
#include "hbx/ui/windows.h"

#include <hbx/reader_sim.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QThread>

#include <functional>
#include <memory>

namespace hbx::ui::test {

inline int64_t daysAgo(double days)
{
    return QDateTime::currentSecsSinceEpoch() - int64_t(days * 86400);
}

// A station with the program's windows shown and no reader attached; readers the test attaches
// have a user calibration of the given age when it seeds one.
class ReaderStation {
public:
    void seedCalibration(uint32_t serial, int64_t time)
    {
        calibrations_ += QStringLiteral("[%1]\ntime=%2\ncalmin=1000\ncalmax=60000\n")
                             .arg(serial, 5, 16, QLatin1Char('0'))
                             .arg(time)
                             .toUtf8();
    }
    FrmMain& start(const QByteArray& settings = {})
    {
        if (!settings.isEmpty())
            station.seedSettings(settings);
        app::ConfFiles& conf = station.open();
        station.seed(conf.Reader.FileName, readFile(conf.Reader.FileName) + "\n" + calibrations_);
        // No reader before the window watches for them.
        hbxr_sim_reset();
        windows = CreateWindows(conf, station.dialogs, options);
        FrmMain& w = *windows->mainWindow;
        w.resize(1280, 900);
        w.show();
        EXPECT_TRUE(waitFor([&] { return w.statusText().startsWith(QStringLiteral("Found readers")); }));
        return w;
    }
    FrmMain& w() { return *windows->mainWindow; }
    // Started with the reader (12345 unless given), calibrated a day ago, attached and selected; its id.
    int startWithReader(uint32_t serial = 0x12345, const QByteArray& settings = {})
    {
        seedCalibration(serial, daysAgo(1));
        FrmMain& main = start(settings);
        const int id = hbxr_sim_attach(HBXR_SIM_FACTORY, serial);
        const QString name = QStringLiteral("%1").arg(serial, 5, 16, QLatin1Char('0')).toUpper();
        EXPECT_TRUE(waitFor([&] { return main.CurrentReader == name; }));
        return id;
    }
    QStringList messages() const
    {
        QStringList out;
        for (const auto& a : station.dialogs.asked)
            out << a.text;
        return out;
    }
    bool startScanning()
    {
        w().ActStartScanning->trigger();
        return waitFor([&] { return w().LiveFrameShown; });
    }
    bool decodeFinished()
    {
        return waitFor([&] { return w().statusText().startsWith(QStringLiteral("Found codes")); });
    }

    Station station;
    FrmMain::Options options = stageOptions();
    std::unique_ptr<Windows> windows;

private:
    QByteArray calibrations_;
};


inline void click(CameraView* view, QPoint imagePoint, Qt::MouseButton button)
{
    const QPointF at = view->ImageToView(imagePoint);
    QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
}

} // namespace hbx::ui::test
