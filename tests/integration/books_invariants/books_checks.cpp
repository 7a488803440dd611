// What must hold after every action, whatever came before: every amount in
// whole cents, no sale refunding more than it took, the till adding up, each
// item's packs and loose units its opening plus its movements (and the item
// ledger saying so), every journal entry balanced to the cent, each
// customer's and supplier's balance its share of receivables and payables
// exactly, and the reports' period figures the journal's over the same days.

#include "books_run.h"

#include "acc/acc_collections.h"
#include "acc/views/journal_entry_view.h"
#include "core/js/js_dates.h"
#include "core/js/json.h"
#include "models/journal/journal_register.h"
#include "models/reports/period_totals.h"
#include "models/stock/item_ledger_model.h"
#include "support/books_check.h"

#include <QDate>

#include <cmath>

namespace vamlor::test::books_run {

namespace {

// Amounts in whole cents: what the books hold, and what two figures that
// must agree are compared in.
qint64 cents(double amount)
{
    return std::llround(amount * 100);
}

bool pastTheCent(double x)
{
    return std::isfinite(x) && std::abs(x * 100 - std::round(x * 100)) > 1e-6 * std::max(1.0, std::abs(x));
}

// Keys of the books that hold money (amounts, totals, balances, postings);
// prices and costs per unit are rates and may carry more.
const QStringList &moneyKeys()
{
    static const QStringList keys{u"totalAmount"_s,    u"paidAmount"_s,    u"taxTotal"_s, u"lineTotal"_s,
                                  u"amount"_s,         u"amountSYP"_s,     u"debit"_s,    u"credit"_s,
                                  u"openingBalance"_s, u"currentBalance"_s, u"actualBalance"_s, u"diff"_s,
                                  u"vatAmount"_s};
    return keys;
}

// Every money value of a record, nested lists and records included, that
// carries more than two decimals: "path = value", one a line.
void findPastTheCent(const Value &v, const QString &path, QStringList &out)
{
    if (v.isMap()) {
        const Record r = v.toMap();
        for (auto it = r.cbegin(); it != r.cend(); ++it) {
            const QString key = it.key().toString();
            const Value &child = it.value();
            if ((child.isDouble() || child.isInteger()) && moneyKeys().contains(key) && pastTheCent(child.toDouble()))
                out << u"%1.%2 = %3"_s.arg(path, key).arg(child.toDouble(), 0, 'g', 17);
            else if (child.isMap() || child.isArray())
                findPastTheCent(child, path + u'.' + key, out);
        }
    } else if (v.isArray()) {
        const List l = v.toArray();
        for (qsizetype i = 0; i < l.size(); ++i)
            findPastTheCent(l.at(i), path + u'[' + QString::number(i) + u']', out);
    }
}

QString money(double x)
{
    return QString::number(x, 'f', 4);
}

// Whether a movement of the log counts loose units: marked so, or made by a
// preparation (whose older moves carry no mark).
bool movesUnits(const Record &m)
{
    return m.value("unit"_L1) == Value(u"loose"_s) || js::jsStr(m.value("reason"_L1)).startsWith(u"تحضير صيدلاني"_s);
}

// Net debit per account code of the journal page's entries over local days
// ("" no bound).
QHash<QString, double> journalNet(const QString &from, const QString &to)
{
    models::JournalRegister reg(kPosPid);
    reg.from = from;
    reg.to = to;
    QHash<QString, double> net;
    for (const Value &v : reg.kept(QString()))
        for (const acc::JournalLineView &l : acc::JournalEntryView(v.toMap()).lines())
            net[l.account()] += l.debit() - l.credit();
    return net;
}

} // namespace

QHash<QString, QByteArray> BooksThroughPages::snapshot()
{
    QHash<QString, QByteArray> out;
    for (const acc::CollectionDef &c : acc::collectionTable()) {
        const QString key(c.key);
        out.insert(key, c.isMap ? js::toJson(db().readMap(key)) : js::toJson(db().accReadAll(key)));
    }
    return out;
}

QStringList BooksThroughPages::checkCents() const
{
    QStringList problems;
    for (const QString &key :
         {AccountingDB::kSales(), AccountingDB::kSalesReturns(), AccountingDB::kPurchases(),
          AccountingDB::kPurchaseReturns(), AccountingDB::kCustomerPayments(), AccountingDB::kSupplierPayments(),
          AccountingDB::kJournal(), AccountingDB::kTill(), AccountingDB::kExpenses(), AccountingDB::kReceiptVouchers(),
          AccountingDB::kPaymentVouchers()})
        findPastTheCent(Value(db().accReadAll(key)), key, problems);
    return problems;
}

// No sale refunds more than its total, nor hands back in cash more than
// was paid for it, nor takes goods back before it sold them.
QStringList BooksThroughPages::checkRefunds() const
{
    QStringList problems;
    QHash<QString, double> refunded;
    QHash<QString, QString> saleOfReturn;
    for (const Value &v : db().getSalesReturns(kPosPid)) {
        const Record r = v.toMap();
        refunded[js::jsStr(r.value("saleId"_L1))] += js::pf(r.value("totalAmount"_L1));
        saleOfReturn.insert(js::jsStr(r.value("id"_L1)), js::jsStr(r.value("saleId"_L1)));
        const std::optional<Record> sale = db().findById(AccountingDB::kSales(), r.value("saleId"_L1));
        if (sale && !(js::jsTime(r.value("date"_L1)) > js::jsTime(sale->value("date"_L1))))
            problems << u"return %1 dated %2, its sale %3"_s.arg(js::jsStr(r.value("id"_L1)), js::jsStr(r.value("date"_L1)),
                                                               js::jsStr(sale->value("date"_L1)));
    }
    QHash<QString, double> cashBack;
    const QString cash = AccountingDB::acc("CASH"_L1);
    for (const Value &e : db().getJournalEntries(kPosPid)) {
        const acc::JournalEntryView entry(e.toMap());
        if (entry.type() != u"sales_return"_s)
            continue;
        for (const acc::JournalLineView &l : entry.lines())
            if (l.account() == cash)
                cashBack[saleOfReturn.value(entry.ref())] += l.credit() - l.debit();
    }
    for (const Value &v : db().getSales(kPosPid)) {
        const Record s = v.toMap();
        const QString id = js::jsStr(s.value("id"_L1));
        const double total = js::pf(s.value("totalAmount"_L1));
        const double paid = std::min(js::pf(s.value("paidAmount"_L1)), total);
        if (cents(refunded.value(id)) > cents(total))
            problems << u"sale %1 refunds %2 of its total %3"_s.arg(js::jsStr(s.value("invoiceNo"_L1)),
                                                                    money(refunded.value(id)), money(total));
        if (cents(cashBack.value(id)) > cents(paid))
            problems << u"sale %1 hands back %2 in cash, paid %3"_s.arg(js::jsStr(s.value("invoiceNo"_L1)),
                                                                         money(cashBack.value(id)), money(paid));
    }
    // Nor does a supplier take back more than his invoice came to.
    QHash<QString, double> sentBack;
    for (const Value &v : db().getPurchaseReturns(kPosPid))
        sentBack[js::jsStr(v.toMap().value("purchaseId"_L1))] += js::pf(v.toMap().value("totalAmount"_L1));
    for (const Value &v : db().getPurchases(kPosPid)) {
        const Record p = v.toMap();
        const QString id = js::jsStr(p.value("id"_L1));
        if (cents(sentBack.value(id)) > cents(js::pf(p.value("totalAmount"_L1))))
            problems << u"purchase %1 took back %2 of its total %3"_s.arg(id, money(sentBack.value(id)),
                                                                          money(js::pf(p.value("totalAmount"_L1))));
    }
    return problems;
}

// The till: its balance is its opening plus its movements, and the page's
// figures say the same.
QStringList BooksThroughPages::checkTill() const
{
    QStringList problems;
    for (const Value &v : db().getTillSessions(kPosPid)) {
        const Record s = v.toMap();
        double sum = js::pf(s.value("openingBalance"_L1));
        for (const Value &m : s.value("movements"_L1).toArray())
            sum += models::TillModel::signedAmount(m.toMap());
        if (cents(sum) != cents(js::pf(s.value("currentBalance"_L1))))
            problems << u"till %1: opening and movements %2, balance %3"_s.arg(js::jsStr(s.value("id"_L1)), money(sum),
                                                                              money(js::pf(s.value("currentBalance"_L1))));
    }
    const models::TillModel::Stats st = till_.stats();
    if (cents(st.opening + st.receipts - st.payments) != cents(st.current))
        problems << u"till page: %1 + %2 − %3 ≠ %4"_s.arg(st.opening).arg(st.receipts).arg(st.payments).arg(st.current);
    return problems;
}

// Each item's units (its packs times the units a pack holds, and its loose
// units) are what it held when it came in plus the movements logged for
// it, to the unit; neither packs nor loose units go below nothing; the
// item ledger page opens on what it held then, and its opening plus its
// rows give what it holds now.
QStringList BooksThroughPages::checkStock() const
{
    QStringList problems;
    QHash<QString, double> moved; // units
    for (const Value &v : db().getMovements(kPosPid)) {
        const Record m = v.toMap();
        const QString id = js::jsStr(m.value("stockId"_L1));
        const double per = AccountingDB::unitsPerPack(item(id));
        const double units = js::pf(m.value("qty"_L1)) * (movesUnits(m) ? 1 : per);
        moved[id] += m.value("type"_L1) == Value(u"out"_s) ? -units : units;
    }
    for (const QString &id : itemIds_) {
        const Record it = item(id);
        const double per = AccountingDB::unitsPerPack(it);
        const double packs = js::pf(it.value("qty"_L1));
        const double loose = js::pf(it.value("looseQty"_L1));
        const double units = packs * per + loose;
        const double expected = base_.value(id) * per + moved.value(id);
        if (std::abs(units - expected) > 1e-6)
            problems << u"item %1 holds %2 packs and %3 loose (%4 units), opening and movements %5 units"_s.arg(id)
                            .arg(packs)
                            .arg(loose)
                            .arg(units)
                            .arg(expected);
        if (packs < 0 || loose < 0)
            problems << u"item %1 holds %2 packs and %3 loose"_s.arg(id).arg(packs).arg(loose);
        models::ItemLedgerModel page(kPosPid, std::nullopt);
        if (!page.choose(it) || !page.ledger()) {
            problems << u"item %1: the ledger page shows nothing"_s.arg(id);
            continue;
        }
        const Record ledger = *page.ledger();
        const double opening = js::pf(ledger.value("opening"_L1));
        double balance = opening;
        for (const Value &e : ledger.value("events"_L1).toArray())
            balance += js::pf(e.toMap().value("in"_L1)) - js::pf(e.toMap().value("out"_L1));
        if (std::abs(opening - base_.value(id)) > 1e-6 || std::abs(balance * per - units) > 1e-6)
            problems << u"item %1: ledger opening %2 (true %3), opening and rows %4 packs, holds %5"_s.arg(id)
                            .arg(opening)
                            .arg(base_.value(id))
                            .arg(balance)
                            .arg(units / per);
    }
    return problems;
}

// Every entry balanced to the cent, and the trial balance with it.
QStringList BooksThroughPages::checkJournal() const
{
    QStringList problems;
    qint64 debits = 0;
    qint64 credits = 0;
    for (const Value &e : db().getJournalEntries(kPosPid)) {
        const acc::JournalEntryView entry(e.toMap());
        qint64 d = 0;
        qint64 c = 0;
        for (const acc::JournalLineView &l : entry.lines()) {
            d += cents(l.debit());
            c += cents(l.credit());
        }
        if (d != c)
            problems << u"entry %1 (%2): debits %3, credits %4"_s.arg(entry.ref(), entry.type()).arg(d).arg(c);
        debits += d;
        credits += c;
    }
    const Record tb = db().trialBalance(kPosPid);
    if (cents(js::pf(tb.value("totalDebitBal"_L1))) != cents(js::pf(tb.value("totalCreditBal"_L1))))
        problems << u"trial balance: debits %1, credits %2"_s.arg(money(js::pf(tb.value("totalDebitBal"_L1))),
                                                                 money(js::pf(tb.value("totalCreditBal"_L1))));
    if (debits != credits)
        problems << u"journal: debits %1, credits %2 (cents)"_s.arg(debits).arg(credits);
    return problems;
}

// Each customer's balance is what the entries of his documents (sales,
// returns, payments with their exchange differences, receipt vouchers) put
// on receivables, to the cent, and each supplier's what the entries of his
// (purchases, returns to him, payments, payment vouchers) put on payables;
// no receivable or payable belongs to nobody.
QStringList BooksThroughPages::checkParties() const
{
    QStringList problems;
    // "type|ref" of an entry → the party its document names. Sales and
    // purchases file theirs under their number, else their id.
    QHash<QString, QString> customerOf;
    QHash<QString, QString> supplierOf;
    struct Source
    {
        List documents;
        QStringList types;
        const char *ref; // nullptr: the document's number, else its id
        const char *party;
        QHash<QString, QString> *of;
    };
    const Source sources[] = {
        {db().getSales(kPosPid), {u"sale"_s}, nullptr, "customerId", &customerOf},
        {db().getSalesReturns(kPosPid), {u"sales_return"_s}, "id", "customerId", &customerOf},
        {db().accReadAll(AccountingDB::kCustomerPayments()), {u"customer_payment"_s, u"fx_settlement"_s}, "id",
         "customerId", &customerOf},
        {db().getReceiptVouchers(kPosPid), {u"receipt_voucher"_s}, "voucherNo", "customerId", &customerOf},
        {db().getPurchases(kPosPid), {u"purchase"_s}, nullptr, "supplierId", &supplierOf},
        {db().getPurchaseReturns(kPosPid), {u"purchase_return"_s}, "id", "supplierId", &supplierOf},
        {db().accReadAll(AccountingDB::kSupplierPayments()), {u"supplier_payment"_s, u"fx_settlement"_s}, "id",
         "supplierId", &supplierOf},
        {db().getPaymentVouchers(kPosPid), {u"payment_voucher"_s}, "voucherNo", "supplierId", &supplierOf},
    };
    for (const Source &source : sources)
        for (const Value &v : source.documents) {
            const Record doc = v.toMap();
            const Value ref = source.ref                                 ? doc.value(QLatin1String(source.ref))
                              : js::truthy(doc.value("invoiceNo"_L1)) ? doc.value("invoiceNo"_L1)
                                                                        : doc.value("id"_L1);
            for (const QString &type : source.types)
                source.of->insert(type + u'|' + js::jsStr(ref), js::jsStr(doc.value(QLatin1String(source.party))));
        }

    QHash<QString, qint64> receivable; // cents, debit side up
    QHash<QString, qint64> payable;    // cents, credit side up
    const QString ar = AccountingDB::acc("AR"_L1);
    const QString ap = AccountingDB::acc("AP"_L1);
    for (const Value &e : db().getJournalEntries(kPosPid)) {
        const acc::JournalEntryView entry(e.toMap());
        const QString key = entry.type() + u'|' + entry.ref();
        for (const acc::JournalLineView &l : entry.lines()) {
            if (l.account() == ar)
                receivable[customerOf.value(key, u"nobody ("_s + key + u')')] += cents(l.debit()) - cents(l.credit());
            if (l.account() == ap)
                payable[supplierOf.value(key, u"nobody ("_s + key + u')')] += cents(l.credit()) - cents(l.debit());
        }
    }
    for (const Value &c : customers_) {
        const qint64 balance = cents(db().customerBalance(kPosPid, c));
        if (balance != receivable.take(js::jsStr(c)))
            problems << u"customer %1: balance %2, receivables of his documents %3"_s.arg(js::jsStr(c))
                            .arg(balance)
                            .arg(receivable.value(js::jsStr(c)));
    }
    for (const Value &s : suppliers_) {
        const qint64 balance = cents(db().supplierBalance(kPosPid, s));
        if (balance != payable.take(js::jsStr(s)))
            problems << u"supplier %1: balance %2, payables of his documents %3"_s.arg(js::jsStr(s))
                            .arg(balance)
                            .arg(payable.value(js::jsStr(s)));
    }
    for (auto it = receivable.cbegin(); it != receivable.cend(); ++it)
        if (it.value() != 0)
            problems << u"receivables of %1: %2 cents"_s.arg(it.key()).arg(it.value());
    for (auto it = payable.cbegin(); it != payable.cend(); ++it)
        if (it.value() != 0)
            problems << u"payables of %1: %2 cents"_s.arg(it.key()).arg(it.value());
    return problems;
}

// The reports' period figures over a few ranges of the days the run dated
// something on: sales net of returns, cost of goods, expenses and net
// profit are the journal's accounts over the same days, to the cent.
QStringList BooksThroughPages::checkReports()
{
    QStringList problems;
    QList<QPair<QString, QString>> ranges{{QString(), QString()}, {today(), today()}};
    if (!days_.isEmpty()) {
        QString a = anyOf(days_);
        QString b = anyOf(days_);
        if (b < a)
            std::swap(a, b);
        ranges << qMakePair(a, b) << qMakePair(a, QString());
    }
    for (const auto &[from, to] : ranges) {
        models::reports::ReportContext ctx;
        ctx.pharmacyId = kPosPid;
        if (!from.isEmpty())
            ctx.range.from = from;
        if (!to.isEmpty())
            ctx.range.to = to;
        ctx.nowMs = clock_.nowMs();
        const models::reports::PeriodTotals p = models::reports::readPeriodTotals(db(), ctx);
        const QHash<QString, double> j = journalNet(from, to);
        const auto of = [&j](const char *code) { return j.value(QString::fromLatin1(code)); };
        const QString range = u"reports %1 .. %2"_s.arg(from.isEmpty() ? u"-"_s : from, to.isEmpty() ? u"-"_s : to);
        const struct
        {
            const char *what;
            double report;
            double journal;
        } figures[] = {
            {"net sales", p.netSales(), -of("4010") - of("4020")},
            {"cost of goods", p.cogs, of("5010")},
            {"expenses", p.expenses, of("5020")},
            {"net profit", p.netProfit, -of("4010") - of("4020") - of("5010") - of("5020")},
        };
        for (const auto &f : figures)
            if (cents(f.report) != cents(f.journal))
                problems << u"%1: %2 %3, journal %4"_s.arg(range, QString::fromLatin1(f.what), money(f.report),
                                                          money(f.journal));
    }
    return problems;
}

QString BooksThroughPages::checkBooks()
{
    QStringList problems = refusalProblems_;
    refusalProblems_.clear();
    const auto run = [this, &problems](const QString &name, const QStringList &found) {
        ++checks_[name];
        problems += found;
    };
    run(u"amounts in cents"_s, checkCents());
    run(u"refunds within what was paid"_s, checkRefunds());
    run(u"till adds up"_s, checkTill());
    run(u"stock follows its movements"_s, checkStock());
    run(u"journal balanced"_s, checkJournal());
    run(u"parties are their journal accounts"_s, checkParties());
    run(u"reports are the journal"_s, checkReports());
    // The shared check: trial balance, the ledger's totals, each party's
    // statement.
    const QString shared = test::books::checkBooks(db(), {kPosPid, itemIds_, base_, customers_, suppliers_, {}});
    run(u"ledgers and statements"_s, shared.isEmpty() ? QStringList() : QStringList{shared});
    return problems.join(u'\n');
}

} // namespace vamlor::test::books_run
