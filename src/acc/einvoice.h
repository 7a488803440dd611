#pragma once

#include "core/js/value.h"

#include <QString>
#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <optional>

namespace vamlor::acc {

// Reports a stored sale to the cloud as an electronic invoice. Reporting must
// never disturb the sale: nothing here throws, and a request the client could
// not send waits in the outbox. The outcome is kept on the stored sale
// (AccountingDB::setSaleEInvoiceStatus): "sent", "pending" while queued, or
// "failed" with the error text, so that refused invoices are not lost.
class EInvoice
{
public:
    EInvoice() = delete;

    // Submits the sale under the signed-in pharmacy's token; does nothing
    // while no pharmacy is signed in. Never fails.
    static QCoro::Task<> record(js::Record sale);

    // As record(), with the token given (empty: nothing is sent).
    static QCoro::Task<> submit(js::Record sale, QString token);

    // The invoice body of a sale, or none when the sale has no reference to
    // report it under. nowUs (epoch microseconds) dates a sale without a date.
    static std::optional<js::Record> body(const js::Record &sale, qint64 nowUs);

    // A number as it is; any other value read from its text, as an integer
    // or else as a decimal number; 0 when it is neither.
    static js::Value num(const js::Value &value);

    // Local wall time without a zone: yyyy-MM-ddTHH:mm:ss.mmm, followed by the
    // microseconds when they are not zero.
    static QString localIsoNoZone(qint64 epochUs);

    // An outbox item left the queue for good (sync::SyncEngine::itemSettled):
    // a queued invoice that was sent marks its pending sale "sent", one the
    // server refused marks it "failed" with the refusal. Other items are not
    // looked at.
    static void outboxItemSettled(const js::Record &item, const std::optional<QString> &refusal);
};

} // namespace vamlor::acc
