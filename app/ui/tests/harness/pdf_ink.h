// How much a PDF prints: its first page rendered by pdftoppm, the dark pixels counted.
#pragma once

#include <QImage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace hbx::ui::test {

// The dark pixels of the first page at 30 dpi; -1 when it cannot be rendered.
inline int inkOnFirstPage(const QString& pdf)
{
    QTemporaryDir out;
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), pdf, out.filePath(QStringLiteral("page"))});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return -1;
    const QImage page(out.filePath(QStringLiteral("page.png")));
    if (page.isNull())
        return -1;
    int dark = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            dark += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
    return dark;
}

} // namespace hbx::ui::test
