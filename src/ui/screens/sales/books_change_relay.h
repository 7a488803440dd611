#pragma once

#include <QObject>
#include <QStringList>

namespace vamlor::ui {

// Tells a list when the records it shows may have changed: remote changes
// applied to the books, or a committed operation (of any page or device
// task) that wrote one of the watched collections. Lists follow it to
// reload their page silently.
class BooksChangeRelay : public QObject
{
    Q_OBJECT

public:
    BooksChangeRelay(QStringList keys, QObject *parent);

signals:
    void changed();

private:
    QStringList keys_;
};

} // namespace vamlor::ui
