#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vamlor::models {

// The write-off dialogs and the expiry date correction of the expiry page.
class WriteOffModel
{
public:
    WriteOffModel() = delete;

    static const QStringList &reasons();

    // The item a single write-off opens for: none when it is gone (nothing
    // is shown); a refusal when it has no packs to write off.
    static std::optional<acc::OpResult<js::Record>> openSingle(const js::Value &pharmacyId, const js::Value &id);
    static QString initialQtyText(const js::Record &item);
    static QString itemParagraph(const js::Record &item);
    // Packs typed (not a number or negative: 0), at most the stock, times cost.
    static double lossEstimate(const QString &qtyText, double stockQty, const js::Record &item);
    static QString writeOffNote();
    // The store's write-off; the ok toast or the store's message.
    static acc::OpResult<QString> writeOff(const js::Value &pharmacyId, const js::Record &item,
                                           const QString &qtyText, const QString &reason);

    static double bulkTotal(const js::List &records);
    static QString bulkCountText(qsizetype n);
    static QString bulkLine(const js::Record &item);
    // Every record's whole pack balance; one failure does not stop the
    // others. The toast and whether it is an ok one.
    static QPair<QString, bool> bulkWriteOff(const js::Value &pharmacyId, const js::List &records,
                                             const QString &reason);

    static acc::OpResult<QString> saveExpiry(const js::Value &pharmacyId, const js::Value &id, const QString &date);
};

} // namespace vamlor::models
