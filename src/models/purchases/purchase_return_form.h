#pragma once

#include "acc/op_result.h"
#include "core/async/shared_task.h"
#include "core/js/value.h"
#include "models/kit/list_page.h"

#include <QHash>
#include <QObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

namespace vamlor::acc {
class PurchasesBook;
class StockBook;
} // namespace vamlor::acc

namespace vamlor::models {

// A return of goods to their supplier, being typed: the item search over the
// lines of earlier purchases, the purchase line it goes back against, the
// rows of the return and its save. Every row is bounded by what is left of
// its purchase line after earlier returns and after the other rows that draw
// on the same line, while typing and again at save.
class PurchaseReturnForm
{
public:
    struct Group
    {
        QString key;
        QString name;
        QString barcode;
        double available = 0;
        int invoices = 0;
        js::Value lastDate;
        QStringList suppliers;
    };
    struct Option
    {
        js::Record line;
        js::Record purchase;
        double remaining = 0;
        int lineIndex = -1; // the line's place among the purchase's items
    };
    struct Picked
    {
        QString key;
        QString name;
        QList<Option> options;
    };
    struct Row
    {
        int uid = 0; // stays with the row while the page shows it
        QString key;
        js::Value stockId;
        QString name;
        double qty = 0;
        QString qtyText;
        double unitCost = 0;
        QString costText;
        js::Record line;
        js::Record purchase;
        int lineIndex = -1;
    };
    struct Outcome
    {
        bool ok = false;
        QString message;
        int row = -1; // the row at fault, when one is
        bool focusItem = false;
    };

    explicit PurchaseReturnForm(js::Value pharmacyId);

    static QStringList reasons();
    const js::Value &pharmacyIdForPage() const { return pid_; }

    // Header.
    QString supplierId;
    QString reason;
    QString date; // yyyy-MM-dd
    // The supplier is fixed by the first row until the table is empty.
    bool supplierLocked() const { return !rows_.isEmpty(); }
    // Chooses the supplier ("" = all) and resets the entry; refused while locked.
    bool chooseSupplier(const QString &id);

    // Entry bar.
    QString itemText;
    QString qtyText = QStringLiteral("1");
    QString costText = QStringLiteral("0.00");
    const QList<Group> &groups() const { return groups_; }
    const std::optional<Picked> &picked() const { return picked_; }
    int selected() const { return selected_; }

    // Searches the purchase lines for the item text (name contains, barcode
    // contains), newest first, exact barcode first; at most 10 groups.
    // While what it reads is being made on the thread pool (prepare) or
    // the stock's lookups a purchase line finds its item through are not
    // built (a long pause on a large stock), it finds nothing and says it is
    // preparing: the page shows preparingText() and, once prepare() is done,
    // searches again with searchNow.
    void search(const QString &text);
    bool preparing() const { return preparing_; }
    // The same search, building what it reads through if need be.
    void searchNow(const QString &text);
    // Makes on the thread pool what the search reads: the stock's lookups,
    // then the pharmacy's purchase lines with the item of each, over a copy
    // of the books (kept when the books did not change meanwhile). One run
    // at a time, however many wait for it; the page starts it as it opens.
    async::SharedTask<> prepare();
    // The lookups alone; done at once when they are built.
    static QCoro::Task<> lookupsReady();
    static QString preparingText();
    // Picks a group; the refusal when nothing of it can go back.
    Outcome pick(Group group); // by value: the groups are cleared when picking
    void selectOption(int index);
    QString optionLabel(const Option &option) const;
    Outcome addEntry();
    void resetEntry();

    // Rows.
    const QList<Row> &rows() const { return rows_; }
    // The most row i may hold: what its purchase line has left after earlier
    // returns and the other rows of the same line.
    double rowMax(int i) const;
    // Sets the row's quantity from its text. Above the row's maximum the
    // text becomes the maximum; a quantity that is not above 0 leaves the row
    // unusable (pointed out at save), never counted as another value.
    void setRowQtyText(int i, const QString &text);
    void setRowCostText(int i, const QString &text);
    bool rowQtyValid(int i) const;
    void removeRow(int i);
    double total() const;
    void clear();
    static QString clearConfirmText();

    std::optional<js::Record> buildRecord(Outcome *refusal) const;
    // Date as every document is dated (js::documentDate).
    static QString returnMoment(const QString &isoDay);
    Outcome save();

    // The log of earlier returns: items {no, ret}, numbers stable under search.
    ListPage fetchLog(const js::Record &params) const;
    // The texts of a log item's row.
    struct LogRow
    {
        QString number;
        QString date;
        QString supplier;
        QString invoice;
        QString items;
        QString amount;
        QString reason;
    };
    static LogRow logRowOf(const js::Value &item);
    // The line an option stands for: its supplier, what was bought and what
    // is left to return.
    static QString optionInfo(const Option &o);

    // Rules on purchase lines (shared with the search). A purchase line is
    // its purchase and its place among the purchase's items: two lines of
    // one item (another expiry or batch) are returned against each on its
    // own. A return item records its line; older ones without it count
    // against every line of their item in that purchase.
    static QString purchaseNo(const js::Record &purchase);
    js::Value stockIdOf(const js::Record &line) const;
    QString itemKeyOf(const js::Record &line) const;
    static double unitCostOf(const js::Record &line);
    double alreadyReturned(const js::Record &line, const js::Record &purchase, int lineIndex) const;
    double inTable(const js::Record &purchase, int lineIndex, int exceptRow = -1) const;
    double remainingOf(const js::Record &line, const js::Record &purchase, int lineIndex, int exceptRow = -1) const;

    // Newest first; unreadable dates compare equal to every date.
    static int cmpDesc(const js::Value &a, const js::Value &b);

    // The pharmacy's purchase lines, flattened once and kept while the
    // purchases and the stock stay as they were (a keystroke in the item
    // field then walks texts, not records).
    struct LineEntry
    {
        int purchase = 0;  // index into the purchases of the index
        int lineIndex = 0; // place among that purchase's items
        js::Record line;
        QString supplierId; // jsStr of the purchase's supplierId
        QString nameLower;
        QString barcode;
        mutable std::optional<QString> key;
        mutable js::Value stockId; // resolved with the key
    };
    // What tells that the purchases or the stock changed without a notice.
    struct BooksShape
    {
        qsizetype purchaseCount = -1;
        qsizetype stockCount = -1;
        QString firstId;
        QString lastId;
        bool operator==(const BooksShape &) const = default;
    };
    struct IndexedLines
    {
        js::List purchases;
        QList<LineEntry> lines;
        BooksShape shape;
    };
    struct LineIndex
    {
        js::List purchases;
        mutable QList<std::optional<double>> times; // jsTime of each purchase's date, when read
        QList<LineEntry> lines;
        BooksShape shape;
        bool dirty = true;
        quint64 notices = 0; // of changes to the purchases or the stock
        async::SharedTask<> making; // prepare's run
        QObject guard; // ends the change notices with the index
        void take(IndexedLines read);
    };

private:
    // The keys of a log item.
    static constexpr QLatin1StringView kLogNo{"no"};
    static constexpr QLatin1StringView kLogReturn{"ret"};

    js::List supplierPurchases() const;
    const LineIndex &lineIndex() const;
    static BooksShape shapeOf(const acc::PurchasesBook &books);
    // The pharmacy's purchase lines; with `items`, each one's item found.
    static IndexedLines readLines(const acc::PurchasesBook &books, const acc::StockBook *items,
                                  const js::Value &pharmacyId);
    static js::Value stockIdIn(const acc::StockBook &stock, const js::Value &pharmacyId, const js::Record &line);
    static QCoro::Task<> makeIndex(std::shared_ptr<LineIndex> index, js::Value pharmacyId);
    double purchaseTime(const LineIndex &index, int purchase) const;
    // The entry's item key and stock id, resolved once per index.
    const QString &keyOf(const LineEntry &entry) const;
    double remainingOf(const LineEntry &entry, const js::Record &purchase) const;
    void indexReturns() const;
    QList<Option> optionsForItem(const QString &key) const;

    js::Value pid_;
    QList<Group> groups_;
    std::optional<Picked> picked_;
    int selected_ = 0;
    bool preparing_ = false;
    QList<Row> rows_;
    int nextUid_ = 1;
    // Returned quantities per purchase line, and (older returns without a
    // line) per purchase and item, built once per search.
    mutable QHash<QString, double> returnedByLine_;
    mutable QHash<QString, double> returnedByStock_;
    mutable QHash<QString, double> returnedByName_;
    mutable bool returnsIndexed_ = false;
    std::shared_ptr<LineIndex> lineIndex_;
};

} // namespace vamlor::models
