// The main window's side of the readers: the Choose menu following hot-plug events, the active
// reader with its calibration warnings, the reader's trigger, and the crop rectangle kept per reader
// in the settings file.
#include "hbx/ui/frm_main.h"

#include "frm_main_text.h"
#include "hbx/app/conf_files.h"
#include "hbx/app/engine_errors.h"
#include "hbx/app/hbx_verifier.h"
#include "hbx/app/reader_driver.h"
#include "hbx/app/shared_ini.h"
#include "hbx/ui/camera_view.h"
#include "hbx/ui/dialogs.h"
#include "hbx/ui/frm_reader_info.h"
#include "hbx/ui/frm_settings.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QMenu>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <cstdlib>

namespace hbx::ui {

namespace {

// Serials as the menu, the status line and the settings file's sections show them.
QString SerialText(uint32_t serial)
{
    return QStringLiteral("%1").arg(serial, 5, 16, QLatin1Char('0')).toUpper();
}

QString CropSection(const QString& reader)
{
    return QStringLiteral("CropRect.") + reader;
}

constexpr int64_t kSecondsPerDay = 24 * 60 * 60;

} // namespace

void FrmMain::showError(const QString& text)
{
    dialogs_.message(this, QMessageBox::Critical, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
}

void FrmMain::queue(std::function<void()> fn)
{
    if (closing_)
        return;
    // Queued calls to a window that is gone are dropped with it.
    QMetaObject::invokeMethod(this, [this, fn = std::move(fn)] {
        if (!closing_)
            fn();
    }, Qt::QueuedConnection);
}

void FrmMain::StartReaders()
{
    Verifier->SetOnReaderChange(app::NotifyEvent::bind<&FrmMain::ReaderListChanged>(this));
    CurrentReader.clear();
    if (ReaderInfoWindow != nullptr)
        ReaderInfoWindow->OnSelectReader = [this](int index) { SelectReader(index); };
    UpdateReaderList();
    Verifier->SetOnTrigger(app::NotifyEvent::bind<&FrmMain::ReaderTriggerPressed>(this));
}

void FrmMain::ReaderListChanged(void*)
{
    // Arrival or removal alike: the list is enumerated again.
    queue([this] { UpdateReaderList(); });
}

void FrmMain::UpdateReaderList()
{
    MIReaderChoose->clear();
    if (ReaderInfoWindow != nullptr) {
        ReaderInfoWindow->ClearReaderInfo();
        const QSignalBlocker quiet(ReaderInfoWindow->LBChooseReader);
        ReaderInfoWindow->LBChooseReader->clear();
    }
    app::SerialNumberArray serials;
    try {
        Verifier->EnumReaders(serials);
    } catch (const app::HBXException& e) {
        showError(e.Message());
        return;
    }
    ReaderSerials = serials;
    SetStatusText(QStringLiteral("%1: %2").arg(trMain("Found readers")).arg(ReaderSerials.size()));

    if (ReaderSerials.empty() && Verifier->HasDriverProblem() &&
        dialogs_.message(this, QMessageBox::Question, QApplication::applicationDisplayName(),
                         trMain("Detected a reader without a driver, would you like to install the driver?"),
                         QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        app::InstallReaderDriver(programFolder_);

    MIReaderChoose->menuAction()->setEnabled(true);
    for (uint32_t serial : ReaderSerials) {
        QAction* item = MIReaderChoose->addAction(SerialText(serial));
        item->setCheckable(true);
        item->setChecked(item->text() == CurrentReader);
        if (ReaderInfoWindow != nullptr) {
            const QSignalBlocker quiet(ReaderInfoWindow->LBChooseReader);
            ReaderInfoWindow->LBChooseReader->addItem(item->text());
            if (item->isChecked())
                ReaderInfoWindow->SetSelectedReader(ReaderInfoWindow->LBChooseReader->count() - 1);
        }
        connect(item, &QAction::triggered, this, [this, item] { MIReaderItemClick(item); });
    }

    if (ReaderSerials.size() == 1 && SerialText(ReaderSerials[0]) != CurrentReader)
        SelectReader(0);
    if (ReaderSerials.empty()) {
        StopScanning(false);
        CurrentReader.clear();
        Enter(MainEvent::NoReaderLeft);
    }
}

void FrmMain::MIReaderItemClick(QAction* item)
{
    if (item->text() != CurrentReader)
        SelectReader(int(MIReaderChoose->actions().indexOf(item)));
    else
        item->setChecked(true); // choosing the active reader again keeps it checked
}

void FrmMain::SelectReader(int index)
{
    StopScanning(true);
    if (index < 0 || size_t(index) >= ReaderSerials.size())
        return;
    if (!CurrentReader.isEmpty()) {
        Verifier->Deactivate();
        CurrentReader.clear();
    }
    const QList<QAction*> items = MIReaderChoose->actions();
    for (QAction* item : items)
        item->setChecked(false);
    try {
        Verifier->Activate(ReaderSerials[size_t(index)]);
    } catch (const app::HBXException& e) {
        showError(e.Message());
        return;
    }
    CurrentReader = SerialText(ReaderSerials[size_t(index)]);
    QString text = QStringLiteral("%1: %2").arg(trMain("Selected reader"), CurrentReader);
    if (CheckCalibration())
        text += QStringLiteral(" \u2013 ") +
                trMain("Last calibrated: %1")
                    .arg(app::HbxVerifier::UnixTimeToText(Verifier->ReaderInfo().user_time, false));
    SetStatusText(text);
    if (index < items.size())
        items[index]->setChecked(true);
    if (ReaderInfoWindow != nullptr) {
        ReaderInfoWindow->SetSelectedReader(index);
        ReaderInfoWindow->ShowReaderInfo(Verifier->ReaderInfo());
    }
    EnablingFacts facts;
    facts.readerActive = true;
    Enter(MainEvent::ReaderSelected, facts);
    LoadCropRect();
}

bool FrmMain::CheckCalibration()
{
    int days = 0;
    if (Settings == nullptr || !Settings->GetCalibRemindDays(days))
        days = 0;
    const int64_t t = Verifier->ReaderInfo().user_time;
    if (t <= 0) {
        dialogs_.message(this, QMessageBox::Information, QApplication::applicationDisplayName(),
                         trMain("Reader not calibrated.  Please calibrate before using."), QMessageBox::Ok);
        return false;
    }
    // Whole days, as a calendar would count them between the two moments.
    const int64_t age = std::llabs(QDateTime::currentSecsSinceEpoch() - t) / kSecondsPerDay;
    if (days > 0 && age >= days) {
        dialogs_.message(this, QMessageBox::Warning,
                         trMain("Last calibrated: %1").arg(app::HbxVerifier::UnixTimeToText(t, false)),
                         trMain("Reader calibration expired.  Please recalibrate."), QMessageBox::Ok);
        return false;
    }
    return true;
}

void FrmMain::ReaderTriggerPressed(void*)
{
    // A window disabled by a busy procedure takes no trigger; a modal dialog is judged on the main
    // thread, where the calibration dialog may still take it.
    if (windowEnabled_)
        queue([this] { ActTriggerPress->trigger(); });
}

void FrmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        windowEnabled_ = isEnabled();
}

void FrmMain::ActTriggerPressExecute()
{
    if (ArmSessionLock)
        ArmSessionLock(); // the trigger is the operator's activity too
    if (Calibrating) {
        PressCalibrationStart();
        return;
    }
    if (QApplication::activeModalWidget() != nullptr)
        return;
    for (QAction* a : {ActStartScanning, ActDecode, ActCancelDecode})
        if (a->isEnabled()) {
            a->trigger();
            return;
        }
}

void FrmMain::PBImageMouseDown(QMouseEvent* event)
{
    if (!ActStopScanning->isEnabled())
        return;
    if (event->button() == Qt::RightButton) {
        CropRect = {};
        SetStatusText(trMain("Scanning (click on the image to crop)..."));
    } else if (event->button() == Qt::LeftButton && LiveFrameShown) {
        const QPoint p = PBImage->ViewToImage(event->position().toPoint());
        const int w = PBImage->ImageWidth();
        const int h = PBImage->ImageHeight();
        const int cx = w / 2;
        const int cy = h / 2;
        const int dx = std::abs(p.x() - cx);
        const int dy = std::abs(p.y() - cy);
        CropRect = {std::max(cx - dx, 0), std::max(cy - dy, 0), std::min(cx + dx, w - 1), std::min(cy + dy, h - 1)};
        SetStatusText(trMain("Scanning (left click to adjust cropping, right click to reset)..."));
    }
}

void FrmMain::StopScanning(bool wait)
{
    ActStopScanning->setEnabled(false);
    // The live frames enabled Decode; until the scan has ended there is no image to decode (the end
    // enables it again when a full frame came).
    if (Verifier->Scanning())
        ActDecode->setEnabled(false);
    Verifier->SetScanROI(CropRect);
    Verifier->StopScanning(wait);
    if (!Calibrating)
        SaveCropRect();
}

void FrmMain::LoadCropRect()
{
    CropRect = {};
    SavedCropRect = {};
    if (CurrentReader.isEmpty() || !conf_.Settings.Readable)
        return;
    const auto ini = app::SharedIniFile(conf_.Settings.FileName);
    const QString section = CropSection(CurrentReader);
    CropRect = {ini->readInteger(section, QStringLiteral("Left"), 0), ini->readInteger(section, QStringLiteral("Top"), 0),
                ini->readInteger(section, QStringLiteral("Right"), 0),
                ini->readInteger(section, QStringLiteral("Bottom"), 0)};
    SavedCropRect = CropRect;
}

void FrmMain::SaveCropRect()
{
    if (CurrentReader.isEmpty() || !conf_.Settings.Writable || CropRect == SavedCropRect)
        return;
    // Through the object the window's stored properties use: a copy of its own would be undone when
    // that object next writes the file from what it read at start.
    const auto ini = app::SharedIniFile(conf_.Settings.FileName);
    const QString section = CropSection(CurrentReader);
    ini->writeInteger(section, QStringLiteral("Left"), CropRect.Left);
    ini->writeInteger(section, QStringLiteral("Top"), CropRect.Top);
    ini->writeInteger(section, QStringLiteral("Right"), CropRect.Right);
    ini->writeInteger(section, QStringLiteral("Bottom"), CropRect.Bottom);
    if (ini->flush())
        SavedCropRect = CropRect;
}

} // namespace hbx::ui
