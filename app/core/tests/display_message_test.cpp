// The escape syntax of transmitted messages and its two renderings.
#include "hbx/app/display_message.h"

#include <gtest/gtest.h>

using hbx::app::DisplayMsg;

namespace {

// One row feeds both renderings of the same message: plainSpaces affects only the display text and
// collapse only the file-name text, so a row can set the two independently.
struct Case {
    const char* name;
    QByteArray msg;
    bool plainSpaces;
    const char* display; // UTF-8
    bool collapse;
    const char* fileName;
};

// Takes unsigned values so that bytes such as 0xE9 can be listed without a narrowing error where
// char is signed; each is appended singly, so a zero byte would not end the result.
QByteArray bytes(std::initializer_list<unsigned char> b)
{
    QByteArray out;
    for (unsigned char c : b)
        out += char(c);
    return out;
}

} // namespace

// Function characters, literal and trailing backslashes, bad characters, control and high bytes,
// spaces in both modes, and the file-name text with and without collapsing.
TEST(DisplayMessage, RendersEveryItemOfTheEscapeSyntax)
{
    // The "nul" row passes its length, 3, because QByteArray would otherwise stop at the zero byte
    // and hold only "a". Collapsing joins neighbouring replacements: the space, slash and space of
    // "A / B" give "A_B" with it and "A___B" without.
    const Case cases[] = {
        {"fnc1", QByteArray("A\\1B"), true, "A«FNC1»B", true, "A_B"},
        {"fnc4", QByteArray("\\4x"), true, "«FNC4»x", false, "_x"},
        {"double backslash", QByteArray("\\\\"), true, "\\", false, "_"},
        {"trailing backslash", QByteArray("a\\"), true, "a", false, "a"},
        {"escaped letter", QByteArray("\\a"), true, "a", false, "a"},
        {"bad", QByteArray("\\?"), true, "«BAD»", false, "_"},
        {"plain question mark", QByteArray("?"), true, "?", false, "_"},
        {"group separator", bytes({'0', '1', 0x1D, '9'}), true, "01«GS»9", false, "01_9"},
        {"nul", QByteArray("a\0b", 3), true, "a«NUL»b", false, "a_b"},
        {"delete", bytes({0x7F}), true, "«0x7F»", false, "_"},
        {"latin e acute", bytes({0xE9}), true, "«0xE9»", false, "_"},
        {"utf8 bytes one by one", QByteArray("\xC3\xA9"), true, "«0xC3»«0xA9»", true, "_"},
        {"plain spaces", QByteArray("AB CD"), true, "AB CD", false, "AB_CD"},
        {"named spaces", QByteArray("AB CD"), false, "AB«SP»CD", false, "AB_CD"},
        {"escaped space is a character", QByteArray("A\\ B"), true, "A«SP»B", false, "A_B"},
        {"collapsed", QByteArray("A / B"), true, "A / B", true, "A_B"},
        {"not collapsed", QByteArray("A / B"), true, "A / B", false, "A___B"},
        {"leading and trailing runs keep one", QByteArray("--a--"), true, "--a--", true, "_a_"},
        {"empty", QByteArray(), true, "", true, ""},
        {"empty named", QByteArray(), false, "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DisplayMsg::DisplayText(c.msg, c.plainSpaces), QString::fromUtf8(c.display));
        EXPECT_EQ(DisplayMsg::FileNameText(c.msg, c.collapse), QString::fromLatin1(c.fileName));
    }
}

// The walk reports each item to its own handler, spaces separately only when asked.
TEST(DisplayMessage, WalkReportsItemsInOrder)
{
    for (bool separate : {false, true}) {
        QString log;
        DisplayMsg::Walk(
            QByteArray("a \\2\\?\\\\"), [&](char c) { log += QStringLiteral("c%1 ").arg(QChar(c)); },
            [&](char d) { log += QStringLiteral("f%1 ").arg(QChar(d)); },
            [&](char b) { log += QStringLiteral("b%1 ").arg(QChar(b)); },
            [&](char) { log += QStringLiteral("s "); }, separate);
        // Without separation the space reaches the character handler, which logs "c", the space
        // itself and its own trailing blank, hence the two blanks after that "c".
        EXPECT_EQ(log, separate ? QStringLiteral("ca s f2 b? c\\ ") : QStringLiteral("ca c  f2 b? c\\ "));
    }
}

// Codes are decimal, so 29 is the 0x1D shown as «GS» above. Space, 32, still has an abbreviation;
// 33 and -1 lie outside the range and give an empty string.
TEST(DisplayMessage, ControlTableNamesEveryCode)
{
    EXPECT_EQ(DisplayMsg::ControlAbbreviation(0), QStringLiteral("NUL"));
    EXPECT_EQ(DisplayMsg::ControlAbbreviation(29), QStringLiteral("GS"));
    EXPECT_EQ(DisplayMsg::ControlAbbreviation(32), QStringLiteral("SP"));
    EXPECT_EQ(DisplayMsg::ControlName(23), QStringLiteral("End of Transmission Block"));
    EXPECT_TRUE(DisplayMsg::ControlName(33).isEmpty());
    EXPECT_TRUE(DisplayMsg::ControlAbbreviation(-1).isEmpty());
}
