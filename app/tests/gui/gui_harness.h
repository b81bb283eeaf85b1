// Running the real program as an operator would: a virtual X server of its own (xvfb-run), keys and
// clicks through xdotool (the window is focused first: there is no window manager), screenshots by
// hbx_screen_grab, texts read by tesseract. Every wait polls with a deadline.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace hbx::gui {

// The main window's title (an xdotool pattern): the stations run the simulated reader, which the
// caption names; the program's message boxes have the bare application title.
inline const QString kMainWindowTitle = QStringLiteral("^Brelix Codascope \\(simulated reader\\)$");

// Polls done() until it holds; false after timeoutMs.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);

class VirtualDisplay {
public:
    // xvfb-run and xdotool are installed.
    static bool available();

    // Starts an X server with one screen of the size, 24 bits a pixel.
    explicit VirtualDisplay(QSize size = QSize(1600, 900));
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ok() const { return !display_.isEmpty(); }
    // base with this display, its X authority and Qt's X11 platform.
    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;

    // Runs a program on this display and returns its standard output; empty after timeoutMs.
    QString run(const QString& program, const QStringList& args, int timeoutMs = 10000) const;
    // The id of the first visible window whose title matches the pattern; empty after timeoutMs.
    QString waitForWindow(const QString& titlePattern, int timeoutMs = 20000) const;
    // The window's place on the screen; empty when it is not known.
    QRect geometry(const QString& window) const;
    // Focuses the window, then types the keys ("ctrl+q").
    void key(const QString& window, const QString& keys) const;
    // Moves the pointer there and clicks the left button, twice for a double click.
    void click(QPoint at, int times = 1) const;
    // The whole screen; a null image when it could not be taken.
    QImage grab() const;

private:
    std::unique_ptr<QProcess> server_;
    QString display_;
    QString authority_;
};

// Ends the program as an operator would: beforeEachTry (closing a dialog, say), then Ctrl+Q on its
// main window, again until it ends (without a window manager a key may arrive before the focus
// does); killed after the deadline. Its exit code, -1 when it crashed or was killed.
int quitProgram(const VirtualDisplay& display, QProcess& program, const QString& mainWindow,
                const std::function<void()>& beforeEachTry = {});

// A station of its own for one run of the program: configuration folders in a temporary folder and
// the simulated reader.
class Station {
public:
    Station();
    QString configFolder() const;
    QString settingsFile() const;
    QString auditLog() const;
    // The settings file with this content.
    bool seedSettings(const QByteArray& text) const;
    QProcessEnvironment environment(const VirtualDisplay& display) const;
    // Without a display: the offscreen platform.
    QProcessEnvironment environment() const;

private:
    QTemporaryDir dir_;
};

// A test on a virtual screen of its own with a station of its own; skipped where xvfb-run or
// xdotool is missing.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!VirtualDisplay::available())
            GTEST_SKIP() << "xvfb-run or xdotool is not installed";
        ASSERT_TRUE(display.ok()) << "the virtual X server did not start";
    }

    VirtualDisplay display;
    Station station;
};

// A file's bytes; nothing when it cannot be read.
QByteArray readFile(const QString& name);

// The pixels of that colour in the area of the image: exactly that colour, or within tolerance as
// the sum of the red, green and blue differences (anti-aliased lines).
int countColour(const QImage& shot, const QRect& area, const QColor& colour, int tolerance = 0);

// Grey pixels in the area (every second row and column) that are neither the given background nor
// near black or white: an image shown there. An empty shot (a grab that failed) has none.
int greyImagePixels(const QImage& shot, const QRect& area, const QColor& background);

// The pixels of exactly that colour in the area: their count and bounding rectangle.
struct Found {
    int count = 0;
    QRect bounds;
};
Found find(const QImage& shot, const QRect& area, const QColor& colour);

// Dark pixels (grey below 60) in the area: the texts of enabled controls; a disabled control's text
// is grey.
int countDark(const QImage& shot, const QRect& area);

// Starts jexgui with the arguments, apart from the rest of the machine (apart.h); the process's
// environment and channels are the caller's.
void startJexgui(QProcess& program, const QStringList& args = {});

// Starts jexgui on the display in the station, with the simulated reader showing the PNG images of
// the folder simImages when one is given. The main window's id; empty when none appeared.
QString startProgram(QProcess& program, const VirtualDisplay& display, const Station& station,
                     const QString& simImages = {});

// The text tesseract reads in the area of the image (enlarged first: screen fonts are small).
// Keep the area small: tesseract takes its time.
QString ocr(const QImage& image, const QRect& area);

// Where tesseract reads the word (any case) in the area of the image, in the image's coordinates;
// empty when it reads no such word.
QRect findWord(const QImage& image, const QRect& area, const QString& word);

} // namespace hbx::gui
