// Printing a finished report file: the file goes as it is to the default print queue through the
// print spooler's "lp", started with an argument vector and waited for. The program has no
// printing code of its own; report code turns HTML into PDF (ConvertHtmlToPdf) before it prints.
#pragma once

#include <QSet>
#include <QString>

#include <string>
#include <vector>

namespace hbx::app {

// True when the spooler accepted the file; errorMsg is emptied then, otherwise it holds the reason.
// PDF, text, CSV, PostScript, PNG and JPEG files are printed; any other kind, or no "lp" on the
// PATH, gives "No application associated with the file extension." and starts nothing. A failing
// "lp" gives the first line of its output, else "Unknown error (<exit status>).". Never raises.
bool PrintFile(const QString& fileName, QString& errorMsg);

// An ".html" or ".htm" file, which the spooler does not print.
bool IsHtmlFile(const QString& fileName);

// Turns an HTML file into PDF with wkhtmltopdf (an argument vector, no shell; off screen when there
// is no display); options go before the two file names. False when it could not start or failed,
// with the first line of its output, else "Unknown error (<exit status>).", in errorText; false too
// when it left no PDF (none, an empty one, or the file as it was before): "No PDF file was written
// to “<pdfFile>”.".
bool ConvertHtmlToPdf(const QString& htmlFile, const QString& pdfFile, const std::vector<std::string>& options,
                      QString& errorText);

// The temporary files reports are printed from: "jex-print-report<digit><ext>" in the per-user
// temporary folder, which no other user can put a link or file into; the digit is the counter mod
// 10, so ten names are reused in turn. A file left under a name is removed before the name is
// handed out again, and every file handed out is removed when the object goes (at the end of the
// program). Used on one thread.
class PrintFiles {
public:
    PrintFiles() = default;
    ~PrintFiles();
    PrintFiles(const PrintFiles&) = delete;
    PrintFiles& operator=(const PrintFiles&) = delete;

    // The next name; ext with its dot, ".tmp" when empty. Empty when there is no temporary folder.
    QString MakePrintFileName(const QString& ext);
    // Where the PDF of an HTML report goes: beside a print file under its number, else the next name.
    QString PdfFileFor(const QString& htmlFile);
    // How many names have been handed out.
    int PrintFileCounter() const { return counter_; }

private:
    QString take(const QString& name);

    int counter_ = 0;
    QSet<QString> made_;
};

} // namespace hbx::app
