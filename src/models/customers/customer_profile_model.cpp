/*
 * Reads one customer's account out of the books and holds the result for a page to show: card,
 * debt, sales figures and statement. A reading is made at once by reload, or by readAway on a copy
 * of the books, whose result the caller hands to keep. keep replaces the shown figures together,
 * and the card values, tiles and statement are drawn from what it stored. A reading from readAway
 * also goes into one slot shared by all models, from which keepLastReading can fill a new model
 * while the books stand unchanged.
 */
#include "models/customers/customer_profile_model.h"

#include "acc/books_copy.h"
#include "acc/customer_account.h"
#include "acc/parties_book.h"
#include "acc/store_core.h"
#include "acc/views/customer_view.h"
#include "acc/views/sale_view.h"
#include "acc/views/statement_line_view.h"
#include "core/async/off_thread.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/customers/customer_form.h"
#include "models/customers/customer_options.h"
#include "models/customers/customer_rows.h"
#include "models/customers/customer_payment_form.h"
#include "models/kit/given_text.h"

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::CustomerView;

namespace {

// The pharmacy and id text are the key under which the reading may be shown again. There is one
// slot, so a reading for another customer replaces this one.
struct LastReading
{
    js::Value pharmacyId;
    QString idText;
    CustomerProfileModel::Reading reading;
};

// Interface thread only.
std::optional<LastReading> &lastReading()
{
    // A function static outlives the models, which is what lets a page opened again find the
    // reading. No lock guards it, hence the rule on the thread.
    static std::optional<LastReading> last;
    return last;
}

} // namespace

CustomerProfileModel::CustomerProfileModel(js::Value pharmacyId, QString idText, bool readNow)
    : pharmacyId_(std::move(pharmacyId)), idText_(std::move(idText))
{
    lastDate_ = js::jsUndefined();
    if (readNow)
        reload();
}

// An empty id text and an id that no customer carries both give a blank reading: no customer, zero
// figures and an undefined last date. The tiles turn that into dashes.
CustomerProfileModel::Reading CustomerProfileModel::read(const acc::PartiesBook &db, const js::Value &pharmacyId,
                                                         const QString &idText)
{
    Reading r;
    r.lastDate = js::jsUndefined();
    if (idText.isEmpty())
        return r;
    r.customer = CustomerForm::findCustomer(db, pharmacyId, js::Value(idText));
    if (!r.customer)
        return r;
    // From here on the stored id is used rather than the route's text.
    const js::Value cid = CustomerView(*r.customer).idValue();
    // One walk of his documents gives the figures and the statement: a
    // year's sales of a regular are thousands, read off their stored bytes.
    acc::CustomerAccount account = acc::CustomerAccount::read(db, pharmacyId, cid);
    for (const js::Value &v : std::as_const(account.sales)) {
        const acc::SaleView s(v.toMap());
        // The sales are taken to come most recently recorded first, so the first one met gives the
        // last visit. Another order would show a wrong date without any error.
        if (r.salesCount == 0)
            r.lastDate = s.date();
        ++r.salesCount;
        r.salesTotal += s.totalAmount();
    }
    r.statement = std::move(account.statement);
    // The debt is the statement's last balance when above 0.
    const double balance =
        r.statement.isEmpty() ? 0 : acc::StatementLineView(r.statement.at(r.statement.size() - 1)).balance();
    // A customer in credit owes nothing: a last balance of -500 gives a debt of 0, one of 1200
    // gives 1200.
    r.debt = balance > 0 ? balance : 0;
    return r;
}

// The parameters are taken by value because the coroutine is suspended while the pool works, and
// references to the caller's values could be gone by then.
QCoro::Task<CustomerProfileModel::Reading> CustomerProfileModel::readAway(js::Value pharmacyId, QString idText)
{
    // The guard and the generation are noted before the copy is taken and before the wait. Noted
    // after it, a write committed meanwhile would count as seen, and keepLastReading would show an
    // outdated reading as current.
    const QPointer<QObject> books = acc::storeCore().lifeGuard();
    const quint64 generation = acc::storeCore().booksGeneration();
    auto copy = std::make_shared<acc::BooksCopy>(acc::BooksCopy::take());
    // The copy is let go on the thread pool, as the figures' is.
    QFuture<Reading> reading = async::offThread([copy = std::move(copy), pharmacyId, idText]() mutable {
        Reading r = read(acc::partiesOf(copy->open()), pharmacyId, idText);
        copy.reset();
        return r;
    });
    Reading got = co_await reading;
    // read leaves these two unset, so a reading that carries a books guard is known to come from
    // here. keep relies on that to decide what goes into the shared slot.
    got.books = books;
    got.generation = generation;
    co_return got;
}

bool CustomerProfileModel::quickToRead()
{
    return CustomerBooks::quickToRead(acc::partiesBook());
}

void CustomerProfileModel::reload()
{
    keep(read(acc::partiesBook(), pharmacyId_, idText_));
}

// The reading must belong to this model's pharmacy and id text, since it is stored under them
// without a check. It is taken by value, which also matters to keepLastReading: that passes the
// slot's own reading, and the slot is written again here.
void CustomerProfileModel::keep(Reading reading)
{
    // This copy has to be made before the moves below empty the customer and the statement.
    if (reading.books)
        lastReading() = LastReading{pharmacyId_, idText_, reading};
    customer_ = std::move(reading.customer);
    debt_ = reading.debt;
    salesCount_ = reading.salesCount;
    salesTotal_ = reading.salesTotal;
    lastDate_ = reading.lastDate;
    statement_ = std::move(reading.statement);
    // The records were made from the statement just replaced; kept on, a search would go through
    // the old rows.
    records_.reset();
    read_ = true;
}

// The slot serves only when the same store is still alive, its generation is unchanged, and
// pharmacy and id text both match. A reading taken at generation 7 is refused once the books stand
// at 8. On false the model is left as it was, and the caller has to read.
bool CustomerProfileModel::keepLastReading()
{
    const std::optional<LastReading> &last = lastReading();
    const acc::StoreCore &books = acc::storeCore();
    if (!last || !last->reading.books || last->reading.books != books.lifeGuard() ||
        last->reading.generation != books.booksGeneration() ||
        last->pharmacyId != pharmacyId_ || last->idText != idText_)
        return false;
    keep(last->reading);
    return true;
}

js::Value CustomerProfileModel::customerId() const
{
    return customer_ ? CustomerView(*customer_).idValue() : js::jsUndefined();
}

QString CustomerProfileModel::name() const { return customer_ ? CustomerView(*customer_).name() : QString(); }
QString CustomerProfileModel::phone() const { return customer_ ? CustomerView(*customer_).phone() : QString(); }
QString CustomerProfileModel::email() const { return customer_ ? CustomerView(*customer_).email() : QString(); }
QString CustomerProfileModel::address() const { return customer_ ? CustomerView(*customer_).address() : QString(); }

QString CustomerProfileModel::registeredOn() const
{
    if (!customer_)
        return {};
    const CustomerView c(*customer_);
    return c.hasCreatedAt() ? js::shortDate(c.createdAt()) : u"—"_s;
}

// A customer without debt gets the money text of 0; the empty text is kept for having no customer.
QString CustomerProfileModel::balanceText() const
{
    return customer_ ? format::money(js::Value(debt_)) : QString();
}

QList<QPair<QString, QString>> CustomerProfileModel::selectOptions() const
{
    return CustomerOptions::instance().of(pharmacyId_)->options;
}

QString CustomerProfileModel::longestOption() const
{
    return CustomerOptions::instance().of(pharmacyId_)->longestLabel;
}

// An id text that no option carries gives the empty value, which is the one of the prompt option,
// so the selection does not point at a missing entry.
QString CustomerProfileModel::selectedValue() const
{
    if (idText_.isEmpty())
        return {};
    return CustomerOptions::instance().of(pharmacyId_)->placeOf.contains(idText_) ? idText_ : QString();
}

// Without a customer every tile shows a dash. With one who has no sales, the count and sums show
// zeros and only the last visit keeps the dash. Three sales of 1000 in total give an average of
// 333.33; the test on the count avoids dividing by zero.
QList<StatTile> CustomerProfileModel::tiles() const
{
    const QString dash = u"—"_s;
    const bool c = hasCustomer();
    return {
        {0xFF1E88E5, u"🧾"_s, u"فواتير"_s, c ? QString::number(salesCount_) : dash},
        {0xFF43A047, u"💰"_s, u"إجمالي المشتريات (ل.س)"_s, c ? js::toFixed(2, salesTotal_) : dash},
        {0xFFFF9800, u"📅"_s, u"متوسط الفاتورة (ل.س)"_s,
         c ? js::toFixed(2, salesCount_ > 0 ? salesTotal_ / salesCount_ : 0) : dash},
        {0xFF90A4AE, u"⏱"_s, u"آخر زيارة"_s, c && salesCount_ > 0 ? js::shortDate(lastDate_) : dash},
    };
}

js::List CustomerProfileModel::statement(const QString &query) const
{
    if (!customer_)
        return {};
    // The first call makes the records of the whole statement, and later searches reuse them. The
    // cache is mutable so that this const method can fill it.
    if (!records_)
        records_ = statement_.records();
    const js::List &rows = *records_;
    const QString q = query.toLower();
    if (q.isEmpty())
        return rows;
    js::List out;
    for (const js::Value &v : rows) {
        const acc::StatementLineView r(v.toMap());
        if (r.givenType().toLower().contains(q) || r.givenNote().toLower().contains(q)
            || r.givenRef().toLower().contains(q))
            out.append(v);
    }
    return out;
}

ListPage CustomerProfileModel::statementPage(const js::Record &params) const
{
    // The typed text; none when the parameters carry no text.
    const QString query = params.value(ListPage::kQuery).toString();
    // A search has to look at every row, so it goes through the full records. Without a query the
    // rows are made one by one from their index, which spares a long statement that work.
    if (!customer_ || !query.isEmpty())
        return ListPage::local(statement(query), params);
    return ListPage::local(statement_.size(), [this](qint64 i) { return js::Value(statement_.at(i)); }, params);
}

bool CustomerProfileModel::hasDetails(const js::Record &row)
{
    const QString kind = acc::StatementLineView(row).kind();
    return kind == u"sale" || kind == u"salesReturn" || kind == u"customerPayment";
}

// None means that there was no customer to pay for, while a payment that was tried gives an
// OpResult. This method does not touch debt_ or statement_; they follow at the next reload or
// keep.
std::optional<acc::OpResult<js::Record>> CustomerProfileModel::pay(const QString &amountText, const QString &method,
                                                                   const QString &note, const QString &day)
{
    if (!customer_)
        return std::nullopt;
    return CustomerPaymentForm::pay(pharmacyId_, customerId(), amountText, method, note, day);
}

QString CustomerProfileModel::emptyStatementText()
{
    return u"اختر عميلاً من القائمة أعلاه لعرض ملفه"_s;
}

} // namespace vamlor::models
