// The transmitted message of a symbol, as the decode manager hands it over: 8-bit bytes with
// backslash escapes ("\1".."\4" function characters, "\?" a bad character, a backslash before any
// other byte that byte itself, a trailing backslash nothing). This is the one place that knows the
// syntax; it renders the message for display and for file names.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace hbx::app {

class DisplayMsg {
public:
    using ByteHandler = std::function<void(char)>;

    // Calls onChar for an ordinary or literal byte, onFnc with the digit '1'..'4', onBad with '?',
    // and onSpace for an unescaped blank when separateSpaces (else a blank goes to onChar).
    static void Walk(const QByteArray& msg, const ByteHandler& onChar, const ByteHandler& onFnc,
                     const ByteHandler& onBad, const ByteHandler& onSpace, bool separateSpaces);

    // Control characters, function characters, bad characters and bytes above 126 named between
    // guillemets («GS», «FNC1», «BAD», «0xE9»); a blank stays a blank with plainSpaces, else «SP».
    static QString DisplayText(const QByteArray& msg, bool plainSpaces);

    // Digits and ASCII letters kept, everything else "_"; collapse joins runs of "_".
    static QString FileNameText(const QByteArray& msg, bool collapse);

    // Codes 0 to 32: the fixed abbreviation ("NUL".."SP") and the full name in the interface's
    // language; empty for other codes.
    static QString ControlAbbreviation(int code);
    static QString ControlName(int code);
};

} // namespace hbx::app
