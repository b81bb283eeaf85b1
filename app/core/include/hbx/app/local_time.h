// Local date and time as the program shows them in exports and texts: the locale's short date, a
// blank, and its long time without the time zone.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace hbx::app {

QString FormatLocalDateTime(const QDateTime& t, const QLocale& locale = QLocale());

} // namespace hbx::app
