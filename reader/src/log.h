// The driver's indented text log: one tab per nesting level, then the line, flushed at once so that
// a crash leaves the log complete. Lines are written only while a file is open and the enable flag
// is set; the calls that enable it hold a LogEnable for their duration.
#pragma once

#include <cstdio>
#include <locale.h>
#include <memory>

namespace hbx::reader {

class Log {
public:
    Log();
    ~Log();
    Log(const Log &) = delete;
    Log &operator=(const Log &) = delete;

    // Closes the current file; opens (creates or truncates) path when given. 0, or -1 (then no log).
    int set_file(const char *path);
    // Numbers are written with "." whatever the process locale.
    void line(const char *fmt, ...) __attribute__((format(printf, 2, 3)));

    bool enabled = true;      // true from load until hbxr_init
    bool initialised = false; // hbxr_init has run: only the enabling calls log from then on
    int level = 0;

private:
    struct FileCloser {
        void operator()(std::FILE *f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> file_;
    locale_t c_locale_;
};

// One nesting level deeper for the lifetime of the scope.
class LogScope {
public:
    explicit LogScope(Log &log) : log_(log) { ++log_.level; }
    ~LogScope()
    {
        if (log_.level > 0)
            --log_.level;
    }
    LogScope(const LogScope &) = delete;
    LogScope &operator=(const LogScope &) = delete;

private:
    Log &log_;
};

// Enables the log on entry and, once hbxr_init has run, disables it on exit (before that everything
// is logged).
class LogEnable {
public:
    explicit LogEnable(Log &log) : log_(log) { log_.enabled = true; }
    ~LogEnable()
    {
        if (log_.initialised)
            log_.enabled = false;
    }
    LogEnable(const LogEnable &) = delete;
    LogEnable &operator=(const LogEnable &) = delete;

private:
    Log &log_;
};

} // namespace hbx::reader
