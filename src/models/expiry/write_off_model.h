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
    // is shown); a refusal when it has neither packs nor loose units.
    static std::optional<acc::OpResult<js::Record>> openSingle(const js::Value &pharmacyId, const js::Value &id);
    // Whether the item is sold in loose units, so its loose units can be
    // written off too.
    static bool hasLooseUnits(const js::Record &item);
    static QString initialQtyText(const js::Record &item);
    static QString initialLooseText(const js::Record &item);
    static QString looseFieldLabel() { return QStringLiteral("وحدات الفرط المُتلَفة:"); }
    static QString itemParagraph(const js::Record &item);
    // Packs and loose units typed (not a number or negative: 0), each at most
    // what the item held when the dialog opened, at cost.
    static double lossEstimate(const QString &qtyText, const QString &looseText, const js::Record &item);
    static QString writeOffNote();
    // The store's write-off; the ok toast or the store's message.
    static acc::OpResult<QString> writeOff(const js::Value &pharmacyId, const js::Record &item,
                                           const QString &qtyText, const QString &looseText, const QString &reason);

    static double bulkTotal(const js::List &records);
    static QString bulkCountText(qsizetype n);
    static QString bulkLine(const js::Record &item);
    // Every record's whole balance, packs and loose units; one failure does
    // not stop the others. The ok toast, or a refusal when none was written off.
    static acc::OpResult<QString> bulkWriteOff(const js::Value &pharmacyId, const js::List &records,
                                               const QString &reason);

    static acc::OpResult<QString> saveExpiry(const js::Value &pharmacyId, const js::Value &id, const QString &date);
};

} // namespace vamlor::models
