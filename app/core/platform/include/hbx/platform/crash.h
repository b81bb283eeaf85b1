// The machinery of the crash report: stack traces taken where an exception is thrown, a snapshot
// of the loaded modules, and a report writer that uses only async-signal-safe calls, so that the
// same code serves unhandled exceptions and fatal signals.
//
// Process-wide by nature: the throw hook sees every throw of the process, the module snapshot and
// the signal handlers belong to the process, and one crash is handled at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace hbx::platform::crash {

constexpr int kMaxFrames = 64;

struct Trace {
    uintptr_t frames[kMaxFrames]; // frames[0] is where the exception was raised, then its callers
    int count = 0;
};

// The stack of the last exception thrown on the calling thread, taken at the throw (a rethrow
// keeps the original stack).
const Trace& lastThrowTrace();

// Refreshes the list of loaded modules that address lines name. Not for signal handlers; call it
// after loading libraries that a report should name.
void snapshotModules();

struct ReportInput {
    const char* version;        // line 1: "Brelix Codascope <version>"
    const char* exceptionClass; // line 3
    const char* message;
    const Trace* trace;         // line 5 and on
    time_t now;
};

// Writes the report text (lines ending CR LF) into buf and returns its length (cut at cap).
size_t formatReport(char* buf, size_t cap, const ReportInput& in);

// Writes "<folder>jex-crash-report-<now>.txt" (replacing one of that name, never through a link)
// and puts its path in pathOut. folder ends with "/".
bool writeReportFile(const char* folder, time_t now, const char* data, size_t len, char* pathOut, size_t pathCap);

// Serialises crashes: a second crash waits until the first has saved its report. A crash inside
// the handling of a crash on the same thread ends the process at once.
class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

// Fatal signals (SEGV, BUS, FPE, ILL, ABRT) write a report with the given version into the
// folder, show nothing and end the process with _exit(-1). The texts are copied.
void installSignalHandlers(const char* version, const char* folder);
void removeSignalHandlers();

} // namespace hbx::platform::crash
