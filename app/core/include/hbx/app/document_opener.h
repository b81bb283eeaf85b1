// Opens a document or a web page with the desktop's own handler (the default browser, a PDF viewer).
#pragma once

#include <QUrl>

namespace hbx::app {

// Only an existing local file or an http, https or ftp address is handed on, as one argument and never
// through a shell; anything else is refused. False when refused or the handler could not start.
bool OpenDocument(const QUrl& url);

// Whether OpenDocument would hand url on.
bool IsOpenableDocument(const QUrl& url);

} // namespace hbx::app
