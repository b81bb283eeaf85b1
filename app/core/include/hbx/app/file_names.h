// File and path names built from operator or decoded data, made safe to create.
#pragma once

#include <QByteArray>
#include <QString>

namespace hbx::app {

// Works on the bytes of the UTF-8 text (bytes of multi-byte characters always pass): a byte below
// 32 or one of invalidChars becomes replacement, once per run (also right after a literal
// replacement); with collapseSpaces a blank after a blank is dropped; trailing blanks and full
// stops are removed.
QString ReplaceInvalidChars(const QString& s, const QByteArray& invalidChars, bool collapseSpaces,
                            const QString& replacement);

// Replaces < > : " / \ | ? * and control characters.
QString SanitizeFileName(const QString& s, bool collapseSpaces, const QString& replacement);

// The same for a whole path: both slashes stay as separators. A leading drive ("C:") or "\\?\"
// prefix is kept as it stands.
QString SanitizeFilePath(const QString& s, bool collapseSpaces, const QString& replacement);

} // namespace hbx::app
