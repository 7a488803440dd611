#include "models/customers/customer_profile_model.h"

#include "acc/parties_book.h"
#include "acc/views/customer_view.h"
#include "acc/views/sale_view.h"
#include "acc/views/statement_line_view.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/customers/customer_form.h"
#include "models/customers/customer_payment_form.h"
#include "models/kit/given_text.h"

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::CustomerView;

CustomerProfileModel::CustomerProfileModel(js::Value pharmacyId, QString idText)
    : pharmacyId_(std::move(pharmacyId)), idText_(std::move(idText))
{
    reload();
}

void CustomerProfileModel::reload()
{
    customer_.reset();
    debt_ = 0;
    salesCount_ = 0;
    salesTotal_ = 0;
    lastDate_ = js::jsUndefined();
    if (idText_.isEmpty())
        return;
    customer_ = CustomerForm::findCustomer(pharmacyId_, js::Value(idText_));
    if (!customer_)
        return;
    acc::PartiesBook &db = acc::partiesBook();
    const js::Value cid = customerId();
    for (const js::Value &v : db.getCustomerSales(pharmacyId_, cid)) {
        const acc::SaleView s(v.toMap());
        if (salesCount_ == 0)
            lastDate_ = s.date();
        ++salesCount_;
        salesTotal_ += s.totalAmount();
    }
    debt_ = db.customerDebt(pharmacyId_, cid);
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

QString CustomerProfileModel::balanceText() const
{
    return customer_ ? format::money(js::Value(debt_)) : QString();
}

QList<QPair<QString, QString>> CustomerProfileModel::selectOptions() const
{
    QList<QPair<QString, QString>> out{{QString(), u"اختر عميلاً..."_s}};
    for (const js::Value &v : acc::partiesBook().getCustomers(pharmacyId_)) {
        const CustomerView c(v.toMap());
        QString label = c.name();
        const QString phone = c.givenPhone();
        if (!phone.isEmpty())
            label += u" — "_s + phone;
        out.append({c.id(), label});
    }
    return out;
}

QString CustomerProfileModel::selectedValue() const
{
    for (const auto &option : selectOptions())
        if (!option.first.isEmpty() && option.first == idText_)
            return idText_;
    return {};
}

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
    const js::List rows = acc::partiesBook().customerStatement(pharmacyId_, customerId());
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

bool CustomerProfileModel::hasDetails(const js::Record &row)
{
    const QString kind = acc::StatementLineView(row).kind();
    return kind == u"sale" || kind == u"salesReturn" || kind == u"customerPayment";
}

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
