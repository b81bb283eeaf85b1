/*
 * Keeps a window's placement in a shared ini file, in one section per control name and virtual
 * desktop size, so each desktop size has its own remembered placement. Save writes the position as
 * it is and the size converted to the design resolution. Restore reads the same section, converts
 * the size back to the current resolution and, for forms, also keeps the window in the work area
 * and brings back its state. Both do nothing while IniFileName is empty and let no exception out,
 * so the worst a caller gets is the placement it passed in.
 */
#include "hbx/app/geometry_storage.h"

#include "hbx/app/shared_ini.h"

#include <algorithm>
#include <array>
#include <climits>

namespace hbx::app {

namespace {

// Indexed by the numeric value of WindowState, so the order must follow the enum. These texts are
// what Save stores; a renamed one is no longer recognised in sections already written.
constexpr std::array<const char*, 4> kStateNames{"wsNormal", "wsMinimized", "wsMaximized", "wsFullScreen"};

// Pixels at one resolution to pixels at another, multiplied first; a resolution that is no
// resolution (0 or less) leaves the value as it is.
int scaled(int value, int to, int from)
{
    if (to <= 0 || from <= 0)
        return value;
    // The product is taken in 64 bits so it cannot overflow, and the division drops the fraction:
    // 101 pixels from 144 to 96 give 67, and 67 back to 144 give 100.
    const long long v = static_cast<long long>(value) * to / from;
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

} // namespace

QString WindowStateName(WindowState state)
{
    return QString::fromLatin1(kStateNames[size_t(state)]);
}

std::optional<WindowState> WindowStateFromName(const QString& name)
{
    // Text that matches no name, an empty one included, gives nullopt, which Restore takes as
    // "keep the present state".
    for (size_t i = 0; i < kStateNames.size(); ++i)
        if (name.compare(QLatin1StringView(kStateNames[i]), Qt::CaseInsensitive) == 0)
            return WindowState(i);
    return std::nullopt;
}

GeometryStorage::GeometryStorage(QString controlName, bool isForm) : controlName_(std::move(controlName)), isForm_(isForm) {}

QString GeometryStorage::SectionName(const QSize& virtualDesktop) const
{
    // A control "Main" on a 1920 by 1080 desktop gets the section "Main.Geometry.1920x1080".
    return QStringLiteral("%1.Geometry.%2x%3").arg(controlName_).arg(virtualDesktop.width()).arg(virtualDesktop.height());
}

void GeometryStorage::Save(const WindowPlacement& now, const ScreenMetrics& screen) const
{
    if (IniFileName.isEmpty())
        return;
    try {
        const auto ini = SharedIniFile(IniFileName);
        const QString section = SectionName(screen.virtualDesktop);
        ini->writeInteger(section, QStringLiteral("Left"), now.rect.left());
        ini->writeInteger(section, QStringLiteral("Top"), now.rect.top());
        ini->writeInteger(section, QStringLiteral("Width"),
                          scaled(now.rect.width(), screen.designPixelsPerInch, screen.pixelsPerInch));
        ini->writeInteger(section, QStringLiteral("Height"),
                          scaled(now.rect.height(), screen.designPixelsPerInch, screen.pixelsPerInch));
        if (isForm_)
            ini->writeString(section, QStringLiteral("WindowState"), WindowStateName(now.state));
        ini->flush();
    } catch (...) {
        // The window simply is not remembered.
    }
}

WindowPlacement GeometryStorage::Restore(const WindowPlacement& now, const ScreenMetrics& screen) const
{
    if (IniFileName.isEmpty())
        return now;
    try {
        const auto ini = SharedIniFile(IniFileName);
        const QString section = SectionName(screen.virtualDesktop);
        // Starting from the present placement means that a key missing from the ini leaves its
        // value unchanged.
        WindowPlacement out = now;
        QRect& r = out.rect;
        r.moveTo(ini->readInteger(section, QStringLiteral("Left"), r.left()),
                 ini->readInteger(section, QStringLiteral("Top"), r.top()));
        // A size of no pixels is no size a window was saved with.
        if (const int w = ini->readInteger(section, QStringLiteral("Width"), 0); w > 0)
            r.setWidth(scaled(w, screen.pixelsPerInch, screen.designPixelsPerInch));
        if (const int h = ini->readInteger(section, QStringLiteral("Height"), 0); h > 0)
            r.setHeight(scaled(h, screen.pixelsPerInch, screen.designPixelsPerInch));
        if (!isForm_)
            return out;

        const QRect& work = screen.workArea;
        if (!work.isEmpty()) {
            // The inner min pulls the right edge in, the outer max then puts the left edge first.
            // With a work area from 0 to 1920, a window 800 wide at 1500 moves to 1120; one 2400
            // wide would get -480 and ends at 0.
            r.moveLeft(std::max(work.left(), std::min(r.left(), work.left() + work.width() - r.width())));
            r.moveTop(std::max(work.top(), std::min(r.top(), work.top() + work.height() - r.height())));
        }
        // A form saved minimised comes back normal.
        if (const auto state = WindowStateFromName(ini->readString(section, QStringLiteral("WindowState"))))
            out.state = *state == WindowState::wsMinimized ? WindowState::wsNormal : *state;
        return out;
    } catch (...) {
        // Returns the untouched input, not a half-filled result.
        return now;
    }
}

} // namespace hbx::app
