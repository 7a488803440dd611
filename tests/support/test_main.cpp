#include "core/services/services.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// Every test runs with a Qt application object, so timers, the event loop and
// file watchers behave as in the program, and with the program's services
// (a test that needs its own builds a fresh registry over them).
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto services = vamlor::services::Services::forProgram();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
