/*
 * Builds the root window around one stacked widget, which fills it and is handed to the router.
 */
#include "ui/app/vamlor_app.h"

#include "models/router/route_table.h"
#include "ui/router/router.h"
#include "ui/theme/ui_scale.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace vamlor::ui {

VamlorApp::VamlorApp(Router *router, QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QString::fromLatin1(kTitle));
    setLayoutDirection(Qt::RightToLeft);
    resize(1280, 800);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    outlet_ = new QStackedWidget(this);
    layout->addWidget(outlet_);

    Router &shown = router ? *router : Router::instance();
    shown.setOutlet(outlet_);
    // A location set before the window existed, as by Startup::openBooksPage(), is kept; only an
    // empty one becomes the initial location.
    if (shown.location().isEmpty())
        shown.go(models::RouteTable::initialLocation());
}

VamlorApp::~VamlorApp() = default;

} // namespace vamlor::ui
