/*
 * Serialises reader access through one process-wide mutex; it is not recursive, so a thread must
 * unlock before locking again.
 */
#include "hbx/app/reader_lock.h"

namespace hbx::app {

namespace {

std::mutex& readerMutex()
{
    static std::mutex m;
    return m;
}

} // namespace

void LockReader()
{
    readerMutex().lock();
}

void UnlockReader()
{
    readerMutex().unlock();
}

} // namespace hbx::app
