/*
 * Makes texts usable as file names and explains why a file can't be written. The cleaning works on
 * bytes with a caller's list of forbidden characters. The diagnosis looks at the file system and
 * returns an empty text when it finds no obstacle.
 */
#include "hbx/app/file_names.h"

#include "hbx/platform/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace hbx::app {

QString ReplaceInvalidChars(const QString& s, const QByteArray& invalidChars, bool collapseSpaces,
                            const QString& replacement)
{
    const QByteArray in = s.toUtf8();
    const QByteArray rep = replacement.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    // Going by bytes leaves other scripts whole: in UTF-8 each byte of a multi-byte character is
    // 128 or more, so it never equals an ASCII character in the list.
    for (const char ch : in) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || invalidChars.contains(ch)) {
            // A run of bad characters gives one replacement: "a<>b" with "_" becomes "a_b". An
            // empty replacement just removes them.
            if (!out.endsWith(rep))
                out += rep;
        } else if (c == ' ' && collapseSpaces && out.endsWith(' ')) {
            continue;
        } else {
            out += ch;
        }
    }
    // Windows doesn't accept names ending in a space or a dot. The result can be empty.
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

namespace {

QString tr(const char* s)
{
    return QCoreApplication::translate("FileNames", s);
}

QString systemText(int error)
{
    return QString::fromStdString(platform::errorText(error));
}

} // namespace

// Reports the first obstacle to making or writing the folder, the missing folder itself last. With
// only /data there, /data/a/b is judged by /data: its kind, its permissions and its free space.
QString FolderProblem(const QString& folder)
{
    const QString wanted = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The nearest part of the path that is there: what the folder is made in, or the folder.
    QString at = wanted;
    struct stat st{};
    while (::stat(QFile::encodeName(at).constData(), &st) != 0) {
        // Only a missing part sends the search upwards; a refused permission or an I/O error is
        // the answer itself.
        if (errno != ENOENT && errno != ENOTDIR)
            return systemText(errno);
        const QString up = QFileInfo(at).path();
        // The root is its own parent, which ends the climb.
        if (up == at)
            return {};
        at = up;
    }
    if (!S_ISDIR(st.st_mode))
        return tr("\u201C%1\u201D is not a folder").arg(at);
    // Making an entry in a folder takes both write and search permission.
    if (::access(QFile::encodeName(at).constData(), W_OK | X_OK) != 0)
        return systemText(errno);
    // f_bavail counts the blocks open to ordinary users, without those reserved for root. A failed
    // query is no obstacle.
    struct statvfs fs{};
    if (::statvfs(QFile::encodeName(at).constData(), &fs) == 0 && fs.f_bavail == 0)
        return systemText(ENOSPC);
    if (at != wanted)
        return tr("the folder \u201C%1\u201D does not exist").arg(wanted);
    return {};
}

QString FileWriteProblem(const QString& fileName)
{
    const QFileInfo file(fileName);
    // The limit counts encoded bytes, not characters: an "é" in UTF-8 takes two.
    if (QFile::encodeName(file.fileName()).size() > kMaxFileNameBytes)
        return tr("the file name is longer than %1 bytes").arg(kMaxFileNameBytes);
    return FolderProblem(file.absolutePath());
}

} // namespace hbx::app
