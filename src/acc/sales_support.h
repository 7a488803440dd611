#pragma once

// Reading helpers shared by the sales, returns and refill operations of the
// store (internal to vamlor_acc).

#include "acc/accounting_db.h"
#include "core/js/js_values.h"

#include <QStringList>

#include <optional>

namespace vamlor::acc::sales_support {

using namespace Qt::StringLiterals;

inline bool given(const js::Value &v)
{
    return !v.isUndefined() && js::truthy(v);
}

// A line sold or returned as single units; anything else counts as packs.
inline bool isLoose(const js::Record &line)
{
    const js::Value unit = line.value("unit"_L1);
    return unit.isString() && unit.toString() == "loose"_L1;
}

inline js::List itemsOf(const js::Record &document)
{
    const js::Value items = document.value("items"_L1);
    return items.isArray() ? items.toArray() : js::List();
}

inline js::Value journalLine(const QString &code, double debit, double credit)
{
    js::Record l;
    l.insert("account"_L1, code);
    l.insert("debit"_L1, AccountingDB::jn(debit));
    l.insert("credit"_L1, AccountingDB::jn(credit));
    return l;
}

// The registered customer of the pharmacy whose id reads the same as the
// given one. Customer ids come from the server as numbers or texts, so the id
// index is asked under the text and, for an integer text, the number.
inline std::optional<js::Record> customerOf(const AccountingDB &db, const js::Value &pharmacyId,
                                            const js::Value &customerId)
{
    if (!given(customerId))
        return std::nullopt;
    const QString text = js::jsStr(customerId);
    QList<js::Value> forms{js::Value(text)};
    bool isInt = false;
    const qint64 n = text.toLongLong(&isInt);
    if (isInt && QString::number(n) == text)
        forms.append(js::Value(n));
    for (const js::Value &form : forms) {
        const std::optional<js::Record> c = db.findById(AccountingDB::kCustomers(), form);
        if (c && c->value("pharmacyId"_L1) == pharmacyId && js::sameId(c->value("id"_L1), customerId))
            return c;
    }
    return std::nullopt;
}

// Removes the pharmacy's entries filed under `ref` with one of `types` (an
// edited or deleted document's postings; no reversing entry is written).
inline void removeEntries(AccountingDB &db, const js::Value &pharmacyId, const js::Value &ref,
                          const QStringList &types)
{
    for (const js::Value &id : db.journalIdsByRef(pharmacyId, ref, types))
        db.accRemove(AccountingDB::kJournal(), id);
}

} // namespace vamlor::acc::sales_support
