/*
 * Reads one supplier's card from the books and records payments made to him. The object holds only
 * the pharmacy id, the supplier id and the payment form's fields; supplier(), figures() and the
 * statement go back to the books when called. figures() hands its result to the static text
 * functions, which format it without reading the books. A payment takes two calls: checkPayment()
 * turns the typed text into a refusal, a question or an amount, then pay() takes the bare number,
 * checks access, and writes the payment with its log entry.
 */
#include "models/suppliers/supplier_profile_model.h"

#include "acc/admin_book.h"
#include "acc/parties_book.h"
#include "acc/purchases_book.h"
#include "acc/store_core.h"
#include "acc/views/purchase_view.h"
#include "acc/views/statement_line_view.h"
#include "acc/views/supplier_view.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/platform/clock.h"
#include "models/customers/amount_text.h"
#include "models/purchases/purchasing_access.h"
#include "models/kit/number_reader.h"
#include "models/suppliers/supplier_figures.h"
#include "models/purchases/purchasing_access.h"

#include <cmath>

namespace vamlor::models {

using namespace Qt::StringLiterals;

SupplierProfileModel::SupplierProfileModel(js::Value pharmacyId, QString supplierId)
    : pid_(std::move(pharmacyId)), id_(std::move(supplierId))
{
}

QStringList SupplierProfileModel::payMethods()
{
    // The first entry is the same text as payMethod's default in the header; a change to one needs
    // the other.
    return {u"نقدي"_s, u"تحويل"_s, u"شيك"_s};
}

std::optional<js::Record> SupplierProfileModel::supplier() const
{
    // The select's first option has an empty id, so an empty id means nobody is picked and must
    // not be looked up.
    if (id_.isEmpty())
        return std::nullopt;
    for (const js::Value &v : acc::partiesBook().getSuppliers(pid_)) {
        const acc::SupplierView s(v.toMap());
        if (s.id() == id_)
            return s.record();
    }
    return std::nullopt;
}

SupplierProfileModel::Figures SupplierProfileModel::figures() const
{
    Figures f;
    const std::optional<js::Record> s = supplier();
    // The default Figures has known = false, which owedText() turns into an empty text and
    // owedTileText() into a dash.
    if (!s)
        return f;
    f.known = true;
    // The id as the supplier's record holds it, not the text in id_, is what the purchases' own id
    // values are compared with.
    const js::Value sid = acc::SupplierView(*s).idValue();
    bool first = true;
    for (const js::Value &v : acc::purchasesBook().getPurchases(pid_)) {
        const acc::PurchaseView p(v.toMap());
        if (p.supplierIdValue() != sid)
            continue;
        // The date comes from the first match alone, so it is the latest purchase only while
        // getPurchases() lists the newest first. The separate flag keeps an undated first purchase
        // from being replaced by the date of a later match.
        if (first)
            f.lastPurchaseDate = p.date();
        first = false;
        ++f.purchases;
        f.total += p.totalAmount();
    }
    f.balance = acc::partiesBook().supplierBalance(pid_, sid);
    // A balance of 150 gives owed 150; a balance of -20 gives owed 0 and inOurFavour true. At
    // -0.004 both stay off, so a rounding remainder is not announced as a credit.
    f.owed = f.balance > 0 ? f.balance : 0;
    f.inOurFavour = f.balance < -0.005;
    return f;
}

bool SupplierProfileModel::concerns(const acc::BooksChange &change)
{
    return SupplierBooks::concerns(change);
}

QString SupplierProfileModel::owedText(const Figures &f, bool *green)
{
    // The flag is optional, and it is set before the early return so that a caller's variable is
    // also written for an unknown supplier.
    if (green)
        *green = f.known && f.inOurFavour;
    if (!f.known)
        return {};
    // The sign is turned, since the words after the amount already say whose favour it is: a
    // balance of -20 is shown as 20.
    if (f.inOurFavour)
        return format::money(js::Value(-f.balance)) + u" لصالح الصيدلية"_s;
    return format::money(js::Value(f.owed));
}

QString SupplierProfileModel::owedTileText(const Figures &f)
{
    if (!f.known)
        return u"—"_s;
    if (f.inOurFavour)
        return u"("_s + js::fmt(js::Value(-f.balance)) + u") لصالحنا"_s;
    return js::fmt(js::Value(f.owed));
}

QList<std::pair<QString, QString>> SupplierProfileModel::selectOptions() const
{
    QList<std::pair<QString, QString>> out{{QString(), u"اختر مورّدًا..."_s}};
    for (const js::Value &v : acc::partiesBook().getSuppliers(pid_)) {
        const acc::SupplierView s(v.toMap());
        QString label = s.name();
        const QString phone = s.givenPhone();
        if (!phone.isEmpty())
            label += u" — "_s + phone;
        out.append({s.id(), label});
    }
    return out;
}

QString SupplierProfileModel::longestLabel(const QList<std::pair<QString, QString>> &options)
{
    QString longest;
    // Length is counted in QString units, not in drawn width; an empty list gives an empty text.
    for (const auto &o : options)
        if (o.second.size() > longest.size())
            longest = o.second;
    return longest;
}

ListPage SupplierProfileModel::fetchStatement(const js::Record &params) const
{
    const acc::PartyStatement statement = acc::partiesBook().supplierStatementOf(pid_, js::Value(id_));
    const QString q = js::escStr(params.value(ListPage::kQuery)).toLower();
    js::List kept;
    for (qsizetype i = 0; i < statement.size(); ++i) {
        // With its document's id, as a customer's row has it: a payment's
        // reference that is only its id is shown short (StatementCells).
        js::Record row = statement.at(i);
        row.insert(acc::StatementLineView::kId, statement.idAt(i));
        const acc::StatementLineView r(row);
        // An empty search keeps every line. Otherwise a hit in the type, the note or the reference
        // is enough; dates and amounts are not searched.
        if (q.isEmpty() || r.givenType().toLower().contains(q) || r.givenNote().toLower().contains(q) ||
            r.givenRef().toLower().contains(q))
            kept.append(row);
    }
    // The search is applied before this call, so the page is made from the matching lines only, in
    // the statement's order.
    return ListPage::local(kept, params);
}

SupplierProfileModel::PayCheck SupplierProfileModel::checkPayment() const
{
    PayCheck c;
    // Read as a customer's payment is: no number or an infinite one is
    // refused with the shared message, zero or less with the payment's own.
    const acc::OpResult<double> typed = AmountText::positive(amountText);
    if (!typed) {
        c.refusal = typed.msg();
        return c;
    }
    const double amount = typed.value();
    // Tested after the amount, so when both are wrong the user sees the amount's message first.
    if (!supplier()) {
        c.refusal = u"اختر مورّدًا"_s;
        return c;
    }
    c.amount = amount;
    const double owed = acc::partiesBook().supplierOwedAmount(pid_, js::Value(id_));
    // With 100 owed, 100.004 passes without a question, while 120 asks and names the 20 that will
    // stand as the pharmacy's credit. The amount is already set in the result, as a question is
    // not a refusal.
    if (amount > owed + 0.005)
        c.confirm = u"المبلغ ("_s + format::money(js::Value(amount)) + u") أكبر من المستحق للمورّد ("_s +
                    format::money(js::Value(owed)) + u").\nسيُسجَّل الفرق ("_s +
                    format::money(js::Value(amount - owed)) + u") رصيدًا دائنًا لصالح الصيدلية. متابعة؟"_s;
    return c;
}

QString SupplierProfileModel::paymentMoment(const QString &isoDay)
{
    return js::documentDate(isoDay);
}

QCoro::Task<acc::OpResult<>> SupplierProfileModel::pay(StaffAccessSnapshot access, double typed)
{
    // Access is decided before the first wait and before anything is written. The overpayment
    // question is not asked again in here, so the caller must have dealt with checkPayment()'s
    // confirm.
    if (const std::optional<QString> refused = PurchasingAccess::refusal(access, QString::fromLatin1(kLocation)))
        co_return acc::OpResult<>::refused(*refused);
    // The amount arrives as a bare number, so it goes through AmountText once more and the result,
    // not the argument, is stored.
    const acc::OpResult<double> cents = AmountText::cents(typed);
    if (!cents)
        co_return acc::OpResult<>::refused(cents.msg());
    const double amount = cents.value();
    // Only copies are used after the wait: the page may close meanwhile.
    const js::Value pid = pid_;
    const QString sid = id_;
    const QString method = payMethod;
    const QString noteText = note;
    const QString moment = paymentMoment(payDate);
    const QString who = co_await PurchasingAccess::actorName(pid);
    js::Record payment;
    using acc::SupplierPaymentView;
    payment.insert(SupplierPaymentView::kPharmacyId, pid);
    payment.insert(SupplierPaymentView::kSupplierId, sid);
    payment.insert(SupplierPaymentView::kAmount, acc::jn(amount));
    payment.insert(SupplierPaymentView::kMethod, method);
    payment.insert(SupplierPaymentView::kNote, noteText);
    payment.insert(SupplierPaymentView::kDate, moment);
    co_return acc::refusingOnError([&] {
        // Opened before the payment and closed after the log entry, so both writes fall within one
        // store operation.
        acc::StoreCore::Operation op(acc::storeCore());
        const js::Record stored = acc::partiesBook().addSupplierPayment(payment);
        js::Record details;
        // The id is taken from the record the book returns, as the payment built above carries
        // none.
        details.insert("paymentId"_L1, acc::SupplierPaymentView(stored).idValue());
        details.insert("supplierId"_L1, sid);
        details.insert("amount"_L1, acc::jn(amount));
        acc::adminBook().logActivity(pid, who, u"تسجيل دفعة لمورّد"_s, details);
    });
}

} // namespace vamlor::models
