#include "hbx/app/local_time.h"

namespace hbx::app {

namespace {

// The locale's long time format less its time-zone fields ("t", "tt", ...), quoted text kept.
QString longTimeFormatWithoutZone(const QLocale& locale)
{
    const QString f = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (QChar c : f) {
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || c != u't')
            out += c;
    }
    return out.trimmed();
}

} // namespace

QString FormatLocalDateTime(const QDateTime& t, const QLocale& locale)
{
    const QDateTime local = t.toLocalTime();
    return locale.toString(local.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(local.time(), longTimeFormatWithoutZone(locale));
}

} // namespace hbx::app
