/*
 * Turns a template's title into an ASCII identifier by joining its words, each with a capital
 * first letter: "2nd item" gives "NdItem", as digits count only after a first letter or
 * underscore.
 */
#include "hbx/app/user_datum.h"

namespace hbx::app {

namespace {

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

} // namespace

void UserDatumTemplate::Assign(const UserDatumTemplate& source)
{
    *this = source;
}

QString UserDatumTemplate::MakeIdentifier() const
{
    // Bytes of the UTF-8 title: a letter outside ASCII is no letter here and ends the word.
    const QByteArray title = Title.toUtf8();
    QByteArray id;
    bool digitsAllowed = false;
    bool startOfWord = true;
    for (const char c : title) {
        if (isLetter(c) || c == '_' || (digitsAllowed && isDigit(c))) {
            id += startOfWord ? upper(c) : c;
            digitsAllowed = true;
            startOfWord = false;
        } else {
            startOfWord = true;
        }
    }
    // Reached only when the title has no ASCII letter or underscore, so just digits can follow:
    // "123" gives "_123", an empty title "_".
    if (id.isEmpty()) {
        id = "_";
        for (const char c : title)
            if (isLetter(c) || isDigit(c) || c == '_')
                id += c;
    }
    return QString::fromLatin1(id);
}

} // namespace hbx::app
