#pragma once

// Small record helpers shared by the operation areas of the store (internal
// to vamlor_acc): reading document fields, building journal lines, entries,
// movements and results, and patching one stored record by id.

#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "core/js/number_text.h"
#include "core/security/secret_hash.h"

#include <QStringList>

#include <cmath>
#include <optional>

namespace vamlor::acc::records {

using namespace Qt::StringLiterals;

inline bool given(const js::Value &v)
{
    return js::present(v);
}

// The texts of an item's barcodes that are given: the main one, then the
// others.
inline QStringList givenBarcodes(const js::Record &item)
{
    QList<js::Value> codes{item.value("barcode"_L1)};
    const js::Value more = item.value("barcodes"_L1);
    if (more.isArray())
        for (const js::Value &b : more.toArray())
            codes.append(b);
    QStringList out;
    for (const js::Value &c : codes)
        if (given(c))
            out.append(js::jsStr(c));
    return out;
}

// Index keys of a record by the text of one field; none when the field is
// missing or null.
inline AccountingDB::IndexKeys fieldTextKeys(const QString &field)
{
    return [field](const js::Record &record) {
        const js::Value v = record.value(field);
        if (v.isUndefined() || v.isNull())
            return QStringList();
        return QStringList{js::jsStr(v)};
    };
}

// The value when given, else an empty text.
inline js::Value orText(const js::Value &v)
{
    return given(v) ? v : js::Value(QString());
}

// Money rounded to 2 decimals by the books' one rule (js::roundMoney).
inline double round2(double x)
{
    return js::roundMoney(x);
}

// An amount typed for an expense or a voucher as the books keep and post it:
// in cents, and at least a cent; none for anything else (0.004, a negative
// or unreadable amount, an infinity).
inline std::optional<double> centsAboveZero(double typed)
{
    const double cents = round2(typed);
    if (!std::isfinite(cents) || !(cents > 0))
        return std::nullopt;
    return cents;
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
    l.insert("debit"_L1, acc::jn(debit));
    l.insert("credit"_L1, acc::jn(credit));
    return l;
}

inline js::Record journalEntry(const js::Value &date, const js::Value &ref, const js::Value &type,
                               const js::Value &description, const js::List &lines)
{
    js::Record entry;
    entry.insert("date"_L1, date);
    entry.insert("ref"_L1, ref);
    entry.insert("type"_L1, type);
    entry.insert("description"_L1, description);
    entry.insert("lines"_L1, lines);
    return entry;
}

// A stock movement of the item, as logMovement takes it.
inline js::Record movement(const js::Record &item, const QString &type, double qty, const QString &reason)
{
    js::Record m;
    m.insert("stockId"_L1, item.value("id"_L1));
    m.insert("itemName"_L1, item.value("name"_L1));
    m.insert("type"_L1, type);
    m.insert("qty"_L1, acc::jn(qty));
    m.insert("reason"_L1, reason);
    return m;
}

// A movement of loose units: the mark tells the item ledger to count it as
// the fraction of a pack it is.
inline js::Record looseMovement(const js::Record &item, const QString &type, double units, const QString &reason)
{
    js::Record m = movement(item, type, units, reason);
    m.insert("unit"_L1, QStringLiteral("loose"));
    return m;
}

// The record of key with this id when it belongs to the pharmacy. Ids are
// unique across the store, so the id index answers.
inline std::optional<js::Record> ownRecord(const AccountingDB &db, const QString &key,
                                           const js::Value &pharmacyId, const js::Value &id)
{
    auto found = db.findById(key, id);
    if (found && found->value("pharmacyId"_L1) == pharmacyId)
        return found;
    return std::nullopt;
}

// The pharmacy's record of key with this id (compared as stored). The id
// lookup covers every pharmacy; only a clash of ids between pharmacies needs
// the pharmacy's own list.
inline std::optional<js::Record> pharmacyRecord(const AccountingDB &db, const QString &key,
                                                const js::Value &pharmacyId, const js::Value &id)
{
    const std::optional<js::Record> byId = db.findById(key, id);
    if (!byId)
        return std::nullopt;
    if (byId->value("pharmacyId"_L1) == pharmacyId)
        return byId;
    for (const js::Value &v : db.recordsOf(key, pharmacyId))
        if (v.toMap().value("id"_L1) == id)
            return v.toMap();
    return std::nullopt;
}

// Writes the patch over the first record with this id. A patch that gives the
// record another id cannot be put in place by id, so the list is rewritten.
inline void patchById(AccountingDB &db, const QString &key, const js::Value &id, const js::Record &patch)
{
    const auto found = db.findById(key, id);
    if (!found)
        return;
    js::Record merged = *found;
    for (auto it = patch.cbegin(); it != patch.cend(); ++it)
        merged.insert(it.key(), it.value());
    if (merged.value("id"_L1) == id) {
        db.accReplace(key, acc::cloneRecord(merged));
        return;
    }
    js::List list = db.accReadAll(key);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).toMap().value("id"_L1) == id) {
            list[i] = acc::cloneRecord(merged);
            break;
        }
    }
    db.accWriteAll(key, list);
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
    for (const QString &type : types)
        db.reverseJournalByRef(pharmacyId, ref, type);
}

// Whether the value is a whole finite number, as a counter must be: numbering
// counts on from it and reads anything else (a text, an infinity) as 0, so it
// would start again and hand out document numbers that already exist.
inline bool isWholeNumber(const js::Value &v)
{
    if (v.isInteger())
        return true;
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && std::trunc(d) == d;
}

// A password in a file (an import, a restore) is stored only as its hash, as
// when a user is added here: a plain one would sit in the books and travel to
// the server. Takes a noticeable part of a second per password.
inline void hashPlainPassword(js::Record &user)
{
    const js::Value password = user.value("password"_L1);
    if (password.isUndefined())
        return;
    if (!password.isNull()) {
        const QString text = js::jsStr(password);
        if (!text.isEmpty())
            user.insert(u"passwordHash"_s, security::hashSecret(text));
    }
    user.remove("password"_L1);
}

} // namespace vamlor::acc::records
