#include <QCoreApplication>

#include <gtest/gtest.h>

// The jobs hand what they report to the test's thread through its event loop, which needs the
// application object.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
