#include "hbx/app/print.h"

#include "hbx/platform/process.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace hbx::app {

namespace {

QString tr(const char* s)
{
    return QCoreApplication::translate("print", s);
}

// What a print queue takes as it is.
bool printable(const QString& fileName)
{
    static const QStringList kinds{QStringLiteral("pdf"), QStringLiteral("txt"), QStringLiteral("csv"),
                                   QStringLiteral("ps"),  QStringLiteral("png"), QStringLiteral("jpg"),
                                   QStringLiteral("jpeg")};
    return kinds.contains(QFileInfo(fileName).suffix(), Qt::CaseInsensitive);
}

QString firstLine(const std::string& output)
{
    for (const QString& line : QString::fromLocal8Bit(output).split(u'\n')) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            return t;
    }
    return {};
}

} // namespace

bool PrintFile(const QString& fileName, QString& errorMsg)
{
    errorMsg.clear();
    const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (!printable(fileName) || lp.isEmpty()) {
        errorMsg = tr("No application associated with the file extension.");
        return false;
    }
    // "--" so that a file name starting with "-" is never read as an option.
    const platform::ProcessResult r = platform::runProcess(
        {QFile::encodeName(lp).toStdString(), "--", QFile::encodeName(fileName).toStdString()});
    if (r.started && r.exitStatus == 0)
        return true;
    errorMsg = r.started ? firstLine(r.output) : QString();
    if (errorMsg.isEmpty())
        errorMsg = tr("Unknown error (%1).").arg(r.exitStatus);
    return false;
}

} // namespace hbx::app
