/*
 * Composes names for files saved without asking, and keeps a folder filled from decoded data
 * inside the fixed part of its template. The number search tests the disk with the same names that
 * are later used for saving. The folder check cleans the template's literal part and the evaluated
 * path in the same way, then compares them as text.
 */
#include "report_names.h"

#include "hbx/app/file_names.h"

#include <QFileInfo>
#include <QStringList>

namespace hbx::ui {

namespace {

// "." and ".." components become "_"; runs of "/" become one.
QString neutraliseDots(const QString& path)
{
    QStringList parts = path.split(u'/');
    QStringList out;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString& p = parts[i];
        // The first and last parts stay even when empty, which keeps a leading or trailing "/":
        // "/a//../b/" becomes "/a/_/b/".
        if (p.isEmpty() && i != 0 && i + 1 != parts.size())
            continue;
        if (p == QLatin1String(".") || p == QLatin1String(".."))
            p = QStringLiteral("_");
        out << p;
    }
    return out.join(u'/');
}

QString safeFolder(const QString& path)
{
    return app::SanitizeFilePath(neutraliseDots(path), true, QStringLiteral("_"));
}

} // namespace

QString MakeNumberedFileName(const QString& dir, const QString& base, const QString& ext, int number)
{
    if (number == 0 && !base.isEmpty())
        return dir + base + ext;
    return dir + base + (base.isEmpty() ? QString() : QStringLiteral("-")) +
           QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0')) + ext;
}

int FindFreeFileNumber(const QString& dir, const QString& base, const QString& ext)
{
    const auto exists = [&](int n) { return QFileInfo::exists(MakeNumberedFileName(dir, base, ext, n)); };
    if (!base.isEmpty() && !exists(0))
        return 0;
    // With 0 to 2 in use the search closes in on 3. The upper bound itself is not probed, so 99999
    // can be a taken name.
    int lo = 0;
    int hi = kMaxFileNumber;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (exists(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

QString LiteralLeadingFolder(const QString& templ)
{
    qsizetype field = templ.size();
    for (const char* open : {"{*", "{%", "{#"}) {
        const qsizetype at = templ.indexOf(QLatin1String(open));
        if (at >= 0 && at < field)
            field = at;
    }
    if (field == templ.size())
        return templ;
    // A start position of -1 would make lastIndexOf search from the last character, so a field at
    // position 0 is answered separately. "out/ab{%" gives "out/".
    return field == 0 ? QString() : templ.left(templ.lastIndexOf(u'/', field - 1) + 1);
}

std::optional<QString> ConfineTemplateFolder(const QString& templ, const QString& evaluated)
{
    const QString folder = safeFolder(evaluated);
    QString literal = safeFolder(LiteralLeadingFolder(templ));
    if (literal.isEmpty()) {
        if (folder.startsWith(u'/'))
            return std::nullopt;
        return folder;
    }
    if (!literal.endsWith(u'/'))
        literal += u'/';
    // The "/" on both sides makes whole components match: "/out" passes for "/out/", "/output"
    // does not.
    if (!(folder + u'/').startsWith(literal))
        return std::nullopt;
    return folder;
}

} // namespace hbx::ui
