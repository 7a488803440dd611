#include "core/services/services.h"
#include "ui/theme/app_fonts.h"

#include <QApplication>
#include <gtest/gtest.h>

// Widget tests run on the offscreen platform, right to left, with the
// application font, as the program does.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto services = vamlor::services::Services::forProgram();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    vamlor::ui::registerAppFonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
