// The reader lock. The reader driver serialises nothing, and the engine's trigger, scan and
// calibration threads call it beside the main thread: every driver call made while an engine thread
// may run holds this lock, around single calls or short groups of them, never while an event
// handler runs.
//
// Process-wide: the driver keeps one state per process, so one lock guards it for every engine.
#pragma once

#include <mutex>

namespace hbx::app {

void LockReader();
void UnlockReader();

// Holds the reader lock for its lifetime.
class ReaderLock {
public:
    ReaderLock() { LockReader(); }
    ~ReaderLock() { UnlockReader(); }
    ReaderLock(const ReaderLock&) = delete;
    ReaderLock& operator=(const ReaderLock&) = delete;
};

} // namespace hbx::app
