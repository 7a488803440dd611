#include "acc/posted_documents.h"

#include "acc/accounting_db.h"
#include "acc/journal_lines.h"
#include "core/js/js_values.h"

#include <cmath>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

// The entry type each kind of document posts its amount under.
const QHash<QString, QString> &entryTypes()
{
    static const QHash<QString, QString> types{
        {AccountingDB::kSales(), u"sale"_s},
        {AccountingDB::kSalesReturns(), u"sales_return"_s},
        {AccountingDB::kPurchases(), u"purchase"_s},
        {AccountingDB::kPurchaseReturns(), u"purchase_return"_s},
    };
    return types;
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

QString amountsKey(const QString &type, const QString &ref)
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

bool given(const js::Value &v)
{
    return !v.isUndefined() && !v.isNull();
}

bool sameValue(const js::Value &a, const js::Value &b)
{
    if (!given(a) || !given(b))
        return given(a) == given(b);
    return acc::jsNums(a) == acc::jsNums(b);
}

// The sum of the lines' totals; none when a line carries none (older
// documents), so that nothing can be told from them.
std::optional<double> linesTotal(const js::Record &document, qsizetype &lineCount)
{
    const js::Value items = document.value("items"_L1);
    const js::List lines = items.isArray() ? items.toArray() : js::List();
    lineCount = lines.size();
    double sum = 0;
    for (const js::Value &v : lines) {
        const js::Value lineTotal = v.toMap().value("lineTotal"_L1);
        if (!given(lineTotal))
            return std::nullopt;
        sum += js::nb(lineTotal);
    }
    return sum;
}

bool near(double a, double b, double tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

QString amountText(double x)
{
    return js::toFixed(2, x);
}

} // namespace

bool PostedDocuments::isPostedKey(const QString &key)
{
    return entryTypes().contains(key);
}

void PostedDocuments::addEntry(Amounts &amounts, const js::Record &entry)
{
    const QString key = amountsKey(js::jsStr(entry.value("type"_L1)), js::jsStr(entry.value("ref"_L1)));
    amounts[key].append(JournalLines::debits(JournalLines::kept(entry.value("lines"_L1))));
}

std::optional<QString> PostedDocuments::refusalOf(const QString &key, const std::optional<js::Record> &stored,
                                                  const js::Record &imported, const Amounts &amounts)
{
    const auto type = entryTypes().constFind(key);
    if (type == entryTypes().cend())
        return std::nullopt;
    if (stored) {
        if (refOf(key, *stored) != refOf(key, imported))
            return u"يغيّر رقم مستند مرحَّل، فتبقى قيوده بلا مستند"_s;
        for (QLatin1StringView field : postedFields())
            if (!sameValue(stored->value(field), imported.value(field)))
                return u"يغيّر «%1» في مستند مرحَّل، والمخزون والقيود على ما سُجِّل أولًا"_s.arg(field);
        return std::nullopt;
    }

    const double total = js::nb(imported.value("totalAmount"_L1));
    const QList<double> posted = amounts.value(amountsKey(*type, refOf(key, imported)));
    for (double amount : posted)
        if (near(amount, total, JournalLines::kTolerance))
            return std::nullopt;
    qsizetype lineCount = 0;
    const std::optional<double> lines = linesTotal(imported, lineCount);
    // Each line may carry its own rounding to the cent.
    if (!lines || near(*lines, total, JournalLines::kTolerance + 0.005 * double(lineCount)))
        return std::nullopt;
    return u"إجماليه %1 لا يساوي مجموع بنوده (%2) ولا مبلغ قيده"_s.arg(amountText(total), amountText(*lines));
}

} // namespace vamlor::acc
