/*
 * Turns a decoded message, in which a backslash introduces special symbols, into text for the
 * screen or for a file name. One walker reads the escapes and hands each symbol to a handler by
 * its class; the two text builders differ only in the handlers they pass. The table of control
 * characters supplies the abbreviations shown in the text, and it also answers lookups by code.
 */
#include "hbx/app/display_message.h"

#include <QCoreApplication>

#include <array>

namespace hbx::app {

namespace {

struct ControlChar {
    // Shown as it stands, in every language.
    const char* abbreviation;
    // The untranslated source text; it is translated at each lookup, so a change of language takes
    // effect.
    const char* name;
};

// The ASCII control characters and the space, by code.
constexpr std::array<ControlChar, 33> kControls{{
    {"NUL", QT_TRANSLATE_NOOP("displaymessage", "Null")},
    {"SOH", QT_TRANSLATE_NOOP("displaymessage", "Start of Heading")},
    {"STX", QT_TRANSLATE_NOOP("displaymessage", "Start of Text")},
    {"ETX", QT_TRANSLATE_NOOP("displaymessage", "End of Text")},
    {"EOT", QT_TRANSLATE_NOOP("displaymessage", "End of Transmission")},
    {"ENQ", QT_TRANSLATE_NOOP("displaymessage", "Enquiry")},
    {"ACK", QT_TRANSLATE_NOOP("displaymessage", "Acknowledge")},
    {"BEL", QT_TRANSLATE_NOOP("displaymessage", "Bell")},
    {"BS", QT_TRANSLATE_NOOP("displaymessage", "Backspace")},
    {"HT", QT_TRANSLATE_NOOP("displaymessage", "Horizontal Tabulation")},
    {"LF", QT_TRANSLATE_NOOP("displaymessage", "Line Feed")},
    {"VT", QT_TRANSLATE_NOOP("displaymessage", "Vertical Tabulation")},
    {"FF", QT_TRANSLATE_NOOP("displaymessage", "Form Feed")},
    {"CR", QT_TRANSLATE_NOOP("displaymessage", "Carriage Return")},
    {"SO", QT_TRANSLATE_NOOP("displaymessage", "Shift Out")},
    {"SI", QT_TRANSLATE_NOOP("displaymessage", "Shift In")},
    {"DLE", QT_TRANSLATE_NOOP("displaymessage", "Data Link Escape")},
    {"DC1", QT_TRANSLATE_NOOP("displaymessage", "Device Control One")},
    {"DC2", QT_TRANSLATE_NOOP("displaymessage", "Device Control Two")},
    {"DC3", QT_TRANSLATE_NOOP("displaymessage", "Device Control Three")},
    {"DC4", QT_TRANSLATE_NOOP("displaymessage", "Device Control Four")},
    {"NAK", QT_TRANSLATE_NOOP("displaymessage", "Negative Acknowledge")},
    {"SYN", QT_TRANSLATE_NOOP("displaymessage", "Synchronous Idle")},
    {"ETB", QT_TRANSLATE_NOOP("displaymessage", "End of Transmission Block")},
    {"CAN", QT_TRANSLATE_NOOP("displaymessage", "Cancel")},
    {"EM", QT_TRANSLATE_NOOP("displaymessage", "End of Medium")},
    {"SUB", QT_TRANSLATE_NOOP("displaymessage", "Substitute")},
    {"ESC", QT_TRANSLATE_NOOP("displaymessage", "Escape")},
    {"FS", QT_TRANSLATE_NOOP("displaymessage", "File Separator")},
    {"GS", QT_TRANSLATE_NOOP("displaymessage", "Group Separator")},
    {"RS", QT_TRANSLATE_NOOP("displaymessage", "Record Separator")},
    {"US", QT_TRANSLATE_NOOP("displaymessage", "Unit Separator")},
    {"SP", QT_TRANSLATE_NOOP("displaymessage", "Space")},
}};

// Guillemets set a symbol's name apart from the same letters in the data.
const QString kOpen = QStringLiteral("\u00AB");
const QString kClose = QStringLiteral("\u00BB");

} // namespace

// Calls exactly one handler per symbol, in message order. A backslash with 1 to 4 is an FNC, with
// a question mark a bad character; before anything else it only makes the next character literal,
// so a doubled backslash gives one. Without separateSpaces a space goes to onChar like other data.
void DisplayMsg::Walk(const QByteArray& msg, const ByteHandler& onChar, const ByteHandler& onFnc,
                      const ByteHandler& onBad, const ByteHandler& onSpace, bool separateSpaces)
{
    for (qsizetype i = 0; i < msg.size(); ++i) {
        const char c = msg[i];
        if (c == '\\') {
            // A backslash at the very end has nothing to introduce and is dropped.
            if (++i == msg.size())
                return;
            const char e = msg[i];
            if (e >= '1' && e <= '4')
                onFnc(e);
            else if (e == '?')
                onBad(e);
            else
                onChar(e);
        } else if (c == ' ' && separateSpaces) {
            // An escaped space doesn't come here: the branch above hands it to onChar.
            onSpace(c);
        } else {
            onChar(c);
        }
    }
}

// Printable ASCII is kept and everything else is named in guillemets: "AB", an escaped 1 and a
// line feed give AB«FNC1»«LF». With plainSpaces a space stays a space, otherwise it shows as «SP».
QString DisplayMsg::DisplayText(const QByteArray& msg, bool plainSpaces)
{
    QString text;
    Walk(
        msg,
        [&](char ch) {
            // Where char is signed, a byte from 128 up would be negative and index before the
            // table. As unsigned it reaches the last branch: 0xE9 shows as «0xE9».
            const auto c = static_cast<unsigned char>(ch);
            if (c <= 32)
                text += kOpen + QLatin1StringView(kControls[c].abbreviation) + kClose;
            else if (c <= 126)
                text += QChar(c);
            else
                text += kOpen + QStringLiteral("0x") + QString::number(c, 16).toUpper().rightJustified(2, u'0') + kClose;
        },
        [&](char d) { text += kOpen + QStringLiteral("FNC") + QChar(d) + kClose; },
        [&](char) { text += kOpen + QStringLiteral("BAD") + kClose; },
        [&](char) { text += u' '; }, plainSpaces);
    return text;
}

// Keeps ASCII letters and digits and puts an underscore for every other symbol. An escape counts
// as one symbol, so an FNC1 gives one underscore, not two.
QString DisplayMsg::FileNameText(const QByteArray& msg, bool collapse)
{
    QString text;
    const auto other = [&](char) { text += u'_'; };
    Walk(
        msg,
        [&](char ch) {
            // Compared by range, not by a locale's idea of a letter, so the name is plain ASCII
            // everywhere.
            const bool keep = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
            text += keep ? QChar(ch) : QChar(u'_');
        },
        other, other, other, false);
    // The size test also protects text[0] below from an empty text.
    if (!collapse || text.size() <= 1)
        return text;
    QString out(text[0]);
    // "A__B" becomes "A_B": an underscore is skipped when the output already ends in one.
    for (qsizetype i = 1; i < text.size(); ++i)
        if (!(text[i] == u'_' && out.back() == u'_'))
            out += text[i];
    return out;
}

QString DisplayMsg::ControlAbbreviation(int code)
{
    // Codes run from 0 to 32, the space included; others give a null string.
    return code >= 0 && code <= 32 ? QString::fromLatin1(kControls[size_t(code)].abbreviation) : QString();
}

QString DisplayMsg::ControlName(int code)
{
    // The context has to match the one in the table's QT_TRANSLATE_NOOP marks, or no translation
    // is found.
    return code >= 0 && code <= 32 ? QCoreApplication::translate("displaymessage", kControls[size_t(code)].name)
                                   : QString();
}

} // namespace hbx::app
