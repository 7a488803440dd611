/*
 * Holds a receipt form and a payment form, turns either into a voucher record for the journal
 * book, and lists, searches and deletes saved vouchers. The `receipt` flag picks the form, the
 * party kind (customers or suppliers), the accounts and the book calls. save() checks the form
 * with build(), waits for a number reservation, then builds again and posts. Balances in the party
 * options come from figures shared with other pages, and partiesChanged tells listeners when to
 * read those options again.
 */
#include "models/journal/vouchers_model.h"

#include "acc/acc_notifiers.h"
#include "acc/admin_book.h"
#include "acc/books_change.h"
#include "acc/collection_keys.h"
#include "acc/journal_book.h"
#include "acc/parties_book.h"
#include "acc/store_core.h"
#include "acc/store_values.h"
#include "acc/views/customer_view.h"
#include "acc/views/supplier_view.h"
#include "acc/views/voucher_view.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/js/number_text.h"
#include "core/js/record_numbers.h"
#include "models/customers/customer_figures.h"
#include "models/journal/plain_day.h"
#include "models/kit/number_reader.h"
#include "models/suppliers/supplier_figures.h"

#include <QPointer>
#include <QTimer>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::VoucherView;

namespace {

// The two accounts that call for a party. accounts() offers them and needsParty() compares against
// them, so both must use the same code.
const QString kCustomersAccount = u"1020"_s;
const QString kSuppliersAccount = u"2010"_s;

QString counterKind(bool receipt)
{
    return receipt ? u"receiptvoucher"_s : u"paymentvoucher"_s;
}

// The party of the pharmacy with this id (compared as text), if any.
std::optional<js::Record> partyOf(bool receipt, const js::Value &pid, const QString &id)
{
    // An empty id means no party is picked; without this check it could match a record whose own
    // id reads as empty.
    if (id.isEmpty())
        return std::nullopt;
    const acc::PartiesBook &db = acc::partiesBook();
    for (const js::Value &v : receipt ? db.getCustomers(pid) : db.getSuppliers(pid)) {
        const js::Record r = v.toMap();
        if ((receipt ? acc::CustomerView(r).id() : acc::SupplierView(r).id()) == id)
            return r;
    }
    return std::nullopt;
}

QString partyName(bool receipt, const js::Record &party)
{
    return receipt ? acc::CustomerView(party).name() : acc::SupplierView(party).name();
}

// The figures the customers' pages keep of the pharmacy's customers: read at
// once on small books; on larger ones none until they are read, away from
// the interface (CustomerFigures::figuresRead).
std::shared_ptr<const CustomerBooks> customerFigures(const js::Value &pid)
{
    CustomerFigures &figures = CustomerFigures::instance();
    // keptBooks() may give null, which callers must handle; partyOptions() shows "…" in place of
    // the balance until the figures arrive.
    return CustomerBooks::quickToRead(acc::partiesBook()) ? figures.books(pid) : figures.keptBooks(pid);
}

// The same of its suppliers (SupplierFigures::changed).
std::shared_ptr<const SupplierBooks> supplierFigures(const js::Value &pid)
{
    SupplierFigures &figures = SupplierFigures::instance();
    return SupplierBooks::quickToRead(acc::storeCore()) ? figures.books(pid) : figures.keptBooks(pid);
}

} // namespace

VouchersModel::VouchersModel(js::Value pharmacyId, Reserve reserve, QObject *parent)
    : QObject(parent), pharmacyId_(std::move(pharmacyId)), reserve_(std::move(reserve))
{
    // A caller may pass its own way of reserving numbers; without one the admin book does it.
    if (!reserve_)
        reserve_ = [](js::Value pid, QString kind) { return acc::adminBook().reserveNumber(pid, kind); };
    const QString today = js::dateISO();
    receipt_.date = today;
    payment_.date = today;
    // Neither default account needs a party, so a fresh form can be saved once an amount is typed.
    receipt_.account = u"4030"_s;
    payment_.account = u"5050"_s;
    connect(&CustomerFigures::instance(), &CustomerFigures::figuresRead, this,
            [this] { emit partiesChanged(true); });
    connect(&SupplierFigures::instance(), &SupplierFigures::changed, this,
            [this] { emit partiesChanged(false); });
    // Told once the kept figures have followed the change (they follow the
    // same notice): the balances are read from them.
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this,
            [this](const acc::BooksChange &change) {
                // The zero timer runs after the current notice has reached its other listeners.
                // Having `this` as its context drops the call if the model is destroyed first.
                // Both kinds are announced because the change is not sorted by party kind here.
                if (concerns(change))
                    QTimer::singleShot(0, this, [this] {
                        emit partiesChanged(true);
                        emit partiesChanged(false);
                    });
            });
}

QList<QPair<QString, QString>> VouchersModel::accounts(bool receipt)
{
    if (receipt)
        return {{kCustomersAccount, u"تحصيل من عميل (ذمم عملاء)"_s},
                {u"4030"_s, u"إيراد آخر / متفرقات"_s},
                {u"3010"_s, u"إيداع رأس مال من المالك"_s}};
    return {{kSuppliersAccount, u"سداد لمورّد (ذمم موردين)"_s},
            {u"5050"_s, u"مصروف آخر / متفرقات"_s},
            {u"3010"_s, u"سحب شخصي للمالك"_s}};
}

QList<QPair<QString, QString>> VouchersModel::currencies()
{
    return {{u"SYP"_s, u"ليرة سورية (ل.س)"_s}, {u"USD"_s, u"دولار أمريكي ($)"_s}};
}

QStringList VouchersModel::methods()
{
    return {u"نقدي"_s, u"تحويل بنكي"_s, u"شيك"_s};
}

bool VouchersModel::needsParty(bool receipt) const
{
    // A receipt needs a customer only on the customers' account, a payment a supplier only on the
    // suppliers' account; on other accounts the party name is free text.
    return form(receipt).account == (receipt ? kCustomersAccount : kSuppliersAccount);
}

QList<QPair<QString, QString>> VouchersModel::partyOptions(bool receipt) const
{
    const acc::PartiesBook &db = acc::partiesBook();
    // The first option is the prompt, with an empty id. Leaving it picked makes build() refuse the
    // form when the account needs a party.
    QList<QPair<QString, QString>> out{{QString(), receipt ? u"اختر العميل..."_s : u"اختر المورّد..."_s}};
    const QString symbol = format::currentCurrencySymbol();
    const QString separator = receipt ? u" — الدين: "_s : u" — المستحق: "_s;
    // Every party's balance from the figures the customers' and suppliers'
    // pages keep (read once, then followed change by change): reading each
    // party's account here took a quarter of a second on a year of books.
    if (receipt) {
        const std::shared_ptr<const CustomerBooks> figures = customerFigures(pharmacyId_);
        for (const js::Value &v : db.getCustomers(pharmacyId_)) {
            const js::Record r = v.toMap();
            // The figures are null while larger books are still being read. The options are listed
            // at once all the same, and figuresRead later leads to partiesChanged(true), when the
            // balances can be filled in.
            const QString debt = figures ? js::toFixed(2, figures->rowOf(r).debt) + u' ' + symbol : u"…"_s;
            out.append({js::jsStr(acc::CustomerView(r).idValue()), partyName(true, r) + separator + debt});
        }
        return out;
    }
    const std::shared_ptr<const SupplierBooks> figures = supplierFigures(pharmacyId_);
    for (const js::Value &v : db.getSuppliers(pharmacyId_)) {
        const js::Record r = v.toMap();
        const js::Value id = acc::SupplierView(r).idValue();
        const QString owed = figures ? js::toFixed(2, figures->of(id).owed) + u' ' + symbol : u"…"_s;
        out.append({js::jsStr(id), partyName(false, r) + separator + owed});
    }
    return out;
}

void VouchersModel::pickParty(bool receipt, const QString &id)
{
    VoucherForm &f = form(receipt);
    (receipt ? f.customerId : f.supplierId) = id;
    // When no party has this id, as with the prompt's empty one, the name already in the form
    // stays as it is.
    if (const std::optional<js::Record> party = partyOf(receipt, pharmacyId_, id))
        f.partyName = partyName(receipt, *party);
}

QString VouchersModel::preview(bool receipt) const
{
    const VoucherForm &f = form(receipt);
    const double rate = acc::adminBook().getCurrentRate(pharmacyId_);
    double amount = js::parseFloatJs(js::Value(f.amount));
    // Text that is no number previews as 0, so the line doesn't show NaN while the user is typing.
    if (std::isnan(amount))
        amount = 0;
    if (f.currency == u"USD") {
        // Written as a negated comparison so that a NaN rate is caught along with zero and
        // negative ones.
        if (!(rate > 0))
            return u"أدخل سعر الصرف أولاً من الإعدادات"_s;
        return u"≈ "_s + js::toFixed(2, acc::AdminBook::toSYP(js::Value(amount), js::Value(rate))) + u' ' +
               format::currentCurrencySymbol() + u" (بسعر "_s + js::toFixed(2, rate) + u')';
    }
    // For an amount in pounds the dollar value is only a hint, so without a rate the preview is
    // left empty instead of asking for one.
    if (rate > 0)
        return u"≈ $"_s + js::toFixed(2, acc::AdminBook::toUSD(js::Value(amount), js::Value(rate)));
    return QString();
}

// Changes neither the form nor the books, so save() can call it twice. The amount is checked
// before the party, and the first failure gives the message.
acc::OpResult<js::Record> VouchersModel::build(bool receipt) const
{
    using Result = acc::OpResult<js::Record>;
    const VoucherForm &f = form(receipt);
    const double rate = acc::adminBook().getCurrentRate(pharmacyId_);
    // Read as the number the text begins with; "1e999" and the like are no
    // amount the books can take and are refused like 0.
    std::optional<double> amount = NumberReader::leading(f.amount, 0);
    // Converted before rounding and checking, so the limits apply to the amount in pounds that
    // will be stored, not to the dollars typed.
    if (amount && f.currency == u"USD")
        amount = acc::AdminBook::toSYP(js::Value(*amount), js::Value(rate));
    // In cents, as the books keep it: 0.004 (or a dollar amount worth less
    // than half a cent) is no voucher.
    if (amount)
        amount = js::roundMoney(*amount);
    if (!amount || !NumberReader::isStorable(*amount) || !(*amount > 0))
        return Result::refused(badAmountMessage());
    std::optional<js::Record> party;
    if (needsParty(receipt)) {
        // Looked up in the books again rather than taken from the form, so a party deleted since
        // it was picked is refused.
        party = partyOf(receipt, pharmacyId_, receipt ? f.customerId : f.supplierId);
        if (!party)
            return Result::refused(receipt ? u"اختر العميل الذي يُحصَّل منه المبلغ"_s
                                           : u"اختر المورّد الذي تُسدَّد له الدفعة"_s);
    }
    js::Record v;
    v.insert(VoucherView::kPharmacyId, pharmacyId_);
    v.insert(VoucherView::kDate, PlainDay::stored(f.date));
    v.insert(VoucherView::kAmountSYP, js::jn(*amount));
    // The rate goes into every voucher, whichever currency was typed. The currency itself is not
    // recorded: the amount is in pounds by now.
    v.insert(VoucherView::kExchangeRate, js::jn(rate));
    v.insert(VoucherView::kAccount, f.account);
    // An id left in the form from an earlier choice of account is not written when the present
    // account needs no party.
    if (party) {
        // The id is copied from the party's record, not from the form's text, so it keeps the type
        // it has there.
        const js::Value id = receipt ? acc::CustomerView(*party).idValue() : acc::SupplierView(*party).idValue();
        v.insert(receipt ? VoucherView::kCustomerId : VoucherView::kSupplierId, id);
    }
    // The record's own name wins over the form's, which may have been edited or may date from
    // before a renaming.
    v.insert(VoucherView::kPartyName, party ? partyName(receipt, *party) : f.partyName.trimmed());
    v.insert(VoucherView::kMethod, f.method);
    v.insert(VoucherView::kNote, f.note.trimmed());
    return Result::ok(v);
}

void VouchersModel::setSaving(bool receipt, bool on)
{
    bool &flag = receipt ? savingReceipt_ : savingPayment_;
    // Listeners hear only of real changes, not of a repeated value.
    if (flag == on)
        return;
    flag = on;
    emit savingChanged(receipt);
}

QCoro::Task<acc::OpResult<js::Record>> VouchersModel::save(bool receipt)
{
    using Result = acc::OpResult<js::Record>;
    // Stops a second press while the first save still waits for its number, which would post the
    // voucher twice. The message is empty because there is nothing to tell the user.
    if (saving(receipt))
        co_return Result::refused(QString());
    // A form that can't be saved is refused before any number is asked for.
    if (const Result checked = build(receipt); !checked)
        co_return checked;
    // The page may be closed during the wait below. The pointer must be tested after the wait and
    // before any member is touched.
    const QPointer<VouchersModel> self(this);
    setSaving(receipt, true);
    QCoro::Task<std::optional<qint64>> reservation = reserve_(pharmacyId_, counterKind(receipt));
    // The reservation's result is not looked at: an empty one doesn't stop the save.
    co_await reservation;
    if (!self)
        co_return Result::refused(QString());
    // Read again: the parties or the rate may have changed meanwhile.
    const Result built = build(receipt);
    Result added = built;
    if (built) {
        added = acc::refusingOnError([&] {
            return receipt ? acc::journalBook().addReceiptVoucher(built.value())
                           : acc::journalBook().addPaymentVoucher(built.value());
        });
    }
    if (added) {
        // Cleared only once the books took the voucher; after a refusal the entries stay for
        // correction. Date, account, currency and method are left for the next voucher. The amount
        // goes back to 0.00, which build() refuses, so pressing save again doesn't repeat the
        // voucher.
        VoucherForm &f = form(receipt);
        f.amount = u"0.00"_s;
        f.partyName.clear();
        f.note.clear();
        f.supplierId.clear();
        f.customerId.clear();
    }
    // Reached after a refusal as well as a success, so the form can be used again.
    setSaving(receipt, false);
    co_return added;
}

ListPage VouchersModel::load(bool receipt, const js::Record &params) const
{
    const acc::JournalBook &db = acc::journalBook();
    const QString date = QString(VoucherView::kDate);
    // Sorted before the search and the paging, so the matches keep their newest-first order and
    // page numbers refer to the sorted list.
    const js::List sorted =
        acc::sorted(receipt ? db.getReceiptVouchers(pharmacyId_) : db.getPaymentVouchers(pharmacyId_),
                    [&date](const js::Value &a, const js::Value &b) { return acc::compareDateDesc(a, b, date); });
    const QString q = js::escStr(params.value(ListPage::kQuery)).trimmed().toLower();
    if (q.isEmpty())
        return ListPage::local(sorted, params);
    js::List kept;
    for (const js::Value &v : sorted) {
        const VoucherView w(v.toMap());
        // The query was trimmed and lowercased above, so each field is lowercased to match without
        // regard to case. A hit anywhere inside the number, party name or note is enough.
        if (w.givenVoucherNo().toLower().contains(q) || w.givenPartyName().toLower().contains(q) ||
            w.givenNote().toLower().contains(q))
            kept.append(v);
    }
    return ListPage::local(kept, params);
}

QStringList VouchersModel::cells(const js::Value &voucher)
{
    const VoucherView v(voucher.toMap());
    // Only the party name and the note get the dash, as both may be left blank in the form.
    auto dash = [](const QString &t) { return t.isEmpty() ? u"—"_s : t; };
    return {v.voucherNo(), PlainDay::shown(v.date()), dash(v.givenPartyName()), dash(v.givenNote()),
            format::money(js::Value(v.amountSYP()))};
}

js::Value VouchersModel::idOf(const js::Value &voucher)
{
    return VoucherView(voucher.toMap()).idValue();
}

acc::OpResult<> VouchersModel::remove(bool receipt, const js::Value &id) const
{
    // The flag alone picks the delete called, so it must match the list the id came from.
    return acc::refusingOnError([&] {
        if (receipt)
            acc::journalBook().deleteReceiptVoucher(id);
        else
            acc::journalBook().deletePaymentVoucher(id);
    });
}

bool VouchersModel::concerns(const acc::BooksChange &change)
{
    using acc::CollectionKeys;
    // One match is enough. Customers are named here besides what their figures follow, since the
    // options also show names and ids.
    return change.touches(CollectionKeys::kReceiptVouchers()) ||
           change.touches(CollectionKeys::kPaymentVouchers()) ||
           change.touches(CollectionKeys::kCustomers()) || CustomerBooks::concerns(change) ||
           SupplierBooks::concerns(change);
}

QString VouchersModel::savedMessage(bool receipt)
{
    return receipt ? u"تم حفظ سند القبض"_s : u"تم حفظ سند الصرف"_s;
}

QString VouchersModel::confirmDeleteText(bool receipt)
{
    return receipt ? u"حذف سند القبض؟"_s : u"حذف سند الصرف؟"_s;
}

QString VouchersModel::deletedMessage()
{
    return u"تم الحذف"_s;
}

QString VouchersModel::emptyText(bool receipt)
{
    return receipt ? u"لا توجد سندات قبض بعد"_s : u"لا توجد سندات صرف بعد"_s;
}

QString VouchersModel::badAmountMessage()
{
    return acc::JournalBook::amountMessage();
}

} // namespace vamlor::models
