#pragma once

#include <QDate>
#include <QObject>
#include <QTimer>
#include <QtGlobal>

namespace vamlor::models {

// Tells when the local calendar day changes while a page stays open (a
// screen that shows today's date). Reads the time from the Clock and sleeps
// until the next local midnight, so it wakes once a day.
class LocalDayWatch : public QObject
{
    Q_OBJECT

public:
    explicit LocalDayWatch(QObject *parent = nullptr);

    // The local date now.
    QDate today() const { return today_; }

    // Milliseconds from nowMs until the first instant of the next local day
    // (a day's first instant when a clock change skips its midnight); at
    // least 1.
    static qint64 msToNextLocalDay(qint64 nowMs);

signals:
    void dayChanged(const QDate &today);

private:
    void arm();
    void check();

    QDate today_;
    QTimer timer_;
};

} // namespace vamlor::models
