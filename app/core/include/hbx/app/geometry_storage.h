// A window's position, size and state in the settings file, one section per size of the whole
// desktop ("<window>.Geometry.<width>x<height>"), so that a window placed on a two-monitor desktop
// does not come back off-screen on a laptop screen, and back again on the large desktop.
//
// The storage works on plain values: the user interface takes them from the window and its
// screens (QScreen: virtual geometry, logical dots per inch, available geometry) and applies what
// Restore gives back. Sizes are kept in design units (pixels at the design resolution), so a window
// keeps its size when the display's scaling changes. Errors never reach the user: a file that
// cannot be read or written leaves the window as it is. Writes go through the process's one INI
// object of the file (SharedIniFile) and are flushed at once. Used on the main thread.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace hbx::app {

enum class WindowState { wsNormal, wsMinimized, wsMaximized, wsFullScreen };

// "wsNormal", "wsMinimized", "wsMaximized", "wsFullScreen".
QString WindowStateName(WindowState state);
// Nothing for any other text (letter case does not matter).
std::optional<WindowState> WindowStateFromName(const QString& name);

struct WindowPlacement {
    QRect rect; // the window's frame: left and top in screen pixels, width and height in pixels
    WindowState state = WindowState::wsNormal;
};

struct ScreenMetrics {
    QSize virtualDesktop;         // bounding box of all monitors
    int pixelsPerInch = 96;       // the window's current resolution
    int designPixelsPerInch = 96; // the resolution the window was designed at
    QRect workArea;               // of the window's monitor; an empty one moves nothing
};

class GeometryStorage {
public:
    // isForm: a window (it has a state and is kept inside the work area), not a plain control.
    explicit GeometryStorage(QString controlName, bool isForm = true);

    // The settings file; empty (the default) saves and restores nothing.
    QString IniFileName;

    QString SectionName(const QSize& virtualDesktop) const;
    void Save(const WindowPlacement& now, const ScreenMetrics& screen) const;
    // The stored placement for this desktop: a missing position or size keeps the current one, a
    // window is moved wholly inside the work area, a minimised state comes back normal, and a
    // missing or unknown state keeps the current one.
    WindowPlacement Restore(const WindowPlacement& now, const ScreenMetrics& screen) const;

private:
    QString controlName_;
    bool isForm_;
};

} // namespace hbx::app
