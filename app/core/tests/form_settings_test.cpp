// Form settings and window geometry in the settings file.
#include "hbx/app/geometry_storage.h"
#include "hbx/app/ini_file.h"
#include "hbx/app/ini_prop_storage.h"

#include "test_util.h"

#include <QLocale>
#include <QObject>

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

using namespace hbx::app;
using test::readFile;
using test::writeFile;

namespace {

// A window with a few controls, their values as dynamic properties.
struct Form {
    // Declared first because members are initialised in this order and child() parents each
    // control to it; the window then deletes the controls, so the pointers below own nothing.
    QObject window;
    QObject* check = child("CBAuditLogEnable", "checked", false);
    QObject* edit = child("EdtFileName", "text", QStringLiteral("report.pdf"));
    QObject* combo = child("CBLanguage", "currentIndex", 0);
    QObject* spin = child("SEPassGrade", "value", 1.5);
    QObject* memo = child("MemoPresets", "lines", QStringList());

    // The object name matters: a storage on this window keeps its values in the section
    // "TApplication." plus that name, so two forms with different names share one file without
    // clashing.
    explicit Form(const char* name = "FrmSettings") { window.setObjectName(QString::fromLatin1(name)); }

    // The property is a dynamic one on a plain QObject, so storages can be tested by property name
    // without real widgets.
    QObject* child(const char* name, const char* property, const QVariant& value)
    {
        auto* o = new QObject(&window);
        o->setObjectName(QString::fromLatin1(name));
        o->setProperty(property, value);
        return o;
    }

    // Each binding ties a control, by object name, to a key suffix and a Qt property. The key in
    // the file joins the first two with an underscore, as in CBLanguage_ItemIndex. Bind before
    // Save or Restore, which work through these bindings.
    void bind(JEXIniPropStorage& s) const
    {
        s.Bind(QStringLiteral("CBAuditLogEnable"), QStringLiteral("Checked"), "checked");
        s.Bind(QStringLiteral("EdtFileName"), QStringLiteral("FileName"), "text");
        s.Bind(QStringLiteral("CBLanguage"), QStringLiteral("ItemIndex"), "currentIndex");
        s.Bind(QStringLiteral("SEPassGrade"), QStringLiteral("Value"), "value");
        s.Bind(QStringLiteral("MemoPresets"), QStringLiteral("Lines"), "lines");
        // The window has no such child. The binding must be passed over by Save and Restore, and
        // the key count in the round trip test shows that it writes nothing.
        s.Bind(QStringLiteral("NoSuchControl"), QStringLiteral("Text"), "text");
    }
};

// Sets the C library's numbers and Qt's default locale to German for the life of the object.
class GermanNumbers {
public:
    GermanNumbers()
    {
        // Copied into a string at once, since the next setlocale call may overwrite the text that
        // this pointer refers to.
        const char* c = std::setlocale(LC_NUMERIC, nullptr);
        old_ = c != nullptr ? c : "C";
        // On a system without this locale the call fails and the C library's numbers stay as they
        // were; Qt brings its own German data, so the line below works either way.
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    // The C library gets its saved locale back, while Qt's default becomes the C locale whatever
    // it was before.
    ~GermanNumbers()
    {
        std::setlocale(LC_NUMERIC, old_.c_str());
        QLocale::setDefault(QLocale::c());
    }

private:
    std::string old_;
};

// Each test gets its own directory, hence its own settings file, which does not exist until a test
// or a storage writes it.
class FormSettings : public testing::Test {
protected:
    QString file() const { return dir.path(QStringLiteral("jexgui.ini")); }
    // Builds a separate IniFile from the path on each call, so flush a storage's writes before
    // looking here.
    IniFile onDisk() const { return IniFile(file()); }

    test::ScratchDir dir;
};

// The work area is 40 pixels shorter than the desktop at the bottom, as with a task bar: 1920 x
// 1080 leaves 1920 x 1040. The tests that move windows back on screen depend on that figure. At
// the default 96 pixels per inch sizes are stored unscaled.
ScreenMetrics desktop(int width, int height, int ppi = 96)
{
    ScreenMetrics s;
    s.virtualDesktop = QSize(width, height);
    s.pixelsPerInch = ppi;
    s.workArea = QRect(0, 0, width, height - 40);
    return s;
}

} // namespace

TEST_F(FormSettings, PropertiesRoundTripUnderTheirKeys)
{
    {
        // The inner block ends the form and its storage before the file is read. The storage holds
        // on to the form's window, so it is declared after the form and goes first.
        Form f;
        f.check->setProperty("checked", true);
        f.combo->setProperty("currentIndex", 2);
        f.memo->setProperty("lines", QStringList{QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("d")});
        JEXIniPropStorage s(&f.window, file());
        f.bind(s);
        s.Save();
    }
    const IniFile ini = onDisk();
    const QString section = QStringLiteral("TApplication.FrmSettings");
    EXPECT_EQ(ini.readString(section, QStringLiteral("CBAuditLogEnable_Checked")), QStringLiteral("1"));
    EXPECT_EQ(ini.readString(section, QStringLiteral("EdtFileName_FileName")), QStringLiteral("report.pdf"));
    EXPECT_EQ(ini.readString(section, QStringLiteral("CBLanguage_ItemIndex")), QStringLiteral("2"));
    EXPECT_EQ(ini.readString(section, QStringLiteral("SEPassGrade_Value")), QStringLiteral("1.5"));
    // A list takes several keys: its own key holds the number of items, and the items follow under
    // the key with .0, .1 and so on.
    EXPECT_EQ(ini.readString(section, QStringLiteral("MemoPresets_Lines")), QStringLiteral("3"));
    EXPECT_EQ(ini.readString(section, QStringLiteral("MemoPresets_Lines.1")), QStringLiteral("b c"));
    // Four single values, the list's count and its three items make 8; a ninth key would mean that
    // the binding without a control had been written.
    EXPECT_EQ(ini.keys(section).size(), 8);

    Form g;
    // The key is stored, so Restore must replace this text with report.pdf; without a differing
    // start value the check below would pass even if nothing were read.
    g.edit->setProperty("text", QStringLiteral("kept when not stored"));
    JEXIniPropStorage s(&g.window, file());
    g.bind(s);
    s.Restore();
    EXPECT_EQ(g.check->property("checked"), QVariant(true));
    EXPECT_EQ(g.edit->property("text").toString(), QStringLiteral("report.pdf"));
    EXPECT_EQ(g.combo->property("currentIndex"), QVariant(2));
    EXPECT_EQ(g.spin->property("value"), QVariant(1.5));
    EXPECT_EQ(g.memo->property("lines").toStringList(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("d")}));

    // A value that is no number leaves the control as it is.
    ASSERT_TRUE(writeFile(dir.path(QStringLiteral("other.ini")),
                          "[TApplication.FrmSettings]\nCBLanguage_ItemIndex=abc\nSEPassGrade_Value=1,5\n"));
    Form h;
    // Start values unlike both the form's defaults (0 and 1.5) and the file's, so a reset to a
    // default would be noticed as well as a misread number.
    h.combo->setProperty("currentIndex", 4);
    h.spin->setProperty("value", 2.5);
    JEXIniPropStorage bad(&h.window, dir.path(QStringLiteral("other.ini")));
    h.bind(bad);
    bad.Restore();
    EXPECT_EQ(h.combo->property("currentIndex"), QVariant(4));
    // "1,5" is refused because a comma is no decimal point here, rather than being read as 1 or
    // 15.
    EXPECT_EQ(h.spin->property("value"), QVariant(2.5));
    // The file has no key for this control, so it keeps the text the form gave it.
    EXPECT_EQ(h.edit->property("text").toString(), QStringLiteral("report.pdf"));
}

// Floats are written and read with "." whatever the locale, and nothing process-wide changes.
TEST_F(FormSettings, FloatsUseAFullStopUnderACommaLocale)
{
    GermanNumbers de;
    // Taken after the switch and compared with itself at the end, not with a comma, so the test
    // also holds where the German locale is not installed.
    const std::string separator = std::localeconv()->decimal_point;
    Form f;
    JEXIniPropStorage s(&f.window, file());
    s.WriteFloat(QStringLiteral("S"), QStringLiteral("F"), 1.5);
    s.WriteFloat(QStringLiteral("S"), QStringLiteral("Tenth"), 0.1);
    ASSERT_TRUE(s.Flush());
    // The whole file is compared: 0.1 must come out in its short form, not with the digits of its
    // binary value.
    EXPECT_EQ(readFile(file()), "[S]\nF=1.5\nTenth=0.1\n");
    EXPECT_EQ(s.ReadFloat(QStringLiteral("S"), QStringLiteral("F"), 0), 1.5);
    EXPECT_EQ(s.ReadFloat(QStringLiteral("S"), QStringLiteral("Missing"), 2.5), 2.5);
    // Qt's default locale must still be German here; writing floats by switching it for a while
    // and not switching back would fail.
    EXPECT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    EXPECT_EQ(std::localeconv()->decimal_point, separator);
}

TEST_F(FormSettings, StringLists)
{
    Form f;
    JEXIniPropStorage s(&f.window, file());
    const QString sec = QStringLiteral("Lists");
    s.WriteStrings(sec, QStringLiteral("Ident"), {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
    ASSERT_TRUE(s.Flush());
    EXPECT_EQ(readFile(file()), "[Lists]\nIdent=3\nIdent.0=x\nIdent.1=y\nIdent.2=z\n");

    // ReadStrings appends to the list it is given, which is why the later reads clear it first.
    QStringList got{QStringLiteral("before")};
    s.ReadStrings(got, sec, QStringLiteral("Ident"));
    EXPECT_EQ(got, (QStringList{QStringLiteral("before"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}));

    // A shorter list leaves the items beyond its count; they are not read.
    s.WriteStrings(sec, QStringLiteral("Ident"), {QStringLiteral("only")});
    got.clear();
    s.ReadStrings(got, sec, QStringLiteral("Ident"));
    EXPECT_EQ(got, QStringList{QStringLiteral("only")});
    s.Flush();
    EXPECT_EQ(onDisk().value(sec, QStringLiteral("Ident.2")), QStringLiteral("z"));

    // Missing items take their defaults; a damaged count makes no more items than the section has keys.
    s.DoWriteInteger(sec, QStringLiteral("Gaps"), 3);
    s.DoWriteString(sec, QStringLiteral("Gaps.1"), QStringLiteral("one"));
    const QStringList defaults{QStringLiteral("d0"), QStringLiteral("d1")};
    got.clear();
    // The count says 3 but just item 1 is stored: item 0 takes the first default, item 1 its
    // stored text, and item 2, past the end of the two defaults, becomes an empty string.
    s.ReadStrings(got, sec, QStringLiteral("Gaps"), &defaults);
    EXPECT_EQ(got, (QStringList{QStringLiteral("d0"), QStringLiteral("one"), QString()}));
    s.DoWriteInteger(sec, QStringLiteral("Huge"), 2000000000);
    got.clear();
    s.ReadStrings(got, sec, QStringLiteral("Huge"));
    ASSERT_TRUE(s.Flush());
    // The section holds 7 keys by now (Ident and its three items, Gaps and its one, Huge), so the
    // count of two billion is cut to 7 instead of filling memory. The flush above is needed for
    // the file to show the same number.
    EXPECT_EQ(got.size(), onDisk().keys(sec).size());
}

// Storages of several windows, and the geometry storage, write into one object: neither flush
// undoes the other's writes.
TEST_F(FormSettings, StoragesOnOneFileKeepEachOthersWrites)
{
    // Different object names give the two storages different sections; the geometry storage below
    // adds a third, without the TApplication prefix.
    Form main("FrmMain"), settings("FrmSettings");
    JEXIniPropStorage a(&main.window, file());
    JEXIniPropStorage b(&settings.window, file());
    a.WriteBool(a.RootSection(), QStringLiteral("A_Checked"), true);
    b.WriteBool(b.RootSection(), QStringLiteral("B_Checked"), false);
    GeometryStorage g(QStringLiteral("FrmMain"));
    g.IniFileName = file();
    g.Save({QRect(10, 20, 300, 200), WindowState::wsNormal}, desktop(1920, 1080));
    ASSERT_TRUE(a.Flush());
    // If each storage kept its own copy of the file, this second flush would write it back without
    // A_Checked, which the first had just stored.
    ASSERT_TRUE(b.Flush());

    const IniFile ini = onDisk();
    EXPECT_EQ(ini.value(QStringLiteral("TApplication.FrmMain"), QStringLiteral("A_Checked")), QStringLiteral("1"));
    EXPECT_EQ(ini.value(QStringLiteral("TApplication.FrmSettings"), QStringLiteral("B_Checked")), QStringLiteral("0"));
    EXPECT_EQ(ini.value(QStringLiteral("FrmMain.Geometry.1920x1080"), QStringLiteral("Width")), QStringLiteral("300"));
}

TEST_F(FormSettings, ReadOnlyStorageWritesNothing)
{
    // The comment line and the CR LF line ends are there so that the byte comparison catches a
    // rewrite that keeps every value but changes the layout.
    const QByteArray before = "; settings\r\n[TApplication.FrmSettings]\r\nCBAuditLogEnable_Checked=0\r\n"
                              "MemoPresets_Lines=1\r\nMemoPresets_Lines.0=old\r\n";
    ASSERT_TRUE(writeFile(file(), before));
    Form f;
    f.check->setProperty("checked", true);
    f.memo->setProperty("lines", QStringList{QStringLiteral("new")});
    JEXIniPropStorage s(&f.window, file());
    // Set before anything is written; each way of writing is then tried in turn, the erase and the
    // flush included.
    s.ReadOnly = true;
    f.bind(s);
    s.Save();
    s.WriteBool(s.RootSection(), QStringLiteral("X"), true);
    s.WriteFloat(s.RootSection(), QStringLiteral("Y"), 2.5);
    s.DoWriteString(s.RootSection(), QStringLiteral("Z"), QStringLiteral("z"));
    s.DoWriteInteger(s.RootSection(), QStringLiteral("N"), 1);
    s.WriteStrings(s.RootSection(), QStringLiteral("MemoPresets_Lines"), {QStringLiteral("a"), QStringLiteral("b")});
    s.DoEraseSections(s.RootSection());
    s.Flush();
    EXPECT_EQ(readFile(file()), before);

    // Reading still works.
    s.Restore();
    // The form was set to true and "new" above, so these values come from the file. They also show
    // that the refused writes and the erase left nothing behind in memory for Restore to pick up.
    EXPECT_EQ(f.check->property("checked"), QVariant(false));
    EXPECT_EQ(f.memo->property("lines").toStringList(), QStringList{QStringLiteral("old")});
}

TEST_F(FormSettings, EraseSectionsTakesSubsections)
{
    // A section goes when its name is the root itself or the root followed by a dot.
    // FrmCalibration merely begins with the same letters and must survive.
    ASSERT_TRUE(writeFile(file(), "[TApplication.FrmCalib]\nA=1\n[TApplication.FrmCalib.Sub]\nB=2\n"
                                  "[TApplication.FrmCalibration]\nC=3\n[Other]\nD=4\n"));
    Form f("FrmCalib");
    JEXIniPropStorage s(&f.window, file());
    s.DoEraseSections(s.RootSection());
    ASSERT_TRUE(s.Flush());
    EXPECT_EQ(onDisk().sections(), (QStringList{QStringLiteral("TApplication.FrmCalibration"), QStringLiteral("Other")}));
}

// One section per desktop size; sizes in design units.
TEST_F(FormSettings, GeometryPerDesktopAndResolution)
{
    GeometryStorage g(QStringLiteral("FrmMain"));
    g.IniFileName = file();
    EXPECT_EQ(g.SectionName(QSize(1920, 1080)), QStringLiteral("FrmMain.Geometry.1920x1080"));
    // Sizes are stored for 96 pixels per inch: at 144 a width of 1200 becomes 1200 x 96 / 144 =
    // 800. The position is stored in screen pixels, so Left stays 100.
    g.Save({QRect(100, 50, 1200, 700), WindowState::wsNormal}, desktop(1920, 1080, 144));
    g.Save({QRect(2000, 60, 900, 500), WindowState::wsMaximized}, desktop(3840, 1080));

    const IniFile ini = onDisk();
    const QString small = QStringLiteral("FrmMain.Geometry.1920x1080");
    EXPECT_EQ(ini.value(small, QStringLiteral("Width")), QStringLiteral("800"));
    EXPECT_EQ(ini.value(small, QStringLiteral("Height")), QStringLiteral("466")); // 700 x 96 / 144, truncated
    EXPECT_EQ(ini.value(small, QStringLiteral("Left")), QStringLiteral("100"));
    EXPECT_EQ(ini.value(small, QStringLiteral("WindowState")), QStringLiteral("wsNormal"));
    EXPECT_EQ(ini.value(QStringLiteral("FrmMain.Geometry.3840x1080"), QStringLiteral("WindowState")),
              QStringLiteral("wsMaximized"));

    const WindowPlacement now{QRect(0, 0, 640, 480), WindowState::wsNormal};
    const WindowPlacement a = g.Restore(now, desktop(1920, 1080, 144));
    // The stored 466 scales back to 466 x 144 / 96 = 699, one pixel less than was saved; the width
    // returns exactly, as 800 x 1.5 is 1200.
    EXPECT_EQ(a.rect, QRect(100, 50, 1200, 699));
    EXPECT_EQ(a.state, WindowState::wsNormal);
    const WindowPlacement b = g.Restore(now, desktop(3840, 1080));
    EXPECT_EQ(b.rect, QRect(2000, 60, 900, 500));
    EXPECT_EQ(b.state, WindowState::wsMaximized);
    // A desktop never seen keeps the window as it is.
    EXPECT_EQ(g.Restore(now, desktop(1280, 800)).rect, now.rect);
}

TEST_F(FormSettings, RestoredWindowsStayOnTheWorkArea)
{
    ASSERT_TRUE(writeFile(file(), "[FrmMain.Geometry.1920x1080]\nLeft=1800\nTop=-50\nWidth=400\nHeight=300\n"
                                  "WindowState=wsMinimized\n"
                                  "[Tall.Geometry.1920x1080]\nLeft=-30\nTop=900\nWidth=2400\nHeight=300\n"
                                  "WindowState=wsBogus\n"
                                  "[Plain.Geometry.1920x1080]\nLeft=1800\nTop=900\nWidth=400\n"));
    // Maximised, so that a state kept from here can be told from one that Restore falls back to.
    const WindowPlacement now{QRect(10, 10, 640, 480), WindowState::wsMaximized};

    GeometryStorage main(QStringLiteral("FrmMain"));
    main.IniFileName = file();
    const WindowPlacement m = main.Restore(now, desktop(1920, 1080));
    // The window is moved, not shrunk: its right edge would be at 2200, so Left becomes 1920 - 400
    // = 1520, and Top rises from -50 to 0.
    EXPECT_EQ(m.rect, QRect(1520, 0, 400, 300));
    EXPECT_EQ(m.state, WindowState::wsNormal); // minimised comes back normal

    GeometryStorage tall(QStringLiteral("Tall"));
    tall.IniFileName = file();
    const WindowPlacement t = tall.Restore(now, desktop(1920, 1080));
    // The bottom edge would be at 1200, past the work area's 1040, so Top becomes 740. Fitting the
    // right edge of a 2400 wide window would put Left at -480, so the left edge has to win.
    EXPECT_EQ(t.rect, QRect(0, 740, 2400, 300)); // wider than the work area: its left edge shows
    EXPECT_EQ(t.state, WindowState::wsMaximized); // an unknown name keeps the state

    // A plain control is not moved and has no state; a missing height keeps the current one.
    GeometryStorage plain(QStringLiteral("Plain"), false);
    plain.IniFileName = file();
    const WindowPlacement p = plain.Restore(now, desktop(1920, 1080));
    // Right and bottom edges at 2200 and 1380 lie off the desktop and are left there, unlike the
    // windows above.
    EXPECT_EQ(p.rect, QRect(1800, 900, 400, 480));
    EXPECT_EQ(p.state, WindowState::wsMaximized);
}

TEST_F(FormSettings, GeometryWithoutFileOrWithAnUnwritableOne)
{
    GeometryStorage g(QStringLiteral("FrmMain"));
    const WindowPlacement now{QRect(5, 6, 70, 80), WindowState::wsNormal};
    // No file name has been set, so Save has nowhere to write and must return quietly. Restore is
    // then given another placement than the saved one, so a value remembered in the object would
    // show.
    g.Save(now, desktop(1920, 1080));
    EXPECT_EQ(g.Restore({QRect(1, 2, 3, 4), WindowState::wsNormal}, desktop(1920, 1080)).rect, QRect(1, 2, 3, 4));
    EXPECT_FALSE(QFile::exists(file()));

    // A resolution of zero scales nothing; a folder in the file's place cannot be written.
    g.IniFileName = dir.path(QStringLiteral("folder"));
    QDir().mkpath(g.IniFileName);
    // Save meets two troubles at once, a resolution that must not be divided by and a path that
    // cannot be opened as a file, and must raise no error for either.
    g.Save(now, desktop(1920, 1080, 0));
    // The placement passed in comes back, not the one from the failed save.
    EXPECT_EQ(g.Restore({QRect(1, 2, 3, 4), WindowState::wsNormal}, desktop(1920, 1080, 0)).rect, QRect(1, 2, 3, 4));

    // Names are matched without regard to case when read, and written in one fixed spelling.
    EXPECT_EQ(WindowStateFromName(QStringLiteral("WSFULLSCREEN")), WindowState::wsFullScreen);
    EXPECT_EQ(WindowStateName(WindowState::wsMinimized), QStringLiteral("wsMinimized"));
}
