// get_version: the update helper. Fetches the published version file and writes the latest version
// into update.ini [Version] for the program's update check, which starts it and does not wait.
//
//   get_version --ini=<update.ini> <address of jex_version.txt>
//
// The address may be http, https or file. The version file's first non-blank line is the version's
// text form ("1.4.512.1734200000"); anything that is not a whole, valid version leaves update.ini as
// it was. The new file is written beside update.ini and renamed over it, so the program never reads
// half a file; where the folder refuses the rename (a sticky shared folder, another user's file) the
// file is rewritten in place instead.
//
// Exit codes: 0 written, 1 usage, 2 fetch failed, 3 no valid version in the file, 4 update.ini not
// written.
#include "hbx/update/software_version.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTextStream>
#include <QUrl>

#include <cstdio>
#include <optional>

namespace {

using hbx::update::TSoftwareVersion;

// A version file is one short line; anything much longer is not one.
constexpr qint64 kMaxVersionFileBytes = 64 * 1024;
constexpr int kTimeoutMs = 30'000;

void fail(const QString& text)
{
    std::fprintf(stderr, "get_version: %s\n", text.toLocal8Bit().constData());
}

std::optional<QByteArray> Fetch(const QUrl& url)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = manager.get(request);
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64) {
        if (received > kMaxVersionFileBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    const QByteArray body = reply->readAll();
    const bool ok = reply->error() == QNetworkReply::NoError && !tooLarge && body.size() <= kMaxVersionFileBytes;
    if (!ok)
        fail(tooLarge ? QStringLiteral("%1: more than %2 bytes").arg(url.toString()).arg(kMaxVersionFileBytes)
                      : QStringLiteral("%1: %2").arg(url.toString(), reply->errorString()));
    delete reply;
    return ok ? std::optional(body) : std::nullopt;
}

std::optional<TSoftwareVersion> VersionOf(const QByteArray& body)
{
    for (const QByteArray& line : body.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.isEmpty())
            continue;
        TSoftwareVersion v;
        if (hbx::update::ParseVersion(text, v) == 4 && v.Valid() && hbx::update::IsSafeBuildID(v.BuildID))
            return v;
        return std::nullopt;
    }
    return std::nullopt;
}

QByteArray IniText(const TSoftwareVersion& v)
{
    return QStringLiteral("[Version]\nMajor=%1\nMinor=%2\nBuildID=%3\nBuildTime=%4\n")
        .arg(QString::number(v.Major), QString::number(v.Minor), v.BuildID, QString::number(v.BuildTime))
        .toUtf8();
}

bool WriteIni(const QString& fileName, const QByteArray& text)
{
    QSaveFile renamed(fileName);
    if (renamed.open(QIODevice::WriteOnly) && renamed.write(text) == text.size() && renamed.commit())
        return true;
    // The rename was refused: only an existing file may be rewritten in place.
    QFile inPlace(fileName);
    if (!inPlace.exists() || !inPlace.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(QStringLiteral("%1: %2").arg(fileName, inPlace.errorString()));
        return false;
    }
    return inPlace.write(text) == text.size() && inPlace.flush();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString iniOption = QStringLiteral("--ini=");
    if (args.size() != 2 || !args[0].startsWith(iniOption) || args[0].size() == iniOption.size()) {
        fail(QStringLiteral("usage: get_version --ini=<update.ini> <version file address>"));
        return 1;
    }
    const QString iniFile = args[0].mid(iniOption.size());
    const QUrl url(args[1], QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https" && scheme != u"file")) {
        fail(QStringLiteral("%1: only http, https and file addresses are fetched").arg(args[1]));
        return 1;
    }
    const auto body = Fetch(url);
    if (!body)
        return 2;
    const auto version = VersionOf(*body);
    if (!version) {
        fail(QStringLiteral("%1: no valid version on its first line").arg(url.toString()));
        return 3;
    }
    return WriteIni(iniFile, IniText(*version)) ? 0 : 4;
}
