/*
 * Shows the properties of one reader as a two-column table inside a stay-on-top window, next to a
 * list for choosing a reader. A change of row in the list is reported as an index through
 * OnSelectReader; the window loads no data for it and waits for ShowReaderInfo to be called. That
 * call rebuilds the table in the frame and refits the window. The labels are destroyed and made
 * anew at every rebuild, so pointers to them must not be kept across one.
 */
#include "hbx/ui/frm_reader_info.h"

#include "hbx/app/hbx_verifier.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

namespace hbx::ui {

namespace {

// Texts of the frame are looked up under ReaderInfoFrame, separate from the window's own context
// FrmReaderInfo; a translation filed under the wrong one is not found.
QString trFrame(const char* s)
{
    return QCoreApplication::translate("ReaderInfoFrame", s);
}

// Zero stands for no calibration and is caught first, because as a Unix time it is a valid moment,
// the start of 1970.
QString calibrationTime(int64_t time)
{
    return time == 0 ? trFrame("Not calibrated") : app::HbxVerifier::UnixTimeToText(time, false);
}

} // namespace

FrameReaderInfo::FrameReaderInfo(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(5);
}

// Empties the grid for a rebuild. The cast relies on the constructor having installed a
// QGridLayout.
void FrameReaderInfo::Clear()
{
    auto* grid = static_cast<QGridLayout*>(layout());
    while (QLayoutItem* item = grid->takeAt(0)) {
        // takeAt hands over the layout item alone; the label is still a child of the frame and
        // would stay visible if it were not deleted too, before the item that leads to it.
        delete item->widget();
        delete item;
    }
    // A grid keeps its row count and stretches after its items are gone. The short form leaves the
    // stretch on row 3; without this reset the full form, which uses rows 0 to 4, would get a gap
    // there.
    for (int row = 0; row < grid->rowCount(); ++row)
        grid->setRowStretch(row, 0);
}

// Rebuilds the table from info. The serial is padded to five hex digits, so 0x1A2 reads 001a2.
void FrameReaderInfo::ShowInfo(const hbxr_info& info, bool shortForm)
{
    Clear();
    struct Row {
        const char* name;
        QString caption;
        QString value;
        bool inShortForm;
    };
    // The high byte is the part before the dot and the low byte the part after, both in hex:
    // 0x0102 reads 1.02.
    const auto firmware = uint16_t(info.firmware_version);
    // The simulated reader is said to be one wherever it is named: its grades are no real reader's.
    QString serial = QStringLiteral("%1").arg(info.serial, 5, 16, QLatin1Char('0'));
    if (info.simulated != 0)
        serial = trFrame("%1 (simulated)").arg(serial);
    // Array order is display order. The name gives the object names of both labels, such as
    // LSerial and LSerialVal.
    const Row rows[] = {
        {"LSerial", trFrame("Serial Number"), serial, true},
        {"LImgDim", trFrame("Image Dimensions"), QStringLiteral("%1 x %2").arg(info.width).arg(info.height), false},
        {"LFirmware", trFrame("Firmware"),
         QStringLiteral("%1.%2").arg(firmware >> 8, 0, 16).arg(firmware & 0xFF, 2, 16, QLatin1Char('0')), false},
        {"LFactCalTime", trFrame("Factory Configuration"), calibrationTime(info.factory_time), true},
        {"LUserCalTime", trFrame("User Calibration"), calibrationTime(info.user_time), true},
    };
    auto* grid = static_cast<QGridLayout*>(layout());
    int line = 0;
    for (const Row& row : rows) {
        // A skipped row does not advance line, so the short form has no empty rows in between.
        if (shortForm && !row.inShortForm)
            continue;
        auto* label = new QLabel(row.caption, this);
        label->setObjectName(QString::fromLatin1(row.name));
        auto* value = new QLabel(row.value, this);
        value->setObjectName(QString::fromLatin1(row.name) + QStringLiteral("Val"));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(label, line, 0);
        grid->addWidget(value, line, 1);
        ++line;
    }
    // The rows keep together at the top however tall the frame is.
    grid->setRowStretch(line, 1);
}

FrmReaderInfo::FrmReaderInfo(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FrmReaderInfo"));
    setWindowTitle(QCoreApplication::translate("FrmReaderInfo", "Reader Info"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSizeConstraint(QLayout::SetFixedSize); // the window takes its contents' size

    GBChooseReader = new QGroupBox(QCoreApplication::translate("FrmReaderInfo", "Choose Reader"), this);
    GBChooseReader->setObjectName(QStringLiteral("GBChooseReader"));
    auto* chooseLayout = new QVBoxLayout(GBChooseReader);
    chooseLayout->setContentsMargins(10, 10, 10, 10);
    LBChooseReader = new QListWidget(GBChooseReader);
    LBChooseReader->setObjectName(QStringLiteral("LBChooseReader"));
    chooseLayout->addWidget(LBChooseReader);
    layout->addWidget(GBChooseReader);

    GBReaderInfo = new QGroupBox(QCoreApplication::translate("FrmReaderInfo", "Reader Properties"), this);
    GBReaderInfo->setObjectName(QStringLiteral("GBReaderInfo"));
    auto* infoLayout = new QVBoxLayout(GBReaderInfo);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    Frame = new FrameReaderInfo(GBReaderInfo);
    Frame->setObjectName(QStringLiteral("FrameReaderInfo"));
    infoLayout->addWidget(Frame);
    layout->addWidget(GBReaderInfo);

    // currentRowChanged also fires when code changes the row, which is why SetSelectedReader
    // blocks the list's signals.
    connect(LBChooseReader, &QListWidget::currentRowChanged, this, [this] { LBChooseReaderSelectionChange(); });
}

void FrmReaderInfo::ShowReaderInfo(const hbxr_info& info)
{
    Frame->ShowInfo(info, false);
    frameEmpty_ = false;
    FitToFrame();
}

void FrmReaderInfo::ClearReaderInfo()
{
    Frame->Clear();
    frameEmpty_ = true;
}

void FrmReaderInfo::SetSelectedReader(int index)
{
    const QSignalBlocker quiet(LBChooseReader);
    LBChooseReader->setCurrentRow(index);
}

// The frame's layout is activated first so that its size hint counts the new labels before the
// window adjusts to it. An empty frame causes no refit.
void FrmReaderInfo::FitToFrame()
{
    if (frameEmpty_)
        return;
    Frame->layout()->activate();
    adjustSize();
}

// The index is -1 when the list has no current row, so a handler must accept that.
void FrmReaderInfo::LBChooseReaderSelectionChange()
{
    if (OnSelectReader)
        OnSelectReader(LBChooseReader->currentRow());
}

void FrmReaderInfo::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FrmReaderInfo::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Fitting comes before centring, which uses the window's size.
    FitToFrame();
    // Centred on the screen when first shown; afterwards where the operator left it.
    if (!placed_) {
        placed_ = true;
        if (const QScreen* s = screen())
            move(s->availableGeometry().center() - rect().center());
    }
}

} // namespace hbx::ui
