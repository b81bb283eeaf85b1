// The engine's tests run on a main thread with a Qt event loop, as the program does: the end of a
// scan and other queued calls come back to it.
#include <QCoreApplication>

#include <gtest/gtest.h>

// A QThread's thread runs detached: wait() returns once run() is over, while the thread still has to
// release Qt's per-thread data. A test program that ends in that moment leaves the data to a thread
// the leak checker no longer sees (about one run in a hundred under load); it is no leak of ours.
// The stack of that allocation ends inside Qt Core (no frame pointers there), so what is passed over
// is what Qt Core allocates itself; an object of ours that is never deleted is still reported, its
// allocation being in our code.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libQt6Core.so\n";
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
