#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace vamlor::models {

// The item ledger page without its widgets: the item field with its
// suggestions, the resolution of a typed name, the date range and the rows
// of the ledger the store computes.
class ItemLedgerModel
{
public:
    ItemLedgerModel(js::Value pharmacyId, std::optional<QString> item);

    QString fieldText;
    QString from; // yyyy-MM-dd or ""
    QString to;

    // Recomputes the suggestions from the field text (active items first, at
    // most 30) and forgets the chosen item.
    void search();
    const js::List &suggestions() const { return suggestions_; }
    bool isActive(const js::Record &item) const;
    // Resolves the field text when no item is chosen (exact name first, then
    // the first partial match), then loads the ledger.
    acc::OpResult<> show();
    acc::OpResult<> choose(const js::Record &item);

    // show() in two halves, for a page that reads the ledger of large books
    // on the thread pool: the item resolved as show resolves it (or the
    // refusal), then the ledger read for it taken in.
    struct Asked
    {
        js::Value pharmacyId;
        js::Value stockId;
        js::Record range;
    };
    acc::OpResult<Asked> ask();
    acc::OpResult<> take(const std::optional<js::Record> &ledger);
    // Whether the books are small enough for a ledger read on the interface
    // thread without a pause felt, their lookups by item built.
    static bool quickToRead();
    // The ledger read at once, or on the thread pool over a copy of the books.
    static std::optional<js::Record> ledgerHere(const Asked &asked);
    static QCoro::Task<std::optional<js::Record>> ledgerAway(Asked asked);
    const std::optional<js::Record> &chosen() const { return chosen_; }
    const std::optional<js::Record> &ledger() const { return ledger_; }

    // The grey line under the field: barcode, manufacturer, strength, form, shelf.
    QString infoLine() const;
    // Tile values: current, total in, total out, sale price; "—" without a ledger.
    QStringList tileValues() const;
    QStringList totals() const;

    struct Row
    {
        QString date;
        QString type;
        QString badge; // badge kind: green, blue, orange, red, gray
        QString ref;
        QString in;
        QString out;
        QString balance;
        QString cost;
        bool opening = false;
    };
    QList<Row> rows() const;
    static QString badgeOf(const QString &type);
    // The types the model names itself (the opening row's and those with a
    // colour of their own): the page's type column is as wide as the widest.
    static QStringList namedTypes();
    // Suggestion texts: the bold line and the grey second line.
    QPair<QString, QString> suggestionTexts(const js::Record &item) const;

private:
    js::Value pid_;
    std::optional<js::Record> chosen_;
    std::optional<js::Record> ledger_;
    js::List suggestions_;
    QSet<QString> active_;
};

} // namespace vamlor::models
