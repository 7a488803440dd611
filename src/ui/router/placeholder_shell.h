#pragma once

#include <QWidget>

class QLabel;

namespace vamlor::ui {

class Router;

// The frame around the "/app/" pages until the real one exists: a title bar
// with the current page's title above the navigator that shows the page.
class PlaceholderShell : public QWidget
{
    Q_OBJECT

public:
    // Takes over the navigator; follows the router's locations for the title.
    PlaceholderShell(QWidget *navigator, Router &router, QWidget *parent = nullptr);

    QString pageTitle() const;

private:
    void showTitleOf(const QString &location);

    Router &router_;
    QLabel *title_ = nullptr;
};

} // namespace vamlor::ui
