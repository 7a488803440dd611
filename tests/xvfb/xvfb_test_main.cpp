#include "core/services/services.h"
#include "ui/app/vamlor_application.h"

#include <gtest/gtest.h>

#include <memory>

// The real window on an X server (a virtual one under xvfb-run), not the
// offscreen platform of the other widget tests. Without a display there is no
// application object and the tests skip themselves.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    std::unique_ptr<vamlor::ui::VamlorApplication> app;
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        app = std::make_unique<vamlor::ui::VamlorApplication>(argc, argv);
        QApplication::setApplicationName(QStringLiteral("vamlor"));
    }
    const auto services = vamlor::services::Services::forProgram();
    return RUN_ALL_TESTS();
}
