/*
 * Turns SVG data into square pixmaps and fills the program's image lists. An icon is looked for
 * first as a file in the program folder's icons directory, then among the built-in resources, and
 * last in the list made by MakeOriginalImageList, whose positions serve as fallback numbers. That
 * list has to be made before LoadIconImage can fall back on it.
 */
#include "icons.h"

#include "frm_main_text.h"
#include "hbx/app/conf_files.h"
#include "hbx/ui/dialogs.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <array>

// Resources of a static library are registered by hand, outside any namespace.
static void registerIconResources()
{
    Q_INIT_RESOURCE(hbx_appui_icons);
}

namespace hbx::ui {

namespace {

// Margin around a drawn icon, in pixels.
constexpr int kIconMargin = 2;

// Gives a null pixmap for unreadable SVG data or a width below 1. A width of 24 leaves a drawing
// area of 20 by 20 inside the margins; below 4 the area is held at 0.
QPixmap render(const QByteArray& svg, int width)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid() || width <= 0)
        return {};
    QPixmap image(width, width);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const int inner = std::max(0, width - 2 * kIconMargin);
    renderer.render(&painter, QRectF(kIconMargin, kIconMargin, inner, inner));
    return image;
}

QByteArray resource(const QString& path)
{
    // A static local is initialised once, on the first call, so the resources are registered
    // before any of them is opened.
    static const bool registered = (registerIconResources(), true);
    (void)registered;
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A name without an image still adds an entry, a null pixmap, so the later positions do not shift.
// Inserting or reordering names would change what existing fallback numbers mean: 3 is DECODE.
ImageList MakeOriginalImageList(int width)
{
    // The design-time list's order; index 2 has no image the program uses.
    static constexpr std::array<const char*, 20> kOriginal = {
        "LOADSCAN",     "SAVESCAN",      "",         "DECODE",       "QUIT",
        "original/EditCopy", "original/EditCut", "original/EditPaste", "CANCELDECODE", "STARTSCANNING",
        "SETTINGS",     "HELPCONTENTS",  "HELPABOUT", "STOPSCANNING", "SHOWUSERDATA",
        "HIGHLIGHTUSERDATA", "BRELIXWEBSITE", "CHECKFORUPDATES", "PRINTLASTREPORT", "CALIBRATE"};
    ImageList list;
    list.Width = width;
    for (const char* name : kOriginal)
        list.Add(*name != 0 ? render(resource(QStringLiteral(":/icons/") + QLatin1String(name)), width) : QPixmap());
    return list;
}

// Returns what list.Add gives for the new image, or -1 with nothing added when neither an SVG nor
// a valid fallback index is found.
int LoadIconImage(ImageList& list, const QString& programFolder, const QString& name, int fallback,
                  const ImageList& original, Dialogs& dialogs, QWidget* parent, bool report)
{
    const QString folder = app::ProgramFolderOrOwn(programFolder);
    const QString path = folder + QStringLiteral("/icons/") + name + QStringLiteral(".svg");
    QByteArray svg;
    if (QFile::exists(path)) {
        QFile f(path);
        QString error;
        if (!f.open(QIODevice::ReadOnly))
            error = f.errorString();
        else if (svg = f.readAll(); !QSvgRenderer(svg).isValid())
            error = trMain("not a valid SVG image");
        if (!error.isEmpty()) {
            // The built-in image is not tried: the operator meant to replace it.
            svg.clear();
            if (report)
                dialogs.showError(parent, trMain("Exception %1 loading custom icon %2 from %3").arg(error, name, path));
        }
    } else {
        // Built-in names are upper case, whereas the custom file is looked up with the name as
        // given.
        svg = resource(QStringLiteral(":/icons/") + name.toUpper());
    }
    if (!svg.isEmpty())
        return list.Add(render(svg, list.Width));
    if (fallback < 0 || fallback >= int(original.Images.size()))
        return -1;
    // Scaled from the already drawn pixmap, so it can look softer than a fresh rendering. An empty
    // original still takes a place in the list.
    const QPixmap& image = original.Images[size_t(fallback)];
    return list.Add(image.isNull() || list.Width <= 0 ? QPixmap() : image.scaled(list.Width, list.Width, Qt::KeepAspectRatio,
                                                                                Qt::SmoothTransformation));
}

} // namespace hbx::ui
