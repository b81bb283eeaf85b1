// The result pages for one code: message labels and their menu, the general page's own rows, the ISO
// page's provisional note and modules, the details page's answer, and the scan page's texts.
#include "../src/message_panel.h"
#include "../src/result_frames.h"

#include "harness/station.h"
#include "hbx/app/hbx_verifier.h"
#include "hbx/app/param_model.h"
#include "hbx/ui/frm_settings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QImage>
#include <QTreeView>

#include <gtest/gtest.h>

using hbx::app::TDecodeInfo;
using hbx::app::THBXParamArray;

namespace {

// Builds a parameter entry with the fixed value 10.0, so tests tell entries apart by category, id
// and grade. The category decides which page should take the entry, and the trust flag decides
// whether the ISO page marks it as provisional.
THBXTopLevelParam entry(int category, int id, int grade, bool trusted = true)
{
    // The braces zero the whole entry, so fields that neither the init call nor the lines below
    // set have a defined value.
    THBXTopLevelParam e{};
    e.category = category;
    hbx_param_init_iso_int(&e.param, id, 10.0, grade);
    // Set after the init call, whose arguments carry no trust flag.
    e.param.p.iso.trusted = trusted ? 1 : 0;
    return e;
}

// The rows' names and values of a page, one "name = value" each.
QStringList rows(const hbx::ui::ParamFrame& frame)
{
    QStringList out;
    const QAbstractItemModel& m = frame.Tree().Model();
    // The empty index is the model's root, so only top-level rows are listed and children of a row
    // would not appear.
    for (int r = 0; r < m.rowCount({}); ++r)
        out << m.index(r, 0, {}).data().toString() + " = " + m.index(r, 1, {}).data().toString();
    return out;
}

// Holds copies, so labels taken from one message stay readable after the next ShowMessage replaces
// the panel's items.
struct Label {
    QString text;
    QString hint;
    // True when the item has a background colour of its own. A default-made QColor is invalid and
    // stands for none.
    bool opaque;
};

// The message's items as the panel shows them.
std::vector<Label> labels(const hbx::ui::FrameGeneralInfo& frame)
{
    std::vector<Label> out;
    for (const hbx::ui::MessagePanel::Item& item : frame.FplDecodeMsg->Items())
        out.push_back({item.text, item.hint, item.background.isValid()});
    return out;
}

// Googletest makes a new fixture object for each test, so no test sees the station or settings
// window of another.
class ResultFramesTest : public ::testing::Test {
protected:
    ResultFramesTest()
    {
        hbx::app::InitParamDescriptions();
        station.open();
        // The settings window is built on the station's configuration, so the station is opened
        // first.
        settings = std::make_unique<hbx::ui::FrmSettings>(station.conf(), station.dialogs);
    }

    // Declared before settings on purpose: members are destroyed in reverse order, so the settings
    // window goes before the station whose configuration and dialogs it was given.
    hbx::ui::test::Station station;
    std::unique_ptr<hbx::ui::FrmSettings> settings;
};

// Runs one message per kind of character through a single frame. The size check of one label
// therefore also shows that the label of the case before is gone.
TEST_F(ResultFramesTest, MessageCharactersBecomeLabels)
{
    hbx::ui::FrameGeneralInfo frame(*settings, {});
    struct Case {
        const char* what;
        QByteArray msg;
        bool plainSpaces;
        QString text;
        QString hint; // empty: a plain label without a background
    };
    // In the source "\\1" is two bytes, a backslash and a digit, and both together must give one
    // label. A doubled backslash is likewise two bytes that show as a single plain backslash.
    const Case cases[] = {
        {"printable", "&", false, "&", ""},
        {"markup stays text", "<", false, "<", ""},
        {"control character", "\n", false, "LF", "Control character: Line Feed (0x0A)"},
        {"space as data", " ", false, "SP", "Control character: Space (0x20)"},
        {"space as separator", " ", true, " ", ""},
        {"function character", "\\1", false, "FNC1", "Function character: 1"},
        {"bad character", "\\?", false, "BAD", "Bad character"},
        {"escaped backslash", "\\\\", false, "\\", ""},
    };
    for (const Case& c : cases) {
        frame.ShowMessage(c.msg, c.plainSpaces);
        const std::vector<Label> got = labels(frame);
        // Stops the test here because got[0] is read next and would be out of range for an empty
        // result.
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(got[0].text, c.text) << c.what;
        EXPECT_EQ(got[0].hint, c.hint) << c.what;
        // In this table a background and a hint go together, so the expected flag is derived from
        // the hint instead of having its own column.
        EXPECT_EQ(got[0].opaque, !c.hint.isEmpty()) << c.what;
    }
    // A byte above 126 is grey without a hint.
    frame.ShowMessage("\xE9", false);
    // This byte could not be a row of the table above, which expects a background exactly when
    // there is a hint.
    ASSERT_EQ(labels(frame).size(), 1u);
    EXPECT_EQ(labels(frame)[0].text, "0xE9");
    EXPECT_TRUE(labels(frame)[0].opaque);
}

// The longest message a symbol holds, 7089 characters, shows whole without a widget per character:
// a label each made a message of 100 KB take 21 s to show. Every character is an item of the panel,
// the items follow each other left to right and line under line inside the panel at its width, and
// the page holds as many widgets as for a message of one character.
TEST_F(ResultFramesTest, LongestMessageMakesNoWidgetPerCharacter)
{
    hbx::ui::FrameGeneralInfo frame(*settings, {});
    hbx::ui::MessagePanel& panel = *frame.FplDecodeMsg;
    frame.ShowMessage("7", false);
    // Counted after a one-character message and not on the new frame, so widgets that showing a
    // message may create are already in the baseline.
    const qsizetype widgets = frame.findChildren<QWidget*>().size();
    const struct {
        const char* what;
        QByteArray msg;
        // Counts items, not bytes. In the GS1 case the two-byte escape makes one item, so 2 + 7087
        // = 7089 bytes give 1 + 7087 = 7088 items.
        size_t items;
    } cases[] = {
        {"digits", QByteArray(7089, '7'), 7089},
        {"control characters", QByteArray(7089, '\x1d'), 7089},
        {"GS1", QByteArray("\\1") + QByteArray(7087, '7'), 7088},
        {"blanks as data", QByteArray(3544, ' '), 3544},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        frame.ShowMessage(c.msg, false);
        EXPECT_EQ(frame.findChildren<QWidget*>().size(), widgets);
        ASSERT_EQ(panel.Items().size(), c.items);
        // No layout runs for the unshown frame, so the panel gets a fixed width and the height it
        // asks for at that width. Fitting 7089 digits on 50 lines would take about 142 on a line
        // of 400 pixels, under 3 pixels each, so a correctly wrapped panel is taller than that.
        panel.resize(400, panel.heightForWidth(400));
        // Wrapped onto lines of the width, as the labels were.
        EXPECT_GT(panel.height(), 50 * panel.fontMetrics().height());
        const QRect inside(QPoint(0, 0), panel.size());
        // Misplaced items are counted and checked once after the loop, so a broken layout gives
        // one failure per case and not thousands.
        int outside = 0, outOfOrder = 0;
        for (int i = 0; i < int(c.items); ++i) {
            const QRect r = panel.ItemRect(i);
            outside += inside.contains(r) ? 0 : 1;
            if (i > 0) {
                const QRect before = panel.ItemRect(i - 1);
                // QRect's right() and bottom() are the last pixel inside the rectangle, so
                // strictly greater means no overlap while touching neighbours still pass.
                const bool sameLine = r.top() == before.top() && r.left() > before.right();
                // The conditional binds weaker than ||, so an item is in order when it stands to
                // the right on the same line or starts below the item before it.
                outOfOrder += sameLine || r.top() > before.bottom() ? 0 : 1;
            }
        }
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(outOfOrder, 0);
    }
}

// The items are drawn on their colours where the layout put them: grey for a control character,
// navy for a function character, maroon for a bad one, the text colour on the page's own for the rest.
TEST_F(ResultFramesTest, MessageItemsAreDrawnInTheirColours)
{
    hbx::ui::MessagePanel panel;
    // Six bytes that make four items: the letter, the control byte, and two escapes of two bytes
    // each. The item numbers in the table below count from the letter as 0.
    panel.ShowMessage("A\x1d\\1\\?", false);
    panel.resize(200, panel.heightForWidth(200));
    // A new QImage has undefined pixels. With its default flags render paints the window
    // background first, and the check of the plain letter's corner relies on that.
    QImage image(panel.size(), QImage::Format_RGB32);
    panel.render(&image);
    const struct {
        int item;
        QRgb colour;
    } cases[] = {{1, qRgb(0x80, 0x80, 0x80)}, {2, qRgb(0, 0, 0x80)}, {3, qRgb(0x80, 0, 0)}};
    ASSERT_EQ(panel.Items().size(), 4u);
    for (const auto& c : cases) {
        const QRect r = panel.ItemRect(c.item);
        // Guards the pixel read below, which needs a position inside the image.
        ASSERT_TRUE(QRect(QPoint(0, 0), panel.size()).contains(r)) << c.item;
        EXPECT_EQ(image.pixel(r.topLeft()), c.colour) << c.item; // the corner: background, not text
    }
    // The plain "A": dark text on the page's own background.
    const QRect a = panel.ItemRect(0);
    EXPECT_EQ(image.pixel(a.topLeft()), panel.palette().color(QPalette::Window).rgb());
    // One pixel darker than middle grey is enough, since smoothed glyph edges are lighter than the
    // text colour. This expects a palette with dark text on a light page.
    bool ink = false;
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x)
            ink = ink || qGray(image.pixel(x, y)) < 128;
    EXPECT_TRUE(ink);
}

// Sends several messages through one frame, so the address and menu state of one message must not
// survive into the next.
TEST_F(ResultFramesTest, MenuAndAddressFollowTheMessage)
{
    hbx::ui::FrameGeneralInfo frame(*settings, {});
    frame.ShowMessage("see https://example.com/a?b=1 and more", false);
    EXPECT_EQ(frame.URL(), "https://example.com/a?b=1");
    // MIOpenURL is an action, not a widget, so it can be visible although the frame itself is
    // never shown.
    EXPECT_TRUE(frame.MIOpenURL->isVisible());
    EXPECT_EQ(frame.MIOpenURL->text(), "Open URL: https://example.com/a?b=1");
    EXPECT_EQ(frame.FplDecodeMsg->contextMenuPolicy(), Qt::CustomContextMenu);

    // Copying takes the whole message, not just the address found in it.
    frame.MICopyToClipboardClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "see https://example.com/a?b=1 and more");

    frame.ShowMessage("ftp://host/file", false);
    EXPECT_EQ(frame.URL(), "ftp://host/file");
    // A scheme followed directly by a blank is no address, and the one from the ftp message before
    // must be dropped.
    frame.ShowMessage("no address: http:// x", false);
    EXPECT_EQ(frame.URL(), QString());

    // An empty message leaves nothing to copy or open, so the context menu is switched off as
    // well.
    frame.ShowMessage("", false);
    EXPECT_TRUE(labels(frame).empty());
    EXPECT_EQ(frame.FplDecodeMsg->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(frame.URL(), QString());
    EXPECT_FALSE(frame.MIOpenURL->isVisible());
}

// ShowCode has no argument for plain blanks, unlike ShowMessage, so the page must choose from the
// code's family and subtype.
TEST_F(ResultFramesTest, BlanksArePlainOnlyForEanAndUpc)
{
    hbx::ui::FrameGeneralInfo frame(*settings, {});
    struct Case {
        int family;
        QString familyName;
        int subType;
        QString subTypeName;
        QString blank;
        QString line;
    };
    // An EAN of unknown kind still counts as EAN, while Code 128 does not although it is linear
    // too. The QR case has no subtype name, so its line is the family alone without the dash.
    const Case cases[] = {
        {hbx_family_linear, "Linear", hbx_subsymb_ean13_2, "EAN-13 + 2", " ", "Linear - EAN-13 + 2"},
        {hbx_family_linear, "Linear", hbx_subsymb_ean_unknown, "EAN", " ", "Linear - EAN"},
        {hbx_family_linear, "Linear", hbx_subsymb_code128, "Code 128", "SP", "Linear - Code 128"},
        {hbx_family_qr, "QR Code", hbx_qr_variant_2005, "", "SP", "QR Code"},
    };
    for (const Case& c : cases) {
        TDecodeInfo code;
        code.Family = c.family;
        code.FamilyName = c.familyName;
        code.SubType = c.subType;
        code.SubTypeName = c.subTypeName;
        code.Message = "12 34";
        frame.ShowCode(code, -1);
        const std::vector<Label> got = labels(frame);
        // The message "12 34" gives five labels, with the blank at index 2.
        ASSERT_EQ(got.size(), 5u) << c.subType;
        EXPECT_EQ(got[2].text, c.blank) << c.subType;
        EXPECT_EQ(frame.LblSubSymb->text(), c.line) << c.subType;
    }
}

TEST_F(ResultFramesTest, GeneralPageAddsPassGradeAndApertureOnlyForGradedCodes)
{
    hbx::ui::FrameGeneralInfo frame(*settings, {});
    TDecodeInfo code;
    code.Family = hbx_family_dmx;
    code.FamilyName = "Data Matrix";
    // The second entry is an ISO parameter. It must not turn up among the general page's rows in
    // any case below.
    code.Params = {entry(hbx_category_general, hbx_param_overall, 4), entry(hbx_category_iso, hbx_param_decode, 4)};
    code.Aperture = 250;
    // Built with the program's own formatter, so the test fixes which rows appear and in what
    // order, not how a grade is written. The same text is expected in the case with a pass grade
    // of -1.
    const QString overall = "Overall = " + hbx::app::ParamValueText(code.Params[0].param, 1.5, true);

    struct Case {
        const char* what;
        bool graded;
        double passGrade;
        QStringList rows;
    };
    // A negative pass grade means none is set: its row is left out, but the aperture still shows
    // because the code is graded. An ungraded code gets neither row, even with a pass grade of
    // 1.5.
    const Case cases[] = {
        {"ungraded", false, 1.5, {overall}},
        {"graded without a pass grade", true, -1.0, {overall, "Aperture = 250 µm"}},
        {"graded", true, 1.5, {"Pass grade = 1.5", overall, "Aperture = 250 µm"}},
    };
    for (const Case& c : cases) {
        code.Graded = c.graded;
        code.PassGrade = c.passGrade;
        frame.ShowCode(code, 4.0);
        EXPECT_EQ(rows(frame), c.rows) << c.what;
        // The tree receives the pass grade and mark size in the ungraded case too, where no row
        // shows them.
        EXPECT_EQ(frame.Tree().PassGrade, c.passGrade) << c.what;
        EXPECT_EQ(frame.Tree().MarkSize, 4.0) << c.what;
    }
}

TEST_F(ResultFramesTest, IsoPageNotesProvisionalValuesAndKeepsTheLastModulesList)
{
    hbx::ui::FrameISOParams frame(*settings, {});
    // Only the first entry belongs in the page's rows. The untrusted one is in the details
    // category, so it must not bring up the provisional note, and of the two modules entries the
    // later one is kept.
    const THBXParamArray trusted = {entry(hbx_category_iso, hbx_param_decode, 4),
                                    entry(hbx_category_details, hbx_param_modulation, 4, false),
                                    entry(hbx_category_modules, hbx_param_module_list, -1),
                                    entry(hbx_category_modules, hbx_param_module_info, -1)};
    frame.ShowParams(trusted, 1.0, 3.0);
    EXPECT_EQ(frame.Tree().Model().rowCount({}), 1);
    // Asks isHidden because the frame is never shown: isVisible would be false whatever the page
    // did with the label.
    EXPECT_TRUE(frame.LblUntrustworthy->isHidden());
    ASSERT_TRUE(frame.Tree().ModulesParam.has_value());
    EXPECT_EQ(frame.Tree().ModulesParam->id, hbx_param_module_info);

    const THBXParamArray provisional = {entry(hbx_category_iso, hbx_param_decode, 4),
                                        entry(hbx_category_iso, hbx_param_modulation, 3, false)};
    // Shown on the same frame, so the modules entry kept from the first list must be cleared when
    // the new list has none.
    frame.ShowParams(provisional, 1.0, 3.0);
    EXPECT_FALSE(frame.LblUntrustworthy->isHidden());
    EXPECT_FALSE(frame.Tree().ModulesParam.has_value());
    // Row 1 is the untrusted modulation entry, and its value carries the mark that the note
    // explains.
    EXPECT_TRUE(frame.Tree().Model().index(1, 1, {}).data().toString().endsWith(" *"));
    EXPECT_EQ(frame.LblUntrustworthy->text(), "* Provisional values (reference decode algorithm failed)");

    // Called while the note is showing, so that hiding it is a real change.
    frame.Clear();
    EXPECT_TRUE(frame.LblUntrustworthy->isHidden());
    EXPECT_EQ(frame.Tree().Model().rowCount({}), 0);
}

// The answer covers only the entries of the details category: a list with just an ISO entry counts
// as nothing to show.
TEST_F(ResultFramesTest, DetailsPageAnswersWhetherItShowsAnything)
{
    hbx::ui::FrameDetailedParams frame(*settings, {});
    EXPECT_FALSE(frame.ShowParams({entry(hbx_category_iso, hbx_param_decode, 4)}, 1.0, 3.0));
    EXPECT_EQ(frame.Tree().Model().rowCount({}), 0);
    EXPECT_TRUE(frame.ShowParams({entry(hbx_category_details, hbx_param_decode, 4),
                                  entry(hbx_category_details, hbx_param_modulation, 1)},
                                 1.0, 3.0));
    EXPECT_EQ(frame.Tree().Model().rowCount({}), 2);
    // An empty list right after a filled one must answer false again, so the answer cannot be left
    // over from the call before.
    EXPECT_FALSE(frame.ShowParams({}, 1.0, 3.0));
}

TEST_F(ResultFramesTest, ScanPageShowsUnknownForMissingTimesAndTexts)
{
    hbx::ui::FrameScanInfo frame;
    TDecodeInfo code;
    // A time of 0 stands for a missing one, so of the three times set here only this one gives a
    // date. The computer name is never set and must read as unknown too.
    code.ScanTime = 1700000000;
    code.DecodeTime = 0;
    code.SoftwareVersion = "1.2 (3ab)";
    code.SoftwareBuildTime = 0;
    code.UserName = "operator";
    code.OSVersion = "Linux <b>6</b>";
    for (int pass = 0; pass < 2; ++pass) // a second code replaces the labels
        frame.ShowInfo(code);
    // Six captions with six values. Labels left from the first pass would make 24, and so would
    // labels only queued for deletion, since no event loop runs between the passes.
    ASSERT_EQ(frame.findChildren<QLabel*>().size(), 12);

    // A caption is found by its plain name and its value by the same name with "Val" added. A
    // label that is not there gives a readable text instead of a null access.
    const auto value = [&](const char* name) {
        const auto* l = frame.findChild<QLabel*>(QString::fromLatin1(name) + "Val");
        return l != nullptr ? l->text() : QStringLiteral("(missing)");
    };
    EXPECT_EQ(value("LScanTime"), hbx::app::HbxVerifier::UnixTimeToText(1700000000, false));
    EXPECT_EQ(value("LDecodeTime"), "Unknown");
    EXPECT_EQ(value("LVersion"), "1.2 (3ab), built Unknown");
    EXPECT_EQ(value("LUserName"), "operator");
    EXPECT_EQ(value("LCompName"), "Unknown");
    EXPECT_EQ(value("LOSVersion"), "Linux <b>6</b>");
    EXPECT_EQ(frame.findChild<QLabel*>("LVersion")->text(), "Software Version");
}

} // namespace
