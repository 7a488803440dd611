#include "acc/posted_documents.h"

#include "acc/accounting_db.h"
#include "acc/journal_lines.h"
#include "acc/posting_entries.h"
#include "core/js/js_values.h"

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

// The entries each kind of document posts: the document's own amount, and
// for what left or came back into stock, its cost.
struct Postings
{
    QString type;
    QString costType; // empty when the document posts no cost
};

const QHash<QString, Postings> &postingsByKey()
{
    static const QHash<QString, Postings> postings{
        {AccountingDB::kSales(), {u"sale"_s, u"cogs"_s}},
        {AccountingDB::kSalesReturns(), {u"sales_return"_s, u"cogs_reversal"_s}},
        {AccountingDB::kPurchases(), {u"purchase"_s, {}}},
        {AccountingDB::kPurchaseReturns(), {u"purchase_return"_s, {}}},
    };
    return postings;
}

// The entries the books post when they record the document, through the
// same builders the recording uses.
QList<js::Record> entriesOf(const AccountingDB &books, const QString &key, const js::Value &pharmacyId,
                            const js::Record &document)
{
    if (key == AccountingDB::kSales())
        return saleEntriesOf(books, pharmacyId, document);
    if (key == AccountingDB::kSalesReturns())
        return salesReturnEntriesOf(books, pharmacyId, document);
    if (key == AccountingDB::kPurchases())
        return purchaseEntriesOf(document);
    if (key == AccountingDB::kPurchaseReturns())
        return purchaseReturnEntriesOf(books, pharmacyId, document);
    return {};
}

// What the books took from the document when it was recorded: its number
// (the reference of its entry), the lines that moved stock, the amounts
// posted, the day they were posted on and whom they are owed by or to.
const QList<QLatin1StringView> &postedFields()
{
    static const QList<QLatin1StringView> fields{
        "invoiceNo"_L1,  "items"_L1,      "totalAmount"_L1, "paidAmount"_L1, "date"_L1,
        "customerId"_L1, "supplierId"_L1, "saleId"_L1,      "purchaseId"_L1,
    };
    return fields;
}

QString typeAndRef(const QString &type, const QString &ref)
{
    return type + QChar(0x1F) + ref;
}

// The reference an entry of the document is filed under: sales and purchases
// by their number (their id without one), returns by their id.
QString refOf(const QString &key, const js::Record &document)
{
    if (key == AccountingDB::kSales() || key == AccountingDB::kPurchases())
        return AccountingDB::refOf(document);
    return js::jsStr(document.value("id"_L1));
}

bool hasValue(const js::Value &v)
{
    return !v.isUndefined() && !v.isNull();
}

bool samePostedField(const js::Value &a, const js::Value &b)
{
    if (!hasValue(a) || !hasValue(b))
        return hasValue(a) == hasValue(b);
    return acc::jsNums(a) == acc::jsNums(b);
}

// Whether every line carries its own cost: a line without one is costed at
// its stock item's cost of the moment, which an import cannot know.
bool carriesItsCost(const js::Record &document)
{
    const js::Value items = document.value("items"_L1);
    if (!items.isArray())
        return true;
    for (const js::Value &line : items.toArray())
        if (line.isMap() && !hasValue(line.toMap().value("unitCost"_L1)))
            return false;
    return true;
}

qint64 cents(const js::Value &amount)
{
    return qRound64(js::pf(amount) * 100);
}

// The lines that carry an amount, each as account and cents on either side,
// in an order of their own: two entries post the same when these agree.
QStringList lineKeys(const js::List &kept)
{
    QStringList keys;
    for (const js::Value &v : kept) {
        const js::Record line = v.toMap();
        keys.append(u"%1|%2|%3"_s.arg(js::jsStr(js::jget(line, "account"_L1)))
                        .arg(cents(js::jget(line, "debit"_L1)))
                        .arg(cents(js::jget(line, "credit"_L1))));
    }
    keys.sort();
    return keys;
}

QString amountText(const js::List &kept)
{
    return js::toFixed(2, JournalLines::debits(kept));
}

} // namespace

bool PostedDocuments::isPostedKey(const QString &key)
{
    return postingsByKey().contains(key);
}

bool PostedDocuments::isPostedEntryType(const QString &type)
{
    if (type.isEmpty())
        return false;
    for (const Postings &p : postingsByKey())
        if (p.type == type || p.costType == type)
            return true;
    return false;
}

std::optional<QString> PostedDocuments::changeRefusalOf(const QString &key, const js::Record &stored,
                                                        const js::Record &imported)
{
    if (!isPostedKey(key))
        return std::nullopt;
    if (refOf(key, stored) != refOf(key, imported))
        return u"يغيّر رقم مستند مرحَّل، فتبقى قيوده بلا مستند"_s;
    for (QLatin1StringView field : postedFields())
        if (!samePostedField(stored.value(field), imported.value(field)))
            return u"يغيّر «%1» في مستند مرحَّل، والمخزون والقيود على ما سُجِّل أولًا"_s.arg(field);
    return std::nullopt;
}

void PostedDocuments::Journal::add(const js::Value &id, const js::Value &type, const js::Value &ref,
                                   const js::Value &lines, bool brought)
{
    const QString typeText = js::jsStr(type);
    if (!isPostedEntryType(typeText))
        return;
    const js::List kept = JournalLines::kept(lines);
    Held h{js::jsStr(id), typeText, js::jsStr(ref), lineKeys(kept), amountText(kept), brought, false};
    byTypeAndRef_[typeAndRef(h.type, h.ref)].append(held_.size());
    held_.append(std::move(h));
}

std::optional<QString> PostedDocuments::Journal::take(const AccountingDB &books, const QString &key,
                                                      const js::Value &pharmacyId, const js::Record &document)
{
    const auto postings = postingsByKey().constFind(key);
    if (postings == postingsByKey().cend())
        return std::nullopt;
    const bool ownCost = carriesItsCost(document);
    for (const js::Record &entry : entriesOf(books, key, pharmacyId, document)) {
        const QString type = js::jsStr(entry.value("type"_L1));
        if (!ownCost && type == postings->costType)
            continue;
        const js::List kept = JournalLines::kept(entry.value("lines"_L1));
        if (kept.isEmpty())
            continue;
        const QStringList lines = lineKeys(kept);
        const QList<qsizetype> candidates = byTypeAndRef_.value(typeAndRef(type, js::jsStr(entry.value("ref"_L1))));
        // The file's own entries first: a stored one belongs to a stored
        // document that shares the reference (a supplier's invoice number).
        std::optional<qsizetype> found;
        for (bool brought : {true, false})
            for (qsizetype i : candidates)
                if (!found && held_.at(i).brought == brought && !held_.at(i).taken && held_.at(i).lines == lines)
                    found = i;
        if (!found)
            return u"ليس في الملف قيده «%1» كما تُرحِّله الدفاتر (%2)"_s.arg(type, amountText(kept));
        held_[*found].taken = true;
    }
    if (!ownCost && !postings->costType.isEmpty())
        for (qsizetype i : byTypeAndRef_.value(typeAndRef(postings->costType, refOf(key, document))))
            held_[i].taken = true;
    return std::nullopt;
}

std::optional<PostedDocuments::Journal::Stray> PostedDocuments::Journal::stray() const
{
    for (const Held &h : held_)
        if (h.brought && !h.taken)
            return Stray{h.id, u"قيد «%1» (%2) للمستند %3 لا يطابق ما تُرحِّله الدفاتر لمستند في الملف"_s.arg(
                                   h.type, h.amount, h.ref)};
    return std::nullopt;
}

} // namespace vamlor::acc
