// The reader information frame and window, and the main window's command that shows them.
#include "hbx/ui/frm_reader_info.h"
#include "hbx/ui/windows.h"

#include "harness/station.h"
#include "hbx/app/hbx_verifier.h"

#include <hbx/reader_sim.h>

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

using hbx::ui::FrameReaderInfo;
using hbx::ui::FrmReaderInfo;

namespace {

// The frame's rows as "label=value", in order.
QStringList rows(const QWidget& frame)
{
    QStringList out;
    for (const QLabel* l : frame.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (l->objectName().endsWith(QStringLiteral("Val")))
            continue;
        const auto* value = frame.findChild<QLabel*>(l->objectName() + QStringLiteral("Val"));
        out << l->objectName() + QLatin1Char('=') + (value != nullptr ? value->text() : QStringLiteral("?"));
    }
    return out;
}

hbxr_info sampleInfo()
{
    hbxr_info info{};
    info.serial = 0x1A2B;
    info.width = 1280;
    info.height = 960;
    info.firmware_version = 0x0102;
    info.factory_time = 0;
    info.user_time = 0;
    return info;
}

} // namespace

TEST(FrameReaderInfo, FullAndShortForms)
{
    FrameReaderInfo frame;
    hbxr_info info = sampleInfo();
    frame.ShowInfo(info, false);
    EXPECT_EQ(rows(frame), (QStringList{QStringLiteral("LSerial=01a2b"), QStringLiteral("LImgDim=1280 x 960"),
                                        QStringLiteral("LFirmware=1.02"), QStringLiteral("LFactCalTime=Not calibrated"),
                                        QStringLiteral("LUserCalTime=Not calibrated")}));
    EXPECT_EQ(frame.findChild<QLabel*>(QStringLiteral("LFirmware"))->text(), QStringLiteral("Firmware"));

    // Showing again replaces the rows; the short form has serial and the two times only.
    info.factory_time = 1705276800; // 2024-01-15 00:00 UTC
    info.firmware_version = 0x0A0F;
    frame.ShowInfo(info, true);
    const QStringList shortRows = rows(frame);
    ASSERT_EQ(shortRows.size(), 3);
    EXPECT_EQ(shortRows[0], QStringLiteral("LSerial=01a2b"));
    EXPECT_EQ(shortRows[1], QStringLiteral("LFactCalTime=") + hbx::app::HbxVerifier::UnixTimeToText(1705276800, false));
    EXPECT_EQ(shortRows[2], QStringLiteral("LUserCalTime=Not calibrated"));

    frame.ShowInfo(info, false);
    EXPECT_TRUE(rows(frame).contains(QStringLiteral("LFirmware=a.0f")));
    // A simulated reader is said to be one, in both forms: its grades are no real reader's.
    info.simulated = 1;
    frame.ShowInfo(info, true);
    EXPECT_EQ(rows(frame)[0], QStringLiteral("LSerial=01a2b (simulated)"));
    frame.Clear();
    EXPECT_TRUE(frame.findChildren<QLabel*>().isEmpty());
}

// Selecting an entry from the program does not tell the main window; the operator's choice does.
// Escape closes the window.
TEST(FrmReaderInfo, SelectionAndEscape)
{
    FrmReaderInfo w;
    std::vector<int> chosen;
    w.OnSelectReader = [&](int index) { chosen.push_back(index); };
    w.LBChooseReader->addItems({QStringLiteral("05100"), QStringLiteral("0ABCD")});
    w.SetSelectedReader(1);
    EXPECT_EQ(w.LBChooseReader->currentRow(), 1);
    EXPECT_TRUE(chosen.empty());
    w.LBChooseReader->setCurrentRow(0);
    EXPECT_EQ(chosen, std::vector<int>{0});

    w.ShowReaderInfo(sampleInfo());
    w.show();
    QApplication::processEvents();
    EXPECT_GE(w.GBReaderInfo->width(), w.Frame->sizeHint().width());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &escape);
    EXPECT_FALSE(w.isVisible());
}

// The main window's Reader Info command shows the active reader's record, or an empty frame without
// a reader.
TEST(FrmReaderInfo, MainWindowCommandShowsTheActiveReader)
{
    hbx::ui::test::Station station;
    // The program's simulated reader as the library starts with it, whatever earlier tests of the
    // process attached, calibrated or removed.
    hbxr_sim_reset();
    ASSERT_GT(hbxr_sim_attach(HBXR_SIM_PROGRAM, HBXR_SIM_PROGRAM_SERIAL), 0);
    auto windows = hbx::ui::CreateWindows(station.open(), station.dialogs,
                                          hbx::ui::FrmMain::Options{QStringLiteral(HBX_STAGE_DIR)});
    hbx::ui::FrmMain& main = *windows->mainWindow;
    main.ActReaderInfo->trigger();
    ASSERT_TRUE(windows->readerInfo->isVisible());
    EXPECT_TRUE(rows(*windows->readerInfo->Frame).isEmpty());
    windows->readerInfo->close();

    main.verifier().Activate(HBXR_SIM_PROGRAM_SERIAL);
    main.CurrentReader = QStringLiteral("05100");
    main.ActReaderInfo->trigger();
    ASSERT_TRUE(windows->readerInfo->isVisible());
    const QStringList shown = rows(*windows->readerInfo->Frame);
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown[0], QStringLiteral("LSerial=05100 (simulated)"));
    EXPECT_EQ(shown[1], QStringLiteral("LImgDim=%1 x %2").arg(main.verifier().ReaderInfo().width).arg(main.verifier().ReaderInfo().height));
    EXPECT_EQ(shown[3], QStringLiteral("LFactCalTime=") + hbx::app::HbxVerifier::UnixTimeToText(1705276800, false));
    main.verifier().Deactivate();
}
