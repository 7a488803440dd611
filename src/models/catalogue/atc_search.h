#pragma once

#include "core/js/value.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vamlor::models {

// A substance search by ATC text that asks 250 ms after the text last
// changed and keeps the maps of the reply's "results". A reply to a text that
// is no longer the one typed, and a failed search, change nothing.
class AtcSearch : public QObject
{
    Q_OBJECT

public:
    using Search = std::function<QCoro::Task<js::Record>(QString q)>;

    explicit AtcSearch(Search search, QObject *parent = nullptr);

    // The text changed: an empty one clears the results at once, another is
    // searched once typing stops.
    void edit(const QString &text);
    const std::optional<js::List> &results() const { return results_; }
    // The results are dropped (their list closed); changed() when there were any.
    void clear();
    // A result was picked: the results, the text and a waiting search are
    // forgotten without a signal (the picker tells what changed).
    void reset();

signals:
    void changed();

private:
    QCoro::Task<> run(QString text);

    Search search_;
    QTimer timer_;
    QString text_;
    std::optional<js::List> results_;
};

} // namespace vamlor::models
