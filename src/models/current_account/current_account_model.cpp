/*
 * Loads ledger pages from the cloud and turns them into tiles, rows and list pages. Each fetch
 * serves two readers: the reply replaces the summary behind the tiles, and the same reply is
 * returned as a page to the list. The formatting functions are static and work without a model.
 */
#include "models/current_account/current_account_model.h"

#include "acc/views/neighbour_views.h"
#include "core/api/materials_api.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"

#include <QPointer>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::LedgerEntryView;
using acc::LedgerReplyView;

CurrentAccountModel::CurrentAccountModel(QString token, QObject *parent) : QObject(parent), token_(std::move(token))
{
}

QCoro::Task<ListPage> CurrentAccountModel::fetch(js::Record params)
{
    // The model may be destroyed while the request is awaited. After the await, members are
    // reached through this pointer alone, and pageOf is static, so the page can still be returned.
    QPointer<CurrentAccountModel> self(this);
    const QString token = token_;
    const js::Record reply = co_await api::MaterialsApi::instance().myLedger(params, token);
    // Every reply that comes while the page is open feeds the tiles, in the
    // order the replies come.
    if (self)
        self->takeReply(reply);
    co_return pageOf(reply, params);
}

void CurrentAccountModel::takeReply(const js::Record &reply)
{
    summary_ = reply;
    emit summaryChanged();
}

CurrentAccountModel::Tiles CurrentAccountModel::tiles() const
{
    // The default tiles hold the dashes, which keeps "no reply yet" apart from a balance of zero.
    if (!summary_)
        return {};
    const LedgerReplyView r(*summary_);
    return {money(r.balance()), money(r.totalDebit()), money(r.totalCredit())};
}

QString CurrentAccountModel::money(const js::Value &value)
{
    // An undefined value would convert to NaN by the JavaScript rules, so it is set to 0 first;
    // null converts to 0 by itself.
    const double x = value.isUndefined() ? 0 : js::numberJs(value);
    return js::arNum(x, 2);
}

QStringList CurrentAccountModel::rowOf(const js::Record &entry)
{
    const LedgerEntryView e(entry);
    const QString type = e.type();
    // The amount goes into the debit or the credit cell by type and the other cell gets a dash; an
    // entry of another type has dashes in both.
    return {js::arDate(e.createdAt()), js::jsStr(e.description()),
            type == "debit"_L1 ? money(e.amount()) : u"—"_s, type == "credit"_L1 ? money(e.amount()) : u"—"_s,
            money(e.balanceAfter())};
}

ListPage CurrentAccountModel::pageOf(const js::Record &reply, const js::Record &params)
{
    qint64 perPage = 0;
    try {
        perPage = js::pi(params.value(ListPage::kPerPage));
    } catch (const std::out_of_range &) {
    }
    // A per_page that is out of range leaves 0 and lands here with zero and negative ones, so the
    // page size is always positive.
    if (perPage <= 0)
        perPage = 20;
    return ListPage::fromJson(reply, QString(LedgerReplyView::kEntries), nullptr, perPage);
}

QList<KvColumn> CurrentAccountModel::columns()
{
    return {{u"التاريخ"_s, 1, true, false, 110}, {u"البيان"_s, 1, false, false, std::nullopt},
            {u"مدين"_s, 1, true, false, 110}, {u"دائن"_s, 1, true, false, 110}, {u"الرصيد"_s, 1, true, false, 120}};
}

KvListFilter CurrentAccountModel::typeFilter()
{
    return {u"type"_s, u"كل الأنواع"_s, {{u"debit"_s, u"مدين"_s}, {u"credit"_s, u"دائن"_s}}, QString()};
}

} // namespace vamlor::models
