#pragma once

#include "models/router/route_match.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace vamlor::ui {

// Stands in for a page whose screen does not exist yet: its title and the
// location it was opened with. Without a route it says that the location
// has no page.
class PlaceholderPage : public QWidget
{
    Q_OBJECT

public:
    PlaceholderPage(const std::optional<models::RouteMatch> &match, const QString &location,
                    QWidget *parent = nullptr);

    QString title() const;
    // The argument the page was built with.
    std::optional<QString> argument() const { return argument_; }

private:
    QLabel *title_ = nullptr;
    std::optional<QString> argument_;
};

} // namespace vamlor::ui
