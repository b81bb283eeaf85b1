// A fresh station for one test: per-user and global configuration folders in a temporary folder,
// the simulated reader, and the program folder of the build (the decode manager, its plug-ins and
// scripts). The settings file can be seeded before the configuration files are opened.
#pragma once

#include "hbx/app/conf_files.h"
#include "hbx/ui/frm_main.h"
#include "scripted_dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>

namespace hbx::ui::test {

// A file's bytes; nothing when it cannot be read.
inline QByteArray readFile(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes folder a program folder of the build's: every entry of it linked, but those named in except.
inline void linkProgramFolder(const QString& folder, const QStringList& except = {})
{
    const QDir stage(QStringLiteral(HBX_STAGE_DIR));
    for (const QFileInfo& entry : stage.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (!except.contains(entry.fileName())) {
            ASSERT_TRUE(QFile::link(entry.absoluteFilePath(), QDir(folder).filePath(entry.fileName())));
        }
}

// The calling thread's CPU time in milliseconds.
inline long long threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// Serves the main thread's events until done() holds; false once the wait has run timeoutMs on
// this thread. The bound counts this thread's CPU time, not the clock's: the loop never sleeps, so
// on an idle machine the two agree, and on a loaded one (tests side by side, builds) the work waited
// for and the wait are slowed alike, where a wall-clock bound failed decodes that were right.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 15000)
{
    const long long start = threadCpuMs();
    while (!done()) {
        if (threadCpuMs() - start > timeoutMs)
            return false;
        QCoreApplication::processEvents();
        QThread::yieldCurrentThread();
    }
    return true;
}

// The main window's options on the build's program folder.
inline FrmMain::Options stageOptions()
{
    FrmMain::Options options;
    options.programFolder = QStringLiteral(HBX_STAGE_DIR);
    return options;
}

class Station {
public:
    Station()
    {
        qputenv("HBX_READER", "sim");
        EXPECT_TRUE(dir_.isValid());
        QDir().mkpath(perUser());
        QDir().mkpath(global());
    }

    QString perUser() const { return dir_.path() + QStringLiteral("/user/"); }
    QString global() const { return dir_.path() + QStringLiteral("/common/"); }
    QString settingsFile() const { return perUser() + QStringLiteral("jexgui.ini"); }
    QString auditLog() const { return dir_.path() + QStringLiteral("/audit.log"); }

    void seedSettings(const QByteArray& text) const { seed(settingsFile(), text); }
    // A settings file whose audit log is on and lies in the station's folder.
    void seedAuditLog() const
    {
        seedSettings(QStringLiteral("[TApplication.FrmSettings]\nCBAuditLogEnable_Checked=1\nFNEAuditLogFile_FileName=%1\n")
                         .arg(auditLog())
                         .toUtf8());
    }
    void seed(const QString& file, const QByteArray& text) const
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QByteArray settingsText() const { return readFile(settingsFile()); }
    // The messages of the audit log's records of one section, in order.
    QStringList auditMessages(app::AuditSection section) const
    {
        QStringList out;
        const QString name = app::ConfFiles::AuditSectionName(section);
        for (const QByteArray& line : readFile(auditLog()).split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value(QStringLiteral("section")).toString() == name)
                out << o.value(QStringLiteral("message")).toString();
        }
        return out;
    }

    app::ConfFiles& open()
    {
        app::ProgramInfo program;
        program.folder = QStringLiteral(HBX_STAGE_DIR);
        conf_ = std::make_unique<app::ConfFiles>(program, app::ConfFolders{perUser(), global()});
        return *conf_;
    }
    app::ConfFiles& conf() { return *conf_; }

    // The main window on the configuration files (opened first when they are not).
    std::unique_ptr<FrmMain> mainWindow()
    {
        if (!conf_)
            open();
        return std::make_unique<FrmMain>(*conf_, dialogs, stageOptions());
    }

    ScriptedDialogs dialogs;

private:
    QTemporaryDir dir_;
    std::unique_ptr<app::ConfFiles> conf_;
};

} // namespace hbx::ui::test

QT_BEGIN_NAMESPACE
// Readable texts in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QSize& s, std::ostream* os)
{
    *os << s.width() << 'x' << s.height();
}
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}
QT_END_NAMESPACE
