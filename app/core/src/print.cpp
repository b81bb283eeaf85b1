#include "hbx/app/print.h"

#include "hbx/platform/process.h"
#include "hbx/platform/temp_folder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <optional>
#include <tuple>

#include <sys/stat.h>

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

constexpr char kPrintFileStem[] = "jex-print-report";

QString firstLine(const std::string& output)
{
    for (const QString& line : QString::fromLocal8Bit(output).split(u'\n')) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            return t;
    }
    return {};
}

// The reason a program failed: its first output line, else its exit status.
QString failureText(const platform::ProcessResult& r)
{
    QString text = r.started ? firstLine(r.output) : QString();
    if (text.isEmpty())
        text = tr("Unknown error (%1).").arg(r.exitStatus);
    return text;
}

// A regular file's identity, size and last change; nothing when there is none. Tells a file written
// anew from the one there before.
using FileStamp = std::tuple<dev_t, ino_t, off_t, time_t, long>;

std::optional<FileStamp> stampOf(const QString& fileName)
{
    struct stat st {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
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
    errorMsg = failureText(r);
    return false;
}

bool IsHtmlFile(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0 ||
           suffix.compare(QLatin1String("htm"), Qt::CaseInsensitive) == 0;
}

bool ConvertHtmlToPdf(const QString& htmlFile, const QString& pdfFile, const std::vector<std::string>& options,
                      QString& errorText)
{
    errorText.clear();
    std::vector<std::string> env;
    // Debian's wkhtmltopdf needs a display unless told to render off screen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        env.emplace_back("QT_QPA_PLATFORM=offscreen");
    std::vector<std::string> argv{"wkhtmltopdf"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(QFile::encodeName(htmlFile).toStdString());
    argv.push_back(QFile::encodeName(pdfFile).toStdString());
    const std::optional<FileStamp> before = stampOf(pdfFile);
    const platform::ProcessResult r = platform::runProcess(argv, env);
    if (!r.started || r.exitStatus != 0) {
        errorText = failureText(r);
        return false;
    }
    // wkhtmltopdf ends with status 0 also when it could not write the PDF (a missing folder, say).
    const std::optional<FileStamp> after = stampOf(pdfFile);
    if (!after || std::get<2>(*after) == 0 || after == before) {
        errorText = tr("No PDF file was written to \u201C%1\u201D.").arg(pdfFile);
        return false;
    }
    return true;
}

PrintFiles::~PrintFiles()
{
    for (const QString& name : std::as_const(made_))
        QFile::remove(name);
}

QString PrintFiles::MakePrintFileName(const QString& ext)
{
    const std::string& folder = platform::userTempFolder();
    if (folder.empty())
        return {};
    const QString name = QString::fromStdString(folder) + QLatin1StringView(kPrintFileStem) +
                         QString::number(counter_ % 10) + (ext.isEmpty() ? QStringLiteral(".tmp") : ext);
    ++counter_;
    return take(name);
}

QString PrintFiles::PdfFileFor(const QString& htmlFile)
{
    if (made_.contains(htmlFile)) {
        const QFileInfo info(htmlFile);
        return take(info.path() + u'/' + info.completeBaseName() + QStringLiteral(".pdf"));
    }
    return MakePrintFileName(QStringLiteral(".pdf"));
}

QString PrintFiles::take(const QString& name)
{
    // Removing never follows a link: a link left in the name's place goes, not what it points to.
    QFile::remove(name);
    made_.insert(name);
    return name;
}

} // namespace hbx::app
