// The engine's tests run on a main thread with a Qt event loop, as the program does: the end of a
// scan and other queued calls come back to it.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
