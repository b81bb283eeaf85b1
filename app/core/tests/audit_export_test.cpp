// Export of the audit log to CSV and to PDF.
#include "hbx/app/conf_files.h"
#include "hbx/app/file_descriptor.h"
#include "hbx/app/local_time.h"

#include "test_util.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace hbx::app;
using test::readFile;
using test::writeFile;

namespace {

constexpr qint64 kT1 = 1700000000, kT2 = 1700003600, kT3 = 1700007200;

QByteArray record(qint64 t, const char* user, const char* section, const char* message)
{
    return "{ \"time\" : " + QByteArray::number(t) + ", \"user\" : \"" + user + "\", \"computer\" : \"st1\", \"section\" : \"" +
           section + "\", \"message\" : \"" + message + "\" }\r\n";
}

QByteArray when(qint64 t)
{
    return FormatLocalDateTime(QDateTime::fromSecsSinceEpoch(t)).toUtf8();
}

QDateTime at(qint64 t)
{
    return QDateTime::fromSecsSinceEpoch(t);
}

const QByteArray kBom = "\xEF\xBB\xBF";
const QByteArray kHeader = "Time;User;Computer;Section;Message\r\n";

struct Log {
    test::ScratchDir dir;
    QString path = dir.path(QStringLiteral("audit.log"));
    QString out(const char* name) const { return dir.path(QString::fromUtf8(name)); }
    Log()
    {
        writeFile(path, record(kT1, "op", "General", "Application start") + "\r\n" +
                            record(kT2, "op", "Scan", "Report save: \\u201Cr 1.pdf\\u201D") +
                            "{ \"user\" : \"ghost\", \"computer\" : \"st1\", \"section\" : \"Settings\", \"message\" : \"no;time\" }\n" +
                            record(kT3, "op", "General", "Application end"));
    }
};

} // namespace

// Date limits include their ends, a record without time always passes with an empty first cell,
// and only cells with a blank, the quote character or the separator are quoted.
TEST(AuditExport, CsvRowsLimitsAndQuoting)
{
    Log log;
    const QByteArray start = when(kT1) + ";op;st1;General;\"Application start\"\r\n";
    const QByteArray report = when(kT2) + ";op;st1;Scan;\"Report save: \xE2\x80\x9Cr 1.pdf\xE2\x80\x9D\"\r\n";
    const QByteArray ghost = ";ghost;st1;Settings;\"no;time\"\r\n";
    const QByteArray end = when(kT3) + ";op;st1;General;\"Application end\"\r\n";
    // The time cells hold a blank, so they are quoted too.
    const auto q = [](QByteArray row) {
        const qsizetype semi = row.indexOf(';');
        return semi == 0 ? row : "\"" + row.left(semi) + "\"" + row.mid(semi);
    };

    struct Case {
        const char* name;
        QDateTime from, to;
        QByteArray rows;
    };
    const Case cases[] = {
        {"no limits", QDateTime(), QDateTime(), q(start) + q(report) + ghost + q(end)},
        {"limits exactly on records", at(kT1), at(kT2), q(start) + q(report) + ghost},
        {"range between records", at(kT1 + 1), at(kT3 - 1), q(report) + ghost},
        {"range after everything", at(kT3 + 1), QDateTime(), ghost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = log.out("out.csv");
        ASSERT_TRUE(ConfFiles::ExportAuditLog(log.path, out, c.from, c.to, u';', u'"'));
        EXPECT_EQ(readFile(out), kBom + kHeader + c.rows);
    }
    // A quote character inside a cell is doubled.
    writeFile(log.path, record(kT1, "o'p", "General", "it's"));
    ASSERT_TRUE(ConfFiles::ExportAuditLog(log.path, log.out("q.csv"), QDateTime(), QDateTime(), u',', u'\''));
    EXPECT_EQ(readFile(log.out("q.csv")), kBom + "Time,User,Computer,Section,Message\r\n'" + when(kT1) + "','o''p',st1,General,'it''s'\r\n");
}

// The time cell is the locale's short date and long time, without a time zone.
TEST(AuditExport, TimeCellFollowsLocaleWithoutZone)
{
    test::EnvVar tz("TZ", QStringLiteral("UTC"));
    ::tzset();
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(FormatLocalDateTime(at(kT1), us), QStringLiteral("11/14/23 10:13:20 PM"));
    const QLocale de(QLocale::German, QLocale::Germany);
    EXPECT_EQ(FormatLocalDateTime(at(kT1), de), QStringLiteral("14.11.23 22:13:20"));
}

// A line that is no record costs only itself: it is skipped with a row naming its line (never
// filtered out by dates), and the records around it are exported.
TEST(AuditExport, DamagedLinesAreSkippedWithANote)
{
    Log log; // lines 1 to 5: start, blank, report, record without time, end
    const QByteArray whole = readFile(log.path);
    const QByteArray after = record(kT3, "op", "General", "after");
    struct Case {
        const char* name;
        QByteArray line;
    };
    const Case cases[] = {
        {"half a record", "{ \"time\" : 1700007200, \"user\" : \"op\", \"comp\r\n"},
        {"a record glued to half a one", "{ \"time\" : 1700007200, \"us" + record(kT2, "op", "Scan", "glued")},
        {"not an object", "[1, 2]\n"},
        {"time not a number", "{ \"time\" : \"noon\", \"user\" : \"op\" }\r\n"},
    };
    const QByteArray note = ";;;;\"Damaged line 6 of the audit log skipped\"\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(log.path, whole + c.line + after);
        const QString out = log.out("out.csv");
        ASSERT_TRUE(ConfFiles::ExportAuditLog(log.path, out, QDateTime(), QDateTime(), u';', u'"'));
        const QByteArray csv = readFile(out);
        EXPECT_EQ(csv.count("\r\n"), 1 + 4 + 1 + 1);
        EXPECT_TRUE(csv.contains(";General;\"Application end\"\r\n" + note + "\"" + when(kT3) + "\";op;st1;General;after\r\n"))
            << csv.constData();
        ASSERT_TRUE(ConfFiles::ExportAuditLog(log.path, out, at(kT3 + 1), QDateTime(), u';', u'"'));
        EXPECT_EQ(readFile(out), kBom + kHeader + ";ghost;st1;Settings;\"no;time\"\r\n" + note);
    }
}

TEST(AuditExport, RefusesWritingItsSource)
{
    Log log;
    const QByteArray original = readFile(log.path);
    // Export onto the log itself, by its name or through a hard link, must not destroy it.
    const QString link = log.out("link.log");
    ASSERT_EQ(::link(log.path.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
    for (const QString& dest : {log.path, link}) {
        EXPECT_FALSE(ConfFiles::ExportAuditLog(log.path, dest, QDateTime(), QDateTime(), u';', u'"'));
        EXPECT_EQ(readFile(log.path), original);
    }
    EXPECT_FALSE(ConfFiles::ExportAuditLog(log.out("missing.log"), log.out("x.csv"), QDateTime(), QDateTime(), u';', u'"'));
}

// The log to export is a regular file or nothing: a FIFO at the log's path is not read, whatever a
// writer would hand it (or wait for a writer for ever). Here a writer waits with a record.
TEST(AuditExport, RefusesAFifoAsItsSource)
{
    const test::ScratchDir dir;
    const QString fifo = dir.path(QStringLiteral("audit.log"));
    const QByteArray path = QFile::encodeName(fifo);
    ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = ::open(path.constData(), O_WRONLY); // waits for a reader
        const QByteArray line = record(kT1, "op", "General", "from the FIFO");
        (void)!::write(fd, line.constData(), size_t(line.size()));
        ::_exit(0);
    }
    const QString out = dir.path(QStringLiteral("x.csv"));
    EXPECT_FALSE(ConfFiles::ExportAuditLog(fifo, out, QDateTime(), QDateTime(), u';', u'"'));
    EXPECT_FALSE(readFile(out).contains("from the FIFO"));
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
}

namespace {

QByteArray run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return "<failed>";
    return p.readAllStandardOutput();
}

bool have(const char* program)
{
    return !QStandardPaths::findExecutable(QString::fromUtf8(program)).isEmpty();
}

} // namespace

// A .PDF destination (any letter case) gives an A4 landscape page with the table on it.
TEST(AuditExport, PdfThroughWkhtmltopdf)
{
    if (!have("wkhtmltopdf") || !have("pdftotext") || !have("pdftoppm"))
        GTEST_SKIP() << "wkhtmltopdf or poppler-utils missing";
    Log log;
    // The HTML goes to a fixed name in the per-user temporary folder: one of its own for this run.
    test::EnvVar tmp("TMPDIR", log.dir.path());
    writeFile(log.path, readFile(log.path) + record(kT3, "op", "Scan", "chars & < > ' \\\" end"));
    const QString pdf = log.out("export.PDF");
    ASSERT_TRUE(ConfFiles::ExportAuditLog(log.path, pdf, QDateTime(), QDateTime(), u';', u'"'));

    const QByteArray text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    for (const char* cell : {"Time", "User", "Computer", "Section", "Message", "Application start", "chars & < > ' \" end"})
        EXPECT_TRUE(text.contains(cell)) << cell << "\n" << text.constData();
    // The CSV separator and quotes are not used on the PDF path.
    EXPECT_FALSE(text.contains("\"Application start\""));

    // A grey image of the first page: wider than high in A4 proportion, with dark table lines.
    const QString base = log.out("page");
    ASSERT_NE(run(QStringLiteral("pdftoppm"), {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("20"),
                                               QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, base}),
              QByteArray("<failed>"));
    const QByteArray pgm = readFile(base + QStringLiteral(".pgm"));
    const QList<QByteArray> head = pgm.left(64).simplified().split(' ');
    ASSERT_GE(head.size(), 4);
    ASSERT_EQ(head[0], "P5");
    const int w = head[1].toInt(), h = head[2].toInt();
    EXPECT_NEAR(double(w) / h, 297.0 / 210.0, 0.02);
    const QByteArray pixels = pgm.right(qsizetype(w) * h);
    const auto dark = std::count_if(pixels.begin(), pixels.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
    EXPECT_GT(dark, w * 2); // at least the borders of the table
}

// wkhtmltopdf ends with status 0 when it cannot write into a missing folder: still a failure.
TEST(AuditExport, PdfIntoAMissingFolderFails)
{
    if (!have("wkhtmltopdf"))
        GTEST_SKIP() << "wkhtmltopdf missing";
    Log log;
    test::EnvVar tmp("TMPDIR", log.dir.path());
    const QString pdf = log.out("missing/export.pdf");
    EXPECT_FALSE(ConfFiles::ExportAuditLog(log.path, pdf, QDateTime(), QDateTime(), u';', u'"'));
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST(AuditExport, PdfWithoutWkhtmltopdfFails)
{
    Log log;
    test::EnvVar tmp("TMPDIR", log.dir.path());
    test::ScratchDir empty;
    test::EnvVar path("PATH", empty.path());
    EXPECT_FALSE(ConfFiles::ExportAuditLog(log.path, log.out("x.pdf"), QDateTime(), QDateTime(), u';', u'"'));
    EXPECT_FALSE(QFile::exists(log.out("x.pdf")));
}

// The PDF export writes its HTML through a descriptor of the temporary folder: one the file cannot
// be opened on is closed, never left open; one it is opened on is closed with the file.
TEST(OpenOnDescriptor, TheDescriptorIsClosedEitherWay)
{
    test::ScratchDir dir;
    const QString name = dir.path(QStringLiteral("out.html"));
    const auto isOpen = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };

    QFile busy(dir.path(QStringLiteral("other")));
    ASSERT_TRUE(busy.open(QIODevice::WriteOnly)); // a file open already takes no descriptor
    const int refused = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(refused, 0);
    EXPECT_FALSE(OpenOnDescriptor(busy, refused, QIODevice::WriteOnly));
    EXPECT_FALSE(isOpen(refused));

    const int taken = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(taken, 0);
    {
        QFile file;
        ASSERT_TRUE(OpenOnDescriptor(file, taken, QIODevice::WriteOnly));
        EXPECT_EQ(file.write("<p>"), 3);
    }
    EXPECT_FALSE(isOpen(taken));
    EXPECT_EQ(readFile(name), QByteArray("<p>"));
}
