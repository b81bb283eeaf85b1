/*
 * Runs the real program on a private X server and lets a test drive it and judge it by its screen.
 * A VirtualDisplay must be up first; its address joins the environment that Station builds around
 * its temporary folders, and startProgram hands the result to the process and returns a window id.
 * Input goes in through short-lived helper processes, grab() brings back a screenshot, and the
 * pixel counters and text readers work on that image alone. Waiting is done by blocking QProcess
 * calls. quitProgram ends the run while display and station still exist.
 */
#include "gui_harness.h"

#include "apart.h"

#include <hbx/reader_sim.h>

#include <algorithm>
#include <cstdlib>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

namespace hbx::gui {

// Tests the condition before the clock, so done() runs at least once and a success that comes late
// still counts. There is no sleep here: done() has to pace itself, by a blocking process call for
// instance, and one slow call can overrun the deadline by its own length.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done())
        if (clock.elapsed() > timeoutMs)
            return false;
    return true;
}

bool VirtualDisplay::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

VirtualDisplay::VirtualDisplay(QSize size) : server_(std::make_unique<QProcess>())
{
    // The command inside the server says where the server is, then holds it until its input closes.
    server_->setProgram(QStringLiteral("xvfb-run"));
    // With -a xvfb-run picks a free server number, so displays of several tests can exist side by
    // side; the number is known only from what the inner command prints.
    server_->setArguments({QStringLiteral("-a"), QStringLiteral("-s"),
                           QStringLiteral("-screen 0 %1x%2x24").arg(size.width()).arg(size.height()),
                           QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("echo \"$DISPLAY $XAUTHORITY\"; exec cat >/dev/null")});
    // Error output stays out of the line that is parsed below.
    server_->setProcessChannelMode(QProcess::SeparateChannels);
    server_->start();
    if (!server_->waitForStarted(10000))
        return;
    QByteArray line;
    waitUntil(
        [&] {
            // Paces the polling and lets QProcess take in data without an event loop. The output
            // may come in pieces, so it is gathered until the newline.
            server_->waitForReadyRead(200);
            line += server_->readAllStandardOutput();
            return line.contains('\n') || server_->state() == QProcess::NotRunning;
        },
        20000);
    const QStringList parts = QString::fromLocal8Bit(line).trimmed().split(u' ');
    // Both the display (":99", say) and the authority file are required. Otherwise display_ stays
    // empty, which is how ok() reports a failed start.
    if (parts.size() == 2 && parts[0].startsWith(u':')) {
        display_ = parts[0];
        authority_ = parts[1];
    }
}

VirtualDisplay::~VirtualDisplay()
{
    if (server_->state() != QProcess::NotRunning) {
        server_->closeWriteChannel(); // the holding command ends; xvfb-run stops its server
        if (!server_->waitForFinished(10000)) {
            server_->kill();
            server_->waitForFinished(5000);
        }
    }
}

QProcessEnvironment VirtualDisplay::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("DISPLAY"), display_);
    base.insert(QStringLiteral("XAUTHORITY"), authority_);
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return base;
}

// The exit code is not looked at: a program that fails still returns what it printed. One that
// cannot be started gives an empty string, as a timeout does.
QString VirtualDisplay::run(const QString& program, const QStringList& args, int timeoutMs) const
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return {};
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

QString VirtualDisplay::waitForWindow(const QString& titlePattern, int timeoutMs) const
{
    // xdotool waits for the window itself; the timeout ends its wait.
    const QString out = run(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--name"), titlePattern},
                            timeoutMs);
    // On a timeout the list is empty, and value(0) then gives an empty string where an index would
    // be out of range.
    return out.split(u'\n', Qt::SkipEmptyParts).value(0).trimmed();
}

QRect VirtualDisplay::geometry(const QString& window) const
{
    int x = 0, y = 0, w = 0, h = 0;
    const QString out =
        run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    // The answer has lines such as "X=10" and "WIDTH=800"; other names are passed over. Without an
    // answer all four values stay 0, which makes the rectangle empty.
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
        const QString name = line.section(u'=', 0, 0);
        const int value = line.section(u'=', 1).toInt();
        if (name == QLatin1String("X"))
            x = value;
        else if (name == QLatin1String("Y"))
            y = value;
        else if (name == QLatin1String("WIDTH"))
            w = value;
        else if (name == QLatin1String("HEIGHT"))
            h = value;
    }
    return {x, y, w, h};
}

void VirtualDisplay::key(const QString& window, const QString& keys) const
{
    run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), window});
    // The key is sent without naming a window, so it reaches whichever window has the focus; hence
    // the focus call before it.
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

void VirtualDisplay::click(QPoint at, int times) const
{
    // Well inside the double-click interval.
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                    QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(times),
                                    QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")});
}

QImage VirtualDisplay::grab() const
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("screen.png"));
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral(HBX_SCREEN_GRAB), {file});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    // The image is read into memory before the temporary folder is removed on return.
    return QImage(file);
}

int quitProgram(const VirtualDisplay& display, QProcess& program, const QString& mainWindow,
                const std::function<void()>& beforeEachTry)
{
    waitUntil(
        [&] {
            if (beforeEachTry)
                beforeEachTry();
            // One try lasts up to about two seconds in the wait below, so the 20 seconds allow
            // several tries.
            display.key(mainWindow, QStringLiteral("ctrl+q"));
            return program.waitForFinished(2000);
        },
        20000);
    // The state decides, not the result of the wait: waitForFinished also returns false for a
    // process that had already ended, and such a program still gets its own exit code reported.
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(5000);
        return -1;
    }
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

Station::Station()
{
    // QFile does not create folders, so this one must exist before seedSettings writes into it.
    QDir().mkpath(configFolder());
    QDir().mkpath(dir_.filePath(QStringLiteral("common")));
    QDir().mkpath(dir_.filePath(QStringLiteral("runtime")));
    // The simulated reader was calibrated yesterday: selecting it shows no calibration warning.
    const QString common = dir_.filePath(QStringLiteral("common/Brelix/Codascope"));
    QDir().mkpath(common);
    // The section name is the serial in hexadecimal, padded to five digits: 0x2f would become
    // [0002f].
    QFile reader(common + QStringLiteral("/reader.ini"));
    if (reader.open(QIODevice::WriteOnly))
        reader.write(QStringLiteral("[%1]\ntime=%2\ncalmin=1000\ncalmax=60000\n")
                         .arg(HBXR_SIM_PROGRAM_SERIAL, 5, 16, QLatin1Char('0'))
                         .arg(QDateTime::currentSecsSinceEpoch() - 24 * 60 * 60)
                         .toUtf8());
    // A runtime folder is expected to be open to its owner alone; Qt complains about other
    // permissions.
    QFile::setPermissions(dir_.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString Station::configFolder() const
{
    // Must stay below the "config" folder that environment() passes as XDG_CONFIG_HOME, or the
    // settings seeded here and the program's own would part.
    return dir_.filePath(QStringLiteral("config/Brelix/Codascope"));
}

QString Station::settingsFile() const
{
    return configFolder() + QStringLiteral("/jexgui.ini");
}

QString Station::auditLog() const
{
    return dir_.filePath(QStringLiteral("audit.log"));
}

bool Station::seedSettings(const QByteArray& text) const
{
    // Replaces the whole file. True only when every byte was taken.
    QFile f(settingsFile());
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

QProcessEnvironment Station::environment(const VirtualDisplay& display) const
{
    // The display's values go in last, so that xcb replaces the offscreen platform set by the
    // other overload.
    return display.environment(environment());
}

QProcessEnvironment Station::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("HBX_COMMON_APPDATA"), dir_.filePath(QStringLiteral("common")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("HBX_READER"), QStringLiteral("sim"));
    // The X11 platform's desktop libraries keep some memory to the end; a sanitizer build would call
    // that a leak of the program's.
    env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=" HBX_LSAN_SUPPRESSIONS));
    return env;
}

QByteArray readFile(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int countColour(const QImage& shot, const QRect& area, const QColor& colour, int tolerance)
{
    const auto near = [&](const QColor& c) {
        // Exact comparison includes alpha; the tolerant one below looks at red, green and blue
        // only. Against (128, 0, 128) a pixel (120, 10, 130) differs by 8 + 10 + 2 = 20, so it
        // counts from tolerance 20 on.
        if (tolerance == 0)
            return c == colour;
        return std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                   std::abs(c.blue() - colour.blue()) <=
               tolerance;
    };
    int n = 0;
    // Clipping keeps pixelColor inside the image; with a null image nothing is left to visit.
    const QRect r = area.intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += near(shot.pixelColor(x, y)) ? 1 : 0;
    return n;
}

// Callers' thresholds are in sampled pixels: a 100 by 100 area yields 2500 at most. The background
// is excluded by name because a panel colour such as (64, 64, 64) is itself a grey within the
// limits.
int greyImagePixels(const QImage& shot, const QRect& area, const QColor& background)
{
    int n = 0;
    const QRect r = area.intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) {
            const QColor c = shot.pixelColor(x, y);
            n += c.red() == c.green() && c.green() == c.blue() && c != background && c.red() > 30 && c.red() < 250
                     ? 1
                     : 0;
        }
    return n;
}

Found find(const QImage& shot, const QRect& area, const QColor& colour)
{
    Found f;
    const QRect r = area.intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (shot.pixelColor(x, y) == colour) {
                ++f.count;
                // Uniting with the initial null rectangle gives the pixel itself. Hits at (10, 5)
                // and (14, 9) give a 5 by 5 rectangle at (10, 5).
                f.bounds |= QRect(x, y, 1, 1);
            }
    return f;
}

int countDark(const QImage& shot, const QRect& area)
{
    int n = 0;
    const QRect r = area.intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qGray(shot.pixel(x, y)) < 60 ? 1 : 0;
    return n;
}

void startJexgui(QProcess& program, const QStringList& args)
{
    // Must precede start(), since the namespaces are joined as the process starts.
    runApart(program);
    program.start(QStringLiteral(JEXGUI), args);
}

QString startProgram(QProcess& program, const VirtualDisplay& display, const Station& station, const QString& simImages)
{
    QProcessEnvironment env = station.environment(display);
    // Overrides the plain "sim" from the station, so it has to follow the call that builds the
    // environment.
    if (!simImages.isEmpty())
        env.insert(QStringLiteral("HBX_READER"), QStringLiteral("sim:") + simImages);
    program.setProcessEnvironment(env);
    // The program's output appears among the test's own and cannot be read back through the
    // QProcess.
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    startJexgui(program);
    if (!program.waitForStarted(10000))
        return {};
    // An empty id does not mean that the program has ended; the process remains the caller's to
    // stop.
    return display.waitForWindow(hbx::gui::kMainWindowTitle);
}

namespace {

// What tesseract answers for the area, enlarged twice first (screen fonts are small).
QString tesseract(const QImage& image, const QRect& area, const QStringList& options)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("area.png"));
    // The copy keeps the area's full size even where it reaches beyond the image, so a place in
    // the enlarged picture is always twice its offset within the area.
    const QImage part = image.copy(area).scaled(area.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!part.save(file, "PNG"))
        return {};
    QProcess p;
    // One thread: the build machine's cores are busy with other tests.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    // "stdout" as the output name makes tesseract print its result instead of writing a file.
    p.start(QStringLiteral("tesseract"), QStringList{file, QStringLiteral("stdout")} + options);
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

QString ocr(const QImage& image, const QRect& area)
{
    // Mode 6 takes the area as one even block of text, which suits a status line or a message.
    return tesseract(image, area, {QStringLiteral("--psm"), QStringLiteral("6")});
}

QRect findWord(const QImage& image, const QRect& area, const QString& word)
{
    // Sparse text, one word a row: level, page, block, paragraph, line, word, left, top, width,
    // height, confidence, text.
    const QString tsv = tesseract(image, area, {QStringLiteral("--psm"), QStringLiteral("11"), QStringLiteral("tsv")});
    for (const QString& row : tsv.split(u'\n')) {
        const QStringList f = row.split(u'\t');
        // Rows of another length, such as the empty one after the last newline, are skipped, and
        // the first match wins. Positions are halved to undo the enlargement: in an area at (100,
        // 50), left 40, top 20, width 60 and height 24 become a 30 by 12 rectangle at (120, 60).
        if (f.size() == 12 && f[11].trimmed().compare(word, Qt::CaseInsensitive) == 0)
            return QRect(area.left() + f[6].toInt() / 2, area.top() + f[7].toInt() / 2, f[8].toInt() / 2,
                         f[9].toInt() / 2);
    }
    return {};
}

} // namespace hbx::gui
