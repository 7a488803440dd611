#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace vamlor::acc {
class StockBook;
}

namespace vamlor::models {

// The expiry page without its widgets: the four expiry windows, the filters,
// the stable sorts, the figures, the selection with its working set, the
// texts of the day counts and badges, the CSV export and the print table.
// One expiry window of the page's filter row: its key, its button's text
// (emoji and short name) and the colour class its chosen button takes.
struct ExpiryWindow
{
    QString key;
    QString label;
    QString colorClass; // "red", "blue", "yellow", ...
};

class ExpiryModel
{
public:
    // The store's expiry windows, in their order.
    static QList<ExpiryWindow> windows();

    ExpiryModel(js::Value pharmacyId, const std::optional<QString> &bucket);

    QString bucket; // "all" or a window key
    QString search;
    QString category;
    QString from; // yyyy-MM-dd or ""
    QString to;
    QString sortKey = QStringLiteral("soonest");
    bool inStockOnly = true;

    struct Row
    {
        js::Record item;
        std::optional<qint64> days;
        double value = 0;
        std::optional<js::Record> window;
    };
    // The rows for the current filters, afresh from the store (or the books
    // given).
    QList<Row> computeRows() const;
    QList<Row> computeRows(const acc::StockBook &books) const;
    // The stock's categories, for the category filter.
    QStringList categories() const;
    // Recomputes the rows, empties the selection and clears the select-all flag.
    void render();
    const QList<Row> &rows() const { return rows_; }

    static const QList<QPair<QString, QString>> &sortOptions();
    void setDates(const QString &fromDate, const QString &toDate);
    void resetFilters();

    struct Tile
    {
        QString emoji;
        QString value;
        QString label;
        quint32 color = 0; // 0xAARRGGBB
    };
    QList<Tile> tiles() const;
    QList<Tile> tiles(const acc::StockBook &books) const;
    // The tiles while the figures are read: their labels, "…" for figures.
    static QList<Tile> loadingTiles();

    // The rows and figures for the current filters, read together.
    struct Reading
    {
        QList<Row> rows;
        QList<Tile> tiles;
    };
    // The rows and the tiles from one walk over the pharmacy's stock.
    Reading read() const;
    Reading read(const acc::StockBook &books) const;
    // Whether the stock is small enough to be read within a step of the event
    // loop; larger stock is read with readAway.
    static bool quickToRead();
    // The reading on a copy of the books, away from the interface thread.
    QCoro::Task<Reading> readAway() const;
    // Shows rows read away as render shows the rows it reads.
    void keep(QList<Row> rows);

    struct DaysCell
    {
        QString text;
        quint32 color = 0; // 0xAARRGGBB, 0: plain
        int weight = 400;
    };
    static DaysCell daysCell(const std::optional<qint64> &days);
    // Badge text and kind of a row: its window's short text, else "سليم".
    static QPair<QString, QString> badgeOf(const Row &row);

    void setRowSelected(const QString &id, bool on);
    void setAllSelected(bool on);
    bool isSelected(const QString &id) const { return selected_.contains(id); }
    bool allSelected() const { return allSelected_; }
    js::List selectedOrAll() const;

    acc::OpResult<js::List> writeOffRecords() const;
    acc::OpResult<js::List> discountRecords() const;
    acc::OpResult<QString> returnItemName() const;

    static QString ledgerLocation(const js::Record &item);
    static QString returnLocation(const QString &name);

    QString totalsValue() const;
    acc::OpResult<QString> csvText() const;
    QString csvFileName() const;
    QString exportedToast() const;

    // The print: headers and one line of texts per row.
    static const QStringList &printHeaders();
    QList<QStringList> printLines() const;
    QString printFooter() const;

private:
    // An expiry window with its first and last day count (none: open).
    struct WindowBounds
    {
        std::optional<double> from;
        std::optional<double> to;
        js::Record window;
        js::Value key;
    };
    // The store's windows in their order, read once.
    static const QList<WindowBounds> &windowTable();
    // The position in windowTable of a day count's window; -1 for none.
    static qsizetype windowIndexOf(const std::optional<qint64> &days);
    // The tiles of the count of dated items in each window and the value at
    // risk within 180 days.
    static QList<Tile> tilesOf(const std::vector<qint64> &counts, double risk);
    // The rows in the chosen order (a stable sort).
    QList<Row> sortedRows(const QList<Row> &rows) const;

    js::Value pid_;
    QList<Row> rows_;
    QSet<QString> selected_;
    bool allSelected_ = false;
};

} // namespace vamlor::models
