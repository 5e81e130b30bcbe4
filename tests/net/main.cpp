#include <QCoreApplication>

#include <gtest/gtest.h>

// Sockets and their TLS belong to a thread with Qt's application object.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
