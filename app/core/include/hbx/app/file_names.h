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

// What every file system here takes of one name, in bytes.
constexpr qsizetype kMaxFileNameBytes = 255;

// Why files cannot be written into the folder, as far as the file system tells without writing: a
// part of its path is no folder, it is missing and cannot be made where its path ends, the account
// may not write there, or its file system is full. Empty when none of these holds.
QString FolderProblem(const QString& folder);
// The same for one file: also a name longer than kMaxFileNameBytes.
QString FileWriteProblem(const QString& fileName);

} // namespace hbx::app
