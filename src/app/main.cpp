#include "ui/theme/app_fonts.h"

#include <QApplication>
#include <QFont>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vamlor"));
    QApplication::setApplicationVersion(QStringLiteral("1.2.19"));
    QApplication::setLayoutDirection(Qt::RightToLeft);

    if (vamlor::ui::registerAppFonts())
        QApplication::setFont(QFont(QString::fromLatin1(vamlor::ui::kAppFontFamily)));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("VAMLOR"));
    window.resize(1280, 800);
    window.show();
    return QApplication::exec();
}
