// The user interface's tests run with an application object, on the offscreen platform.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
