#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"
#include "models/kit/list_books_rows.h"
#include "models/kit/list_page.h"
#include "models/returns/sale_refunds.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace vamlor::models {

// The sales returns page: choosing the sale (by a returned item within a
// customer and a sale period, or by the sale's number), the return lines
// capped at what each sale line still has to give back, the save, and the
// numbered log of recorded returns.
//
// Returned quantities are counted per sale line (ReturnableQty); a returned
// unit is refunded at what the customer paid for it, discount and an edited
// total included, in cents (SaleRefunds). The save checks the quantities and
// refunds again against the books as they are then, so a return recorded
// meanwhile on another device is not given back twice; the return's day is
// never before its sale (ReturnDay).
class SalesReturnsModel
{
public:
    explicit SalesReturnsModel(js::Value pharmacyId);

    const js::Value &pharmacyId() const { return pid_; }

    // ---- choosing the sale ----
    static QString cashFilter() { return QStringLiteral("__cash"); }
    QList<QPair<QString, QString>> customerOptions() const;
    static QList<QPair<QString, QString>> periodOptions();
    const QString &customerFilter() const { return customer_; }
    const QString &period() const { return period_; }
    // Both put the shown invoices back to 10.
    void setCustomerFilter(const QString &value);
    void setPeriod(const QString &value);

    // The pharmacy's sales within the customer filter and the period (24-hour
    // periods back from now; a date that does not read stays), store order.
    js::List filteredSales() const;
    // Line key: the stock id, else "n:" and the name.
    static QString lineKey(const js::Record &line);

    struct Group
    {
        QString key;
        QString name;
        QString barcode;
        int invoices = 0;
        js::Value lastDate;
    };
    // The item groups that match the text (name without case, barcode as
    // typed) and still have something returnable: exact barcode first, then
    // the latest sale first; at most 10.
    QList<Group> search(const QString &text) const;
    static QString groupLine(const Group &group);
    static QString noSuggestionText();

    struct Candidate
    {
        js::Record sale;
        int line = 0;
        double remaining = 0;
    };
    // Lines of the item with something returnable, newest sale first.
    QList<Candidate> candidatesFor(const QString &key) const;

    // The item panel.
    const std::optional<QPair<QString, QString>> &picked() const { return picked_; }
    int invoicesShown() const { return shown_; }
    void showMore() { shown_ += 10; }
    void closePanel() { picked_.reset(); }
    // Goes straight to the sale when exactly one line qualifies (the row
    // index that was prepared comes back), else opens the panel.
    std::optional<int> pickGroup(const Group &group);
    // Makes the candidate's sale the chosen one and puts min(1, remaining)
    // into its line's row; the row index.
    std::optional<int> selectCandidate(const Candidate &candidate);

    // The sale number field: a number or an id, any customer and period, or
    // the number a sale's number ends with ("1024" for "INV-2026-1024") when
    // exactly one sale ends with it. Refused (and the rows reset) when no
    // sale has it, or more than one ends with it.
    acc::OpResult<> lookupSale(const QString &text);
    static QString notFoundMessage() { return QStringLiteral("لم توجد فاتورة بيع بهذا الرقم"); }
    static QString manySalesMessage()
    {
        return QStringLiteral("أكثر من فاتورة بيع تنتهي بهذا الرقم — أدخل رقمها كاملًا");
    }
    void applySale(const js::Record &sale);

    const std::optional<js::Record> &sale() const { return sale_; }
    const QString &saleNumberText() const { return saleNumber_; }
    const QString &customerText() const { return customerText_; }
    const QString &returnDay() const { return day_; }
    void setReturnDay(const QString &day) { day_ = day; }

    // ---- return lines ----
    struct Row
    {
        double sold = 0;
        double returnedBefore = 0;
        double returnable = 0;
        QString qty = QStringLiteral("0");
    };
    const QList<Row> &rows() const { return rows_; }
    const QString &emptyText() const { return emptyText_; }
    // The text that the field should show after this input: a number above
    // the returnable quantity becomes that quantity; other texts stay.
    QString setRowQty(int row, const QString &text);
    // What a row counts: unreadable and negative as 0, capped.
    double rowQty(int row) const;
    // What the row's quantity refunds, beside the other rows' (SaleRefunds).
    double rowRefund(int row) const;
    double total() const;
    static QStringList tableColumns();
    // The second line of an item cell: maker, strength, form of the stock item.
    QString itemDetails(int row) const;

    // Records the return: the success message, or the refusal.
    acc::OpResult<QString> save();
    acc::OpResult<js::Record> buildReturn() const;
    void clearForm();
    static QString noSaleMessage() { return QStringLiteral("ابحث عن فاتورة بيع صالحة أولاً"); }
    static QString noQtyMessage() { return QStringLiteral("أدخل كمية مرتجعة لصنف واحد على الأقل"); }
    static QString savedMessage() { return QStringLiteral("تم حفظ المرتجع وإعادة الكمية للمخزون"); }
    static QString overReturnMessage(const QString &name, double left);

    // ---- log ----
    // Items {no, record}: the newest return bears the highest number whatever
    // the search; the search matches customer name and invoice number.
    ListPage fetchLog(const js::Record &params) const;
    // The log as it follows the store's change notices: returns, each read
    // again by its id (the model outlives the log that follows them).
    ListBooksRows logBooksRows() const;
    struct LogRow
    {
        QString number;
        QString date;
        QString customer;
        QString invoice;
        QString items;
        QString amount;
        bool edited = false;
        QString badge;
        QString badgeTip;
        // The return itself and its id as text, for the row's edit action.
        js::Record record;
        QString id;
    };
    static LogRow logRowOf(const js::Value &item);
    static QStringList logColumns();
    static QString editTitle(const js::Record &ret);
    static QString editedMessage() { return QStringLiteral("تم تعديل المرتجع وتحديث المخزون والقيود"); }

private:
    void renderRows();
    QList<double> rowQtys() const;
    void resetRows(const QString &emptyText);

    js::Value pid_;
    QString customer_;
    QString period_ = QStringLiteral("30");
    int shown_ = 10;
    std::optional<QPair<QString, QString>> picked_;
    std::optional<js::Record> sale_;
    QString saleNumber_;
    QString customerText_ = QStringLiteral("—");
    QString day_;
    QList<Row> rows_;
    std::optional<SaleRefunds> refunds_; // of the chosen sale, as the rows were built
    QString emptyText_ = QStringLiteral("أدخل رقم فاتورة البيع لعرض أصنافها");
};

} // namespace vamlor::models
