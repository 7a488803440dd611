#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"
#include "models/kit/list_books_rows.h"
#include "models/kit/list_page.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace vamlor::models {

// The sales list: every sale of the pharmacy narrowed by a search text, a
// day range and a payment method, one page at a time, with the texts of each
// row and the edit and delete actions (which ask for the member's access
// again before they write).
class SalesListModel
{
public:
    explicit SalesListModel(js::Value pharmacyId);

    static QString allMethods() { return QStringLiteral("كل الطرق"); }
    // The method filter's options; each value is its label.
    static QStringList methodOptions();

    const js::Value &pharmacyId() const { return pid_; }

    // yyyy-MM-dd, "" for no bound; both start at today.
    const QString &from() const { return from_; }
    const QString &to() const { return to_; }
    const QString &method() const { return method_; }
    void setFrom(const QString &day) { from_ = day; }
    void setTo(const QString &day) { to_ = day; }
    void setMethod(const QString &method) { method_ = method; }
    // "↺ الكل": no day bounds, every method; the search stays.
    void showAll();

    // The loader: params {q (trimmed search), page, per_page}. The store's
    // order (newest recorded first) is kept.
    ListPage fetchPage(const js::Record &params) const;
    // Whether a load would build the books' lookup of the sales by day
    // first (a day's sales are found through it), holding its thread long;
    // dayLookupReady builds it on the thread pool.
    static bool dayLookupWouldWait();
    static QCoro::Task<> dayLookupReady();
    // The whole filtered list, each sale decoded (the loader decodes only
    // the page it shows).
    js::List filtered(const QString &search) const;
    // The rows as the list follows the store's change notices: sales, each
    // read again by its id under the filters as they are then (the model
    // outlives the list that follows them).
    ListBooksRows booksRows() const;

    // The cells of one row, in column order (the action column excluded).
    struct Row
    {
        QString number;
        QString date;
        QString time;
        QString user;
        QString customer;
        QString method;
        QString items;
        QString discount;
        QString total;
        QString paid;
        bool paidInFull = false;
        QString badge;
    };
    static Row rowOf(const js::Record &sale);
    static QStringList columnLabels();

    // Deletes a sale after checking the member's access; the store's refusal
    // (payments that would lose their cover, returns made against the sale)
    // or "تعذّر حذف الفاتورة" comes back as the message.
    QCoro::Task<acc::OpResult<>> deleteSale(js::Value saleId) const;
    static QString deletedMessage() { return QStringLiteral("تم الحذف"); }
    static QString deleteQuestion() { return QStringLiteral("حذف هذه الفاتورة؟"); }

private:
    // Whether the filters and the search show the sale.
    class Filter;

    js::Value pid_;
    QString from_;
    QString to_;
    QString method_;
};

} // namespace vamlor::models
