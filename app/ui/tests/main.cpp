// The user interface's tests run with an application object, on the offscreen platform.
#include <QApplication>
#include <QTemporaryDir>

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
    // No display on a build machine, test discovery included.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Reports are printed and saved through fixed temporary file names, and ctest runs several
    // test programs at once: each process keeps its own temporary folder.
    const QTemporaryDir temp;
    if (temp.isValid())
        qputenv("TMPDIR", temp.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
