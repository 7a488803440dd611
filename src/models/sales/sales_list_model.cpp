#include "models/sales/sales_list_model.h"

#include "acc/sales_book.h"
#include "acc/views/sale_view.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/sales/sale_docs.h"
#include "models/sales/sales_access.h"

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace vamlor::models {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, qint64 m, qint64 d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The instant of a record's date as jsTime reads it. The books write their
// dates as UTC texts "yyyy-MM-ddTHH:mm:ss.sssZ"; those are read here
// directly (a list of 100,000 sales is filtered at every keystroke), every
// other form and every field out of its range by jsTime.
double instantOf(const js::Value &date)
{
    if (date.isString()) {
        const QString text = date.toString();
        if (text.size() == 24 && text.at(4) == u'-' && text.at(7) == u'-' && text.at(10) == u'T' &&
            text.at(13) == u':' && text.at(16) == u':' && text.at(19) == u'.' && text.at(23) == u'Z') {
            auto digits = [&text](int at, int n) -> int {
                int v = 0;
                for (int i = at; i < at + n; ++i) {
                    const char16_t c = text.at(i).unicode();
                    if (c < u'0' || c > u'9')
                        return -1;
                    v = v * 10 + (c - u'0');
                }
                return v;
            };
            const int y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2), h = digits(11, 2),
                      mi = digits(14, 2), sec = digits(17, 2), ms = digits(20, 3);
            static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
            if (y >= 0 && mo >= 1 && mo <= 12 && d >= 1 && d <= (mo == 2 && !leap ? 28 : kDays[mo - 1]) &&
                h >= 0 && h < 24 && mi >= 0 && mi < 60 && sec >= 0 && sec < 60 && ms >= 0)
                return double(daysFromCivil(y, mo, d) * 86400000 + qint64(h) * 3600000 + qint64(mi) * 60000 +
                              qint64(sec) * 1000 + ms);
        }
    }
    return js::jsTime(date);
}

} // namespace

SalesListModel::SalesListModel(js::Value pharmacyId)
    : pid_(std::move(pharmacyId)), from_(js::dateISO()), to_(js::dateISO()), method_(allMethods())
{
}

QStringList SalesListModel::methodOptions()
{
    return {allMethods(), SaleDocs::cash(), SaleDocs::card(), SaleDocs::credit()};
}

void SalesListModel::showAll()
{
    from_.clear();
    to_.clear();
    method_ = allMethods();
}

namespace {

// The list's search text among the loader params.
QString searchOf(const js::Record &params)
{
    const js::Value q = params.value(ListPage::kQuery);
    return q.isString() ? q.toString() : QString();
}

} // namespace

namespace {

// The pharmacy's sales a filter shows, in stored order. The filter sees the
// fields it reads, taken off each sale's stored bytes (a year of sales is
// filtered at every keystroke); a sale is decoded whole only for a row shown.
struct ShownSales
{
    acc::StoreCore::FieldsSnapshot rows;
    std::vector<qsizetype> places;

    js::Value at(qint64 n) const { return js::Value(rows.recordAt(places[size_t(n)])); }
};

const QList<QLatin1StringView> &filteredFields()
{
    static const QList<QLatin1StringView> fields{acc::SaleView::kPharmacyId, acc::SaleView::kInvoiceNo,
                                                 acc::SaleView::kCustomerName, acc::SaleView::kDate,
                                                 acc::SaleView::kPaymentMethod};
    return fields;
}

ShownSales shownSales(acc::StoreCore::FieldsSnapshot rows, const js::Value &pid,
                      const std::function<bool(const js::Record &)> &shows)
{
    const QList<QLatin1StringView> &fields = filteredFields();
    ShownSales out{std::move(rows), {}};
    for (qsizetype i = 0; i < out.rows.size(); ++i) {
        const QList<js::Value> values = out.rows.fieldsAt(i);
        if (values.at(0) != pid)
            continue;
        js::Record read;
        for (qsizetype k = 1; k < fields.size(); ++k)
            if (!values.at(k).isUndefined())
                read.insert(fields.at(k), values.at(k));
        if (shows(read))
            out.places.push_back(i);
    }
    return out;
}

} // namespace

class SalesListModel::Filter
{
public:
    Filter(const SalesListModel &m, const QString &search)
        : q_(search.toLower()),
          // The local days' bounds, once: a bound that is no plain date is none.
          start_(m.from_.isEmpty() ? std::nullopt : js::localDayStartMs(m.from_)),
          end_(m.to_.isEmpty() ? std::nullopt : js::localNextDayStartMs(m.to_)),
          method_(!m.method_.isEmpty() && m.method_ != allMethods() ? m.method_ : QString())
    {
    }

    bool shows(const js::Record &sale) const
    {
        const acc::SaleView view(sale);
        if (!q_.isEmpty() && !view.invoiceNo().toLower().contains(q_) && !view.customerName().toLower().contains(q_))
            return false;
        if (start_ || end_) {
            // A date that does not read stays under every range.
            const double t = instantOf(view.date());
            if (!std::isnan(t) && ((start_ && t < double(*start_)) || (end_ && t >= double(*end_))))
                return false;
        }
        return method_.isEmpty() || SaleDocs::methodOf(sale) == method_;
    }

    // The sales the filter may show: with a day bound, those of the days
    // the range touches (and the undated ones, which every range shows),
    // through the lookup by day; else, or while that lookup cannot be
    // used, every sale. Each read by the fields the filter reads.
    acc::StoreCore::FieldsSnapshot candidates() const
    {
        const acc::SalesBook &book = acc::salesBook();
        if (start_ || end_) {
            const double inf = std::numeric_limits<double>::infinity();
            if (auto around = book.salesFieldsAroundDays(start_ ? double(*start_) : -inf,
                                                         end_ ? double(*end_ - 1) : inf, filteredFields()))
                return std::move(*around);
        }
        return book.accFieldsSnapshot(acc::CollectionKeys::kSales(), filteredFields());
    }

    ShownSales shown(const js::Value &pid) const
    {
        return shownSales(candidates(), pid, [this](const js::Record &sale) { return shows(sale); });
    }

private:
    QString q_;
    std::optional<qint64> start_;
    std::optional<qint64> end_;
    QString method_;
};

js::List SalesListModel::filtered(const QString &search) const
{
    const ShownSales shown = Filter(*this, search).shown(pid_);
    js::List out;
    for (qsizetype n = 0; n < qsizetype(shown.places.size()); ++n)
        out.append(shown.at(n));
    return out;
}

ListBooksRows SalesListModel::booksRows() const
{
    ListBooksRows rows;
    rows.rowsKey = acc::CollectionKeys::kSales();
    rows.idOf = [](const js::Value &item) { return acc::SaleView(item.toMap()).id(); };
    rows.itemOf = [this](const js::Value &shown, const js::Record &params) -> std::optional<js::Value> {
        const std::optional<js::Record> sale =
            acc::storeCore().findById(acc::CollectionKeys::kSales(), acc::SaleView(shown.toMap()).idValue());
        if (!sale || !Filter(*this, searchOf(params)).shows(*sale))
            return std::nullopt;
        return js::Value(*sale);
    };
    return rows;
}

ListPage SalesListModel::fetchPage(const js::Record &params) const
{
    const ShownSales shown = Filter(*this, searchOf(params)).shown(pid_);
    return ListPage::local(qint64(shown.places.size()), [&shown](qint64 n) { return shown.at(n); }, params);
}

bool SalesListModel::dayLookupWouldWait()
{
    return acc::LookupWarmup::wouldWait(acc::salesBook(), acc::SalesBook::dayLookups());
}

QCoro::Task<> SalesListModel::dayLookupReady()
{
    return acc::LookupWarmup::warm(acc::salesBook(), acc::SalesBook::dayLookups());
}

QStringList SalesListModel::columnLabels()
{
    return {u"رقم"_s,        u"التاريخ والوقت"_s, u"المستخدم"_s, u"العميل"_s, u"طريقة الدفع"_s, u"الأصناف"_s,
            u"نسبة الخصم"_s, u"الإجمالي"_s,       u"المدفوع"_s,  u"الحالة"_s, u"إجراءات"_s};
}

SalesListModel::Row SalesListModel::rowOf(const js::Record &sale)
{
    const acc::SaleView view(sale);
    Row row;
    row.number = u"#"_s + view.shownNumber();
    row.date = js::shortDate(view.date());
    row.time = js::shortTime(view.date());
    row.user = js::orDash(js::Value(view.userName()));
    row.customer = js::orDash(js::Value(view.customerName()));
    row.method = SaleDocs::methodOf(sale);
    row.items = QString::number(view.items().size());
    row.discount = js::toFixed(1, SaleDocs::saleDiscountPct(sale)) + u'%';
    row.total = format::money(js::Value(view.totalAmount()));
    row.paid = format::money(js::Value(view.paidAmount()));
    row.paidInFull = SaleDocs::isPaid(sale);
    row.badge = row.paidInFull ? u"مدفوعة"_s : u"آجلة"_s;
    return row;
}

QCoro::Task<acc::OpResult<>> SalesListModel::deleteSale(js::Value saleId) const
{
    if (!co_await SalesAccess::mayEditDelete(pid_))
        co_return acc::OpResult<>::refused(SalesAccess::deniedMessage());
    acc::OpResult<> result = acc::refusingOnError([&] { return acc::salesBook().deleteSale(saleId); });
    if (!result && result.msg().isEmpty())
        co_return acc::OpResult<>::refused(u"تعذّر حذف الفاتورة"_s);
    co_return result;
}

} // namespace vamlor::models
