// The program's INI class: reading what it wrote, keeping the form of lines it did not change,
// refusing what could not be read back, and rewriting the file in place.
#include "hbx/app/ini_file.h"
#include "hbx/app/ui_hooks.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace hbx::app;

TEST(IniFile, NamesAreCaseInsensitiveAndUnchangedLinesKeepTheirForm)
{
    IniFile ini;
    ini.parse("; station defaults\r\n[Global]\r\nSettings = /var/lib/x/jexgui.ini\r\n\r\n# note\r\n[other]\r\nk=v\r\njunk line\r\n");
    EXPECT_EQ(ini.readString(QStringLiteral("GLOBAL"), QStringLiteral("settings")), QStringLiteral("/var/lib/x/jexgui.ini"));
    EXPECT_EQ(ini.sections(), QStringList({QStringLiteral("Global"), QStringLiteral("other")}));
    ASSERT_TRUE(ini.writeString(QStringLiteral("global"), QStringLiteral("login"), QStringLiteral("1")));
    ASSERT_TRUE(ini.writeString(QStringLiteral("OTHER"), QStringLiteral("K"), QStringLiteral("w")));
    // The new key goes after the section's last key, before the blank line; CR LF stays.
    EXPECT_EQ(ini.toBytes(), QByteArray("; station defaults\r\n[Global]\r\nSettings = /var/lib/x/jexgui.ini\r\nlogin=1\r\n\r\n"
                                        "# note\r\n[other]\r\nk=w\r\njunk line\r\n"));
    EXPECT_TRUE(ini.readBool(QStringLiteral("Global"), QStringLiteral("LOGIN"), false));
}

// Booleans read as an administrator writes them: true/false, yes/no, on/off in any letter case, and
// whole numbers, 0 false and any other true. A value that is none of them keeps the default and is
// said, once however often it is read; an empty or missing one keeps the default without a word.
TEST(IniFile, BooleansInTheirUsualFormsAndAnUnreadableOneSaid)
{
    const QStringList trueForms{"true", "TRUE", "Yes", "on", "1", "2", "-1", "+7", "0010", "99999999999999999999"};
    const QStringList falseForms{"false", "no", "OFF", "0", "-0", "000"};
    const QStringList unreadable{"maybe", "enabled", "1e-320", "0.5", "-", "1 0", "٣"};
    const test::ScratchDir dir;
    const QString file = dir.path(QStringLiteral("jexgui.ini"));
    QString text = QStringLiteral("[s]\nempty=\n");
    for (const QString& value : trueForms + falseForms + unreadable)
        text += QStringLiteral("k%1=%1\n").arg(value);
    ASSERT_TRUE(test::writeFile(file, text.toUtf8()));
    QStringList said;
    UiHooks hooks;
    hooks.showError = [&said](const QString& t) { said << t; };
    installUiHooks(std::move(hooks));
    const IniFile ini(file);
    const auto read = [&ini](const QString& value, bool def) { return ini.readBool(QStringLiteral("s"), "k" + value, def); };
    for (const QString& value : trueForms)
        EXPECT_TRUE(read(value, false)) << value.toStdString();
    for (const QString& value : falseForms)
        EXPECT_FALSE(read(value, true)) << value.toStdString();
    EXPECT_TRUE(ini.readBool(QStringLiteral("s"), QStringLiteral("empty"), true));
    EXPECT_TRUE(ini.readBool(QStringLiteral("s"), QStringLiteral("missing"), true));
    EXPECT_TRUE(said.isEmpty()) << said.join(u'\n').toStdString();
    for (const QString& value : unreadable) {
        for (const bool def : {true, false, true})
            EXPECT_EQ(read(value, def), def) << value.toStdString();
    }
    QStringList expected;
    for (const QString& value : unreadable)
        for (const char* kept : {"true", "false"})
            expected << QStringLiteral("%1: [s] k%2=%2 is neither true nor false (true/false, yes/no, on/off, or a whole "
                                       "number, 0 for false); %3 is kept.")
                            .arg(file, value, QLatin1String(kept));
    EXPECT_EQ(said, expected); // once each, however often read
    installUiHooks({});
}

TEST(IniFile, StrayCarriageReturnsAreLineEndsNotValue)
{
    // Read once, written back and read again, the value must not change.
    IniFile ini;
    ini.parse("[a]\nk=v\r\r\n");
    EXPECT_EQ(ini.readString(QStringLiteral("a"), QStringLiteral("k")), QStringLiteral("v"));
    IniFile back;
    back.parse(ini.toBytes());
    EXPECT_EQ(back.readString(QStringLiteral("a"), QStringLiteral("k")), QStringLiteral("v"));
}

TEST(IniFile, RemovesKeysAndSections)
{
    IniFile ini;
    ini.parse("[global]\nsettings=a\ndecode=b\nlogin=1\n[gone]\nx=1\n");
    EXPECT_TRUE(ini.removeKey(QStringLiteral("Global"), QStringLiteral("SETTINGS")));
    EXPECT_FALSE(ini.removeKey(QStringLiteral("global"), QStringLiteral("settings")));
    EXPECT_TRUE(ini.removeSection(QStringLiteral("GONE")));
    EXPECT_EQ(ini.toBytes(), QByteArray("[global]\ndecode=b\nlogin=1\n"));
    EXPECT_TRUE(ini.dirty());
}

// Every value the class accepts reads back the same; what could not read back is refused and
// leaves the set unchanged.
TEST(IniFile, RefusesWhatCouldNotBeReadBack)
{
    struct Case {
        const char* name;
        QString section, key, value;
        bool accepted;
    };
    const QString s = QStringLiteral("sec"), k = QStringLiteral("key");
    const Case cases[] = {
        {"plain", s, k, QStringLiteral("C:\\a b=c;d[e]"), true},
        {"utf-8", s, k, QString::fromUtf8("Größe «x»"), true},
        {"empty value", s, k, QString(), true},
        {"line feed in value", s, k, QStringLiteral("a\nb"), false},
        {"carriage return in value", s, k, QStringLiteral("a\rb"), false},
        {"leading blank in value", s, k, QStringLiteral(" a"), false},
        {"trailing tab in value", s, k, QStringLiteral("a\t"), false},
        {"equals in key", s, QStringLiteral("a=b"), QStringLiteral("v"), false},
        {"bracket starts key", s, QStringLiteral("[a"), QStringLiteral("v"), false},
        {"comment starts key", s, QStringLiteral(";a"), QStringLiteral("v"), false},
        {"line break in key", s, QStringLiteral("a\nb"), QStringLiteral("v"), false},
        {"empty key", s, QString(), QStringLiteral("v"), false},
        {"bracket in section", QStringLiteral("a]b"), k, QStringLiteral("v"), false},
        {"line break in section", QStringLiteral("a\nb"), k, QStringLiteral("v"), false},
        {"empty section", QString(), k, QStringLiteral("v"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini;
        ini.parse("[sec]\nkey=old\n");
        EXPECT_EQ(ini.writeString(c.section, c.key, c.value), c.accepted);
        IniFile back;
        back.parse(ini.toBytes());
        if (c.accepted) {
            EXPECT_EQ(back.readString(c.section, c.key, QStringLiteral("<none>")), c.value);
        } else {
            EXPECT_EQ(back.toBytes(), QByteArray("[sec]\nkey=old\n"));
        }
    }
}

// The file is rewritten, not replaced: its inode, owner and mode stay, and it works in a sticky
// folder. A copy of the old content stays beside it.
TEST(IniFile, FlushRewritesInPlace)
{
    test::ScratchDir dir;
    const QString path = dir.path(QStringLiteral("users.ini"));
    ASSERT_TRUE(test::writeFile(path, "[global]\nsettings=/a/very/long/path/that/shrinks.ini\n"));
    ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), 0640), 0);
    struct stat before{};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &before), 0);

    IniFile ini(path);
    ASSERT_TRUE(ini.loaded());
    EXPECT_TRUE(ini.flush()); // nothing changed: nothing written
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".bak")));
    ASSERT_TRUE(ini.writeString(QStringLiteral("global"), QStringLiteral("settings"), QStringLiteral("/b.ini")));
    ASSERT_TRUE(ini.flush());
    EXPECT_FALSE(ini.dirty());

    struct stat after{};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(test::readFile(path), QByteArray("[global]\nsettings=/b.ini\n"));
    EXPECT_EQ(test::readFile(path + QStringLiteral(".bak")), QByteArray("[global]\nsettings=/a/very/long/path/that/shrinks.ini\n"));
}

TEST(IniFile, MissingFileIsEmptyAndFlushFailsWhereNothingCanBeWritten)
{
    test::ScratchDir dir;
    IniFile ini(dir.path(QStringLiteral("no/such/folder/x.ini")));
    EXPECT_FALSE(ini.loaded());
    EXPECT_TRUE(ini.sections().isEmpty());
    ASSERT_TRUE(ini.writeBool(QStringLiteral("a"), QStringLiteral("b"), true));
    EXPECT_FALSE(ini.flush());
    EXPECT_TRUE(ini.dirty()); // the change stays pending
}
