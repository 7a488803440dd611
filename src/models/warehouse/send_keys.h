#pragma once

#include "core/js/value.h"

#include <QHash>
#include <QString>

namespace vamlor::models {

// The Idempotency-Key of the warehouse writes, which are sent now or never
// (never queued). The same request (path and body) sent again gets the same
// key, so a retry after a lost answer is applied once by the server; a
// changed cart or form is another request with a key of its own. A key is
// forgotten once the write was answered, and is not reused after
// kMaxAgeMs: the same gate code scanned hours later is a new scan.
class SendKeys
{
public:
    static constexpr qint64 kMaxAgeMs = 10 * 60 * 1000;

    QString keyFor(const QString &path, const js::Value &body);
    void answered(const QString &path, const js::Value &body);

private:
    struct Kept
    {
        QString key;
        qint64 madeMs = 0;
    };
    static QString requestText(const QString &path, const js::Value &body);
    QHash<QString, Kept> kept_;
};

} // namespace vamlor::models
