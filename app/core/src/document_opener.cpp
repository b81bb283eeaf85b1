#include "hbx/app/document_opener.h"

#include <QFileInfo>
#include <QProcess>

namespace hbx::app {

bool IsOpenableDocument(const QUrl& url)
{
    if (!url.isValid())
        return false;
    if (url.isLocalFile())
        return QFileInfo(url.toLocalFile()).isFile();
    const QString scheme = url.scheme().toLower();
    // The schemes a decoded message's address may have (the message panel offers these).
    const bool web = scheme == QLatin1String("https") || scheme == QLatin1String("http") ||
                     scheme == QLatin1String("ftp");
    return web && !url.host().isEmpty();
}

bool OpenDocument(const QUrl& url)
{
    if (!IsOpenableDocument(url))
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

} // namespace hbx::app
