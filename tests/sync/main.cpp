#include <QCoreApplication>

#include <gtest/gtest.h>

// The FTP client waits in local event loops, which need the application object.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
