// Export of the audit log to CSV, or to a PDF table through wkhtmltopdf.
#include "hbx/app/conf_files.h"

#include "hbx/app/file_descriptor.h"
#include "hbx/app/local_time.h"
#include "hbx/app/print.h"
#include "hbx/platform/files.h"
#include "hbx/platform/temp_folder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <fcntl.h>
#include <optional>

namespace hbx::app {

namespace {

QString tr(const char* s)
{
    return QCoreApplication::translate("ConfFiles", s);
}

const QByteArray kEol = "\r\n";
constexpr char kHtmlExportName[] = "jex-audit-export.html";

// Leaves the table and the body open; the export closes them after the last row.
QByteArray htmlPreamble()
{
    return QByteArrayLiteral("<!doctype html><html><head><meta charset=\"utf-8\" />") + "<title>" +
           tr("Audit Log").toUtf8() + "</title><style>" +
           "table { border-collapse: collapse; border: 2px solid black; page-break-inside: auto; }"
           "th, td { padding: 5px; border: 1px solid black; white-space: nowrap; }"
           "tr { page-break-inside: avoid; page-break-after: auto; }"
           "thead { display: table-header-group; }"
           ".wsnormal { white-space: normal; word-break: break-word; }"
           "body { font-family: \"Trebuchet MS\", Arial, \"Microsoft YaHei\", \"\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91\", "
           "\"Malgun Gothic\", \"\xEB\xA7\x91\xEC\x9D\x80 \xEA\xB3\xA0\xEB\x94\x95\", sans-serif; font-size: 10pt; }"
           "</style></head><body><table>";
}

// The ampersand must go first: replaced after "<", it would turn the new &lt; into &amp;lt;.
QByteArray htmlEscape(const QByteArray& s)
{
    QByteArray out = s;
    out.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace("\"", "&quot;").replace("'", "&#39;");
    return out;
}

// Formats one row as an HTML table row or as CSV, without the line end, which the caller adds. The
// header flag changes only the HTML form.
class RowWriter {
public:
    RowWriter(bool pdf, char delimiter, char quote) : pdf_(pdf), delimiter_(delimiter), quote_(quote) {}

    QByteArray row(const QList<QByteArray>& cells, bool header) const
    {
        QByteArray out;
        if (pdf_) {
            const QByteArray tag = header ? "th" : "td";
            out += header ? "<thead><tr>" : "<tr>";
            for (qsizetype i = 0; i < cells.size(); ++i) {
                // The stylesheet forbids wrapping in cells, so the last column, the message, gets
                // the class that allows it. The closing tag needs the bare name, hence the
                // separate variable.
                const QByteArray open = i + 1 == cells.size() ? tag + " class=\"wsnormal\"" : tag;
                out += "<" + open + ">" + htmlEscape(cells[i]) + "</" + tag + ">";
            }
            out += header ? "</tr></thead>" : "</tr>";
            return out;
        }
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i > 0)
                out += delimiter_;
            out += csvCell(cells[i]);
        }
        return out;
    }

private:
    // A cell with a space, a control byte, the quote or the delimiter is put in quotes, and quotes
    // inside are doubled: with the usual double quote, say "hi" becomes "say ""hi""". An empty
    // cell stays empty. The cast to unsigned matters: where char is signed, UTF-8 bytes above 127
    // would be negative and force quotes on every non-ASCII cell.
    QByteArray csvCell(const QByteArray& cell) const
    {
        bool quote = false;
        for (const char ch : cell)
            if (static_cast<unsigned char>(ch) <= 32 || ch == quote_ || ch == delimiter_)
                quote = true;
        if (!quote)
            return cell;
        QByteArray q = cell;
        q.replace(QByteArray(1, quote_), QByteArray(2, quote_));
        return quote_ + q + quote_;
    }

    bool pdf_;
    char delimiter_, quote_;
};

// Lines ended by CR, LF or CR LF, read through a buffer.
class LineReader {
public:
    explicit LineReader(QFile& f) : f_(f) {}
    // The next line without its end; nothing at the end of the file.
    std::optional<QByteArray> next()
    {
        QByteArray line;
        bool any = false;
        for (;;) {
            // The buffer position outlives the call, so the next call goes on where this one
            // stopped. At the end of the file, text without a line end still counts as a line; a
            // file that ends with a line break yields no extra empty one.
            if (pos_ == buf_.size()) {
                buf_ = f_.read(65536);
                pos_ = 0;
                if (buf_.isEmpty())
                    return any ? std::optional(line) : std::nullopt;
            }
            const char c = buf_[pos_++];
            // The line was already returned at its CR, so an LF right after it is the rest of the
            // same line end. For "a\r\nb" the first call returns a, the second drops the LF and
            // returns b. Being a member, the flag also works when CR and LF fall into different
            // reads.
            if (pendingCr_) {
                pendingCr_ = false;
                if (c == '\n')
                    continue;
            }
            if (c == '\r' || c == '\n') {
                pendingCr_ = c == '\r';
                return line;
            }
            line += c;
            any = true;
        }
    }

private:
    // Borrowed: the file must stay open and outlive the reader.
    QFile& f_;
    QByteArray buf_;
    qsizetype pos_ = 0;
    bool pendingCr_ = false;
};

// Strips spaces as well as control bytes from both ends; a line of nothing else becomes empty,
// which the export skips.
QByteArray trimControls(const QByteArray& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return s.mid(b, e - b);
}

} // namespace

// The format follows the destination's ending: .pdf in any case goes through an HTML page and the
// converter, all else is CSV. Either time bound may be an invalid QDateTime, which leaves that
// side open. Failures, exceptions included, come back as false.
bool ConfFiles::ExportAuditLog(const QString& source, const QString& dest, const QDateTime& fromTime,
                               const QDateTime& toTime, QChar delimiter, QChar quoteChar)
{
    try {
        const bool pdf = dest.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
        const std::string folder = platform::userTempFolder();
        const QString html = QString::fromStdString(folder) + QLatin1StringView(kHtmlExportName);
        // What this method itself writes. For a PDF the destination is written later by the
        // converter, so both paths are compared with the source.
        const QString out = pdf ? html : dest;
        // Writing the source would destroy the log before it was read (a hard link included).
        if (platform::sameFile(source.toStdString(), dest.toStdString()) ||
            platform::sameFile(source.toStdString(), out.toStdString()))
            return false;

        // Only a regular file: a FIFO at the log's path would wait for a writer for ever.
        QFile in;
        if (!OpenOnDescriptor(in, platform::openRegularFile(source.toStdString()).fd, QIODevice::ReadOnly))
            return false;
        QFile outFile;
        if (pdf) {
            // A fixed name in the temporary folder: never through a link planted in its place.
            const int fd = platform::openInFolder(folder, kHtmlExportName, O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (!OpenOnDescriptor(outFile, fd, QIODevice::WriteOnly))
                return false;
        } else {
            outFile.setFileName(dest);
            if (!outFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return false;
        }

        const RowWriter rows(pdf, delimiter.toLatin1(), quoteChar.toLatin1());
        // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding of a CSV
        // file.
        QByteArray text = "\xEF\xBB\xBF";
        if (pdf)
            text += htmlPreamble();
        text += rows.row({tr("Time").toUtf8(), tr("User").toUtf8(), tr("Computer").toUtf8(), tr("Section").toUtf8(),
                          tr("Message").toUtf8()},
                         true) +
                kEol;
        if (outFile.write(text) != text.size())
            return false;

        // A line that is no record (a half record a full disk left, say) costs only itself: the
        // export names it in a row of its own and goes on.
        const auto damaged = [&](qint64 lineNumber) {
            const QByteArray note = tr("Damaged line %1 of the audit log skipped").arg(lineNumber).toUtf8();
            // The first four cells stay empty and the note goes into the message column, the one
            // that may wrap in the PDF.
            const QByteArray row = rows.row({{}, {}, {}, {}, note}, false) + kEol;
            return outFile.write(row) == row.size();
        };
        LineReader lines(in);
        qint64 lineNumber = 0;
        while (auto raw = lines.next()) {
            // Blank lines are counted too, so the number in a note is the line's real place in the
            // log.
            ++lineNumber;
            const QByteArray line = trimControls(*raw);
            if (line.isEmpty())
                continue;
            QJsonParseError err{};
            const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
            // Empty when the line did not parse or is no object, so the time can be looked up
            // before the check below.
            const QJsonObject o = doc.object();
            const bool hasTime = o.contains(QStringLiteral("time"));
            const QJsonValue v = o.value(QStringLiteral("time"));
            // An array or a bare value is valid JSON but no record, and a time that is not a
            // number cannot be compared with the bounds. Such a line is noted whatever the time
            // range. A missing time is no damage: the record is exported with an empty first cell,
            // and the range does not apply to it.
            if (err.error != QJsonParseError::NoError || !doc.isObject() || (hasTime && !v.isDouble())) {
                if (!damaged(lineNumber))
                    return false;
                continue;
            }
            QByteArray time;
            if (hasTime) {
                const QDateTime t = QDateTime::fromSecsSinceEpoch(v.toInteger());
                // Both bounds are inclusive: a record exactly at fromTime or toTime is kept.
                if ((fromTime.isValid() && t < fromTime) || (toTime.isValid() && t > toTime))
                    continue;
                time = FormatLocalDateTime(t).toUtf8();
            }
            QList<QByteArray> cells{time};
            // The order must match the header row. A member that is missing or not a string gives
            // an empty cell, so the columns stay aligned.
            for (const char* key : {"user", "computer", "section", "message"})
                cells << o.value(QLatin1StringView(key)).toString().toUtf8();
            const QByteArray row = rows.row(cells, false) + kEol;
            if (outFile.write(row) != row.size())
                return false;
        }
        if (pdf) {
            const QByteArray end = "</table></body></html>" + kEol;
            if (outFile.write(end) != end.size())
                return false;
        }
        // QFile buffers small writes and flushes the rest on closing, so a full disk may show only
        // here. The converter also needs the whole page on disk before it starts.
        outFile.close();
        if (outFile.error() != QFileDevice::NoError)
            return false;
        if (!pdf)
            return true;
        QString error;
        // The converter's error text is dropped; the caller learns only success or failure.
        return ConvertHtmlToPdf(html, dest,
                                {"--page-size", "A4", "--orientation", "landscape", "--footer-font-size", "10",
                                 "--footer-right", "[page] / [topage]", "--dpi", "300", "--disable-smart-shrinking"},
                                error);
    } catch (...) {
        return false;
    }
}

} // namespace hbx::app
