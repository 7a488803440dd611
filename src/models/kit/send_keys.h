#pragma once

#include "core/js/value.h"

#include <QHash>
#include <QString>

#include <exception>

namespace vamlor::models {

// The Idempotency-Keys of the writes that are sent now or never (the market,
// the warehouse and the staff portal: nothing of theirs is queued). The same
// request (method, path and body) sent again goes with the key of its first
// sending, so a retry after a lost answer is applied once by the server; a
// changed cart or form is another request with a key of its own.
//
// The server keeps its first answer under a key, refusals included, and
// replays it: a key kept after a refusal brings the same refusal back once
// its cause is gone. So a send that was answered, with any status, gives its
// key up; only one that got no answer (no connection, a time-out, a dropped
// connection) keeps it for the retry.
class SendKeys
{
public:
    // maxAgeMs > 0: a key is not reused after that long (the same gate code
    // scanned hours later is a new scan); 0: it is kept until answered.
    explicit SendKeys(qint64 maxAgeMs = 0) : maxAgeMs_(maxAgeMs) {}
    // The age the warehouse's and the staff portal's keys are kept to.
    static constexpr qint64 kMaxAgeMs = 10 * 60 * 1000;

    static QString requestOf(const QString &method, const QString &path, const js::Value &body);

    // The key to send the request with; the request is out until ended().
    QString keyFor(const QString &request);
    // The send ended: a success (no failure) or a failure the server
    // answered gives the key up, one without an answer keeps it.
    void ended(const QString &request, const std::exception_ptr &failure = {});
    // Whether a send of the request is out now.
    bool isOut(const QString &request) const;

private:
    static constexpr int kKept = 32;
    struct Kept
    {
        QString key;
        qint64 madeMs = 0;
        int out = 0;
    };
    void dropOldest();

    qint64 maxAgeMs_;
    QHash<QString, Kept> kept_;
};

// Whether the server answered a send that failed (an answer with a status,
// not a missing one).
bool sendWasAnswered(const std::exception_ptr &failure);

// A fresh idempotency key: 128 random bits as hex.
QString newIdempotencyKey();

} // namespace vamlor::models
