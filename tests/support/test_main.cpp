#include <QCoreApplication>
#include <gtest/gtest.h>

// Every test runs with a Qt application object, so timers, the event loop and
// file watchers behave as in the program.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
