#pragma once

#include <QApplication>

namespace vamlor::ui {

// The program's application object. An exception that escapes an event
// handler (a slot, a timer, a paint or input handler) must not cross Qt's
// event loop: it is reported as a toolkit error and the event counts as not
// handled; the program keeps running.
class VamlorApplication : public QApplication
{
    Q_OBJECT

public:
    VamlorApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace vamlor::ui
