#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace vamlor::cloudsim {

// One request as the stand-in received it, for tests to inspect.
struct LoggedRequest {
    enum class Outcome {
        Pending,  // still being handled (delayed or hanging)
        Answered, // an answer was written (see status)
        Dropped,  // the connection was closed without an answer
    };

    qint64 serial = 0;            // 1, 2, ... in order of arrival
    QByteArray method;
    QString path;                 // under the API root, percent-decoded: "/pharmacy/login"
    QString query;                // the raw query text, without "?"
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;
    Outcome outcome = Outcome::Pending;
    int status = 0;               // the status answered; 0 when none was
    bool applied = false;         // the request reached the handlers (state may have changed)
    bool replayed = false;        // answered from the idempotency record, nothing applied
    bool faulted = false;         // a fault rule or the offline switch acted on it

    // The first value of a header (name in any case), or an empty text.
    QByteArray header(QByteArrayView name) const
    {
        const QByteArray lower = name.toByteArray().toLower();
        for (const auto &h : headers) {
            if (h.first == lower)
                return h.second;
        }
        return {};
    }
    bool hasHeader(QByteArrayView name) const
    {
        const QByteArray lower = name.toByteArray().toLower();
        for (const auto &h : headers) {
            if (h.first == lower)
                return true;
        }
        return false;
    }
};

} // namespace vamlor::cloudsim
