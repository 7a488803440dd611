#pragma once

#include <QWidget>

class QStackedWidget;

namespace vamlor::ui {

class Router;

// The root window: title "VAMLOR", right to left, showing the router's pages.
// It opens the first location when it is built.
class VamlorApp : public QWidget
{
    Q_OBJECT

public:
    // Shows the pages of router (the process router when null).
    explicit VamlorApp(Router *router = nullptr, QWidget *parent = nullptr);
    ~VamlorApp() override;

    static constexpr auto kTitle = "VAMLOR";

private:
    QStackedWidget *outlet_ = nullptr;
};

} // namespace vamlor::ui
