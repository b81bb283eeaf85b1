#include "hbx/app/file_names.h"

namespace hbx::app {

QString ReplaceInvalidChars(const QString& s, const QByteArray& invalidChars, bool collapseSpaces,
                            const QString& replacement)
{
    const QByteArray in = s.toUtf8();
    const QByteArray rep = replacement.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (const char ch : in) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || invalidChars.contains(ch)) {
            if (!out.endsWith(rep))
                out += rep;
        } else if (c == ' ' && collapseSpaces && out.endsWith(' ')) {
            continue;
        } else {
            out += ch;
        }
    }
    while (!out.isEmpty() && (out.back() == ' ' || out.back() == '.'))
        out.chop(1);
    return QString::fromUtf8(out);
}

QString SanitizeFileName(const QString& s, bool collapseSpaces, const QString& replacement)
{
    return ReplaceInvalidChars(s, QByteArrayLiteral("<>:\"/\\|?*"), collapseSpaces, replacement);
}

QString SanitizeFilePath(const QString& s, bool collapseSpaces, const QString& replacement)
{
    qsizetype prefix = 0;
    if (s.size() > 1 && s[1] == u':')
        prefix = 2;
    else if (s.startsWith(QStringLiteral("\\\\?\\")))
        prefix = 4;
    return s.left(prefix) +
           ReplaceInvalidChars(s.mid(prefix), QByteArrayLiteral("<>:\"|?*"), collapseSpaces, replacement);
}

} // namespace hbx::app
