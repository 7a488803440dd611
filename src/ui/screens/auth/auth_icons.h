#pragma once

#include <QColor>
#include <QIcon>

namespace vamlor::ui {

// The line icons of the sign-in pages, drawn here so they do not depend on an
// icon or emoji font being installed.
class AuthIcons
{
public:
    AuthIcons() = delete;

    static QIcon shopFront(const QColor &colour, int sizePx);
    static QIcon deliveryTruck(const QColor &colour, int sizePx);
    static QIcon networkSettings(const QColor &colour, int sizePx);
};

} // namespace vamlor::ui
