#pragma once

#include "core/js/value.h"
#include "models/kit/kv_column.h"
#include "models/kit/kv_list_filter.h"
#include "models/kit/list_page.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace vamlor::models {

// The pharmacy's current account with the administration as the cloud keeps
// it (GET "/warehouse/ledger"), one page at a time, without widgets: the
// token read once, the three tiles fed by every reply and the entry rows.
class CurrentAccountModel : public QObject
{
    Q_OBJECT

public:
    // token: the pharmacy's API token as read when the page opens ("" when
    // nobody is signed in: no request is made).
    explicit CurrentAccountModel(QString token, QObject *parent = nullptr);

    bool hasToken() const { return !token_.isEmpty(); }

    // The loader of the entry list: asks for the page and keeps the reply
    // for the tiles. Errors travel to the list.
    QCoro::Task<ListPage> fetch(js::Record params);

    // The tiles: "—" until a reply came.
    struct Tiles
    {
        QString balance = QStringLiteral("—");
        QString debit = QStringLiteral("—");
        QString credit = QStringLiteral("—");
        bool operator==(const Tiles &) const = default;
    };
    Tiles tiles() const;
    const std::optional<js::Record> &summary() const { return summary_; }
    // A reply taken as the page takes it (tests hand replies in directly).
    void takeReply(const js::Record &reply);

    // An amount in Arabic digits with two or three decimals; absent and null
    // are 0, a text that is no number "ليس رقمًا".
    static QString money(const js::Value &value);
    // The five cells of one entry.
    static QStringList rowOf(const js::Record &entry);
    // The page of a reply, sized by the request's per_page (20 when absent).
    static ListPage pageOf(const js::Record &reply, const js::Record &params);

    static QList<KvColumn> columns();
    static KvListFilter typeFilter();
    static QString emptyText() { return QStringLiteral("لا توجد قيود على حسابك بعد"); }
    static QString noTokenText() { return QStringLiteral("سجّل الدخول لعرض حسابك الجاري"); }
    static QString errorPrefix() { return QStringLiteral("تعذّر تحميل كشف الحساب: "); }
    static QString searchHint() { return QStringLiteral("ابحث في البيان..."); }

signals:
    // A reply replaced the summary: the tiles change.
    void summaryChanged();

private:
    QString token_;
    std::optional<js::Record> summary_;
};

} // namespace vamlor::models
