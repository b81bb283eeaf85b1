// Only existing local files and web addresses reach the desktop's document handler.
#include "hbx/app/document_opener.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using hbx::app::IsOpenableDocument;
using hbx::app::OpenDocument;

// Addresses that would be accepted are only put to IsOpenableDocument, so a test run starts no
// browser or viewer; OpenDocument itself is called just with a file that does not exist.
TEST(DocumentOpener, OpensLocalFilesAndWebAddressesOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString manual = dir.filePath(QStringLiteral("index.html"));
    QFile f(manual);
    // Opening for writing creates the file, which stays empty. Without it the first row would be
    // refused in the same way as missing.html.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    struct Case {
        QUrl url;
        bool openable;
    };
    const Case cases[] = {
        {QUrl::fromLocalFile(manual), true},
        {QUrl(QStringLiteral("https://www.example.com/")), true},
        {QUrl(QStringLiteral("http://www.example.com/a?b=c")), true},
        {QUrl(QStringLiteral("ftp://ftp.example.com/pub/sheet.pdf")), true},
        {QUrl(QStringLiteral("ftp:///pub")), false}, // no host
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.html"))), false},
        {QUrl::fromLocalFile(dir.path()), false}, // a folder
        {QUrl(QStringLiteral("javascript:alert(1)")), false},
        {QUrl(QStringLiteral("smb://server/share")), false},
        {QUrl(QStringLiteral("https://")), false},
        {QUrl(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOpenableDocument(c.url), c.openable) << c.url.toString().toStdString();
    // A refused address starts nothing.
    EXPECT_FALSE(OpenDocument(QUrl(QStringLiteral("file:///nonexistent/manual.html"))));
}
