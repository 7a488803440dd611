#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vamlor::models {

// The stock count page without its widgets: the current count with its
// scanned lines, the scanner's merge by exact barcode, the catalogue link of
// an unknown barcode, saving, the report against the books and the approval.
//
// A count is approved once. An approved count is read-only: its lines and
// report rows cannot change and it cannot be approved again, because an
// approval sets each item's quantity to what was counted, and approving an
// old count later would wipe out every sale and purchase made since.
class StockCountModel
{
public:
    StockCountModel(js::Value pharmacyId, QStringList scope);

    // The scope handed over by the stock list: a JSON list of ids; anything
    // else gives none (and the preference is then kept).
    static std::optional<QStringList> decodeScope(const QString &json);

    // The scope handed over when the page opened: every new count carries
    // it, and so does the current one while it was never saved (its lines
    // stay).
    void takeScope(const QStringList &scope);

    const js::Record &session() const { return session_; }
    js::List lines() const;
    bool isApproved() const;
    // Changes with every new or resumed count: a catalogue answer for an
    // older one is dropped.
    int generation() const { return generation_; }
    QString startDate;

    void startNew();
    bool load(const js::Value &id);
    QString sectionTitle() const;
    // A stored day (yyyy-MM-dd) as dd/MM/yyyy; any other text as it is.
    static QString dayText(const js::Value &day);
    // The pharmacy's saved counts, newest first as stored.
    js::List savedCounts() const;

    struct Scan
    {
        bool added = false;       // something was scanned
        bool ok = true;           // status line colour
        QString status;
        bool lookUp = false;      // ask the catalogue for the barcode
        QString barcode;
    };
    // `loose`: the scan counts loose units of the item (its loose barcode
    // counts them without asking). A barcode's pack and loose counts are two
    // lines.
    Scan addScan(const QString &barcodeText, const QString &countText, const QString &expiry, bool loose = false);
    static bool isLoose(const js::Record &line);
    // An item's name as a line or report row shows it: loose units marked.
    static QString shownName(const QString &name, bool loose);
    static QString looseOptionText() { return QStringLiteral("وحدات فرط"); }
    // The catalogue's item for an unknown barcode scanned in `generation`:
    // the line of that barcode takes its id and name. The status text.
    struct Status
    {
        bool ok = true;
        QString text;
    };
    std::optional<Status> applyCatalogueItem(int generation, const QString &barcode,
                                             const std::optional<js::Record> &item, bool created);
    // The catalogue's material for that barcode (none when it has none):
    // the pharmacy's item of it, made when missing, goes to the line. A
    // material the store refuses (no name) links nothing and says why.
    std::optional<Status> linkCatalogueMaterial(int generation, const QString &barcode,
                                                const std::optional<js::Record> &material);
    void setLineQty(qsizetype index, const QString &text);
    void removeLine(qsizetype index);

    acc::OpResult<js::Record> persist(const QString &status);
    acc::OpResult<QString> saveDraft();
    static QString deleteQuestion() { return QStringLiteral("حذف هذا الجرد المحفوظ؟"); }
    // Deletes a saved count; a fresh count starts when it was the current one.
    void deleteCount(const js::Value &id);

    // --- report -------------------------------------------------------------
    struct ReportRow
    {
        QString barcode;
        js::Value stockId;
        QString name;
        std::optional<js::Record> item;
        double book = 0;
        js::Value scannedQty;
        QString scannedExpiry;
        bool unscanned = false;
        QString counted;
        QString expiry;
        // Loose units: the book is the item's looseQty.
        bool loose = false;
        // What the other rows of the same item (and unit) counted: an item
        // scanned under two barcodes is one shelf, compared with the book as
        // a whole. Its rows share their apply mark.
        double others = 0;
        bool apply = false;
    };
    acc::OpResult<> openReport();
    void buildReport();
    const QList<ReportRow> &reportRows() const { return rows_; }
    const js::List &unscannedItems() const { return unscanned_; }
    bool hasScope() const { return hasScope_; }
    static double diffOf(const ReportRow &row);
    static QString diffLabel(const ReportRow &row);
    void setCounted(qsizetype index, const QString &text);
    void setApply(qsizetype index, bool on);
    void setRowExpiry(qsizetype index, const QString &date);
    void setZeroUnscanned(bool on);
    bool zeroUnscanned() const;
    qsizetype unregisteredRows() const;
    void syncReportEdits();
    // Applies the marked rows and saves the count as approved, in one store
    // operation. Rows of the same item are added up first. Each item takes
    // the difference found against the book the report showed, so what was
    // sold or received since stays counted. The toast and its kind (true:
    // ok, false: info).
    // Afterwards the rows show the books as the approval left them.
    acc::OpResult<QPair<QString, bool>> approve();

private:
    QString today() const;
    // Re-reads every row's stock item and its book quantity.
    void refreshBooks();
    // Brings every row's `others` up to date; with `marks`, sets each
    // item's apply mark from its difference.
    void regroup(bool marks);
    void setGroupApply(qsizetype index, bool on);
    js::Value pid_;
    QStringList scope_;
    js::Record session_;
    int generation_ = 0;
    QList<ReportRow> rows_;
    js::List unscanned_;
    bool hasScope_ = false;
};

} // namespace vamlor::models
