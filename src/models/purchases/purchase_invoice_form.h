#pragma once

#include "core/js/value.h"
#include "models/kit/invoice_line.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

namespace vamlor::models {

// The purchase invoice being typed: header, entry bar line, table lines,
// totals, the save into the books and the per-pharmacy draft that keeps an
// unsaved invoice across closing the page or the program. Widget-free; the
// page binds its inputs to the lines and follows changed().
class PurchaseInvoiceForm : public QObject
{
    Q_OBJECT

public:
    enum class Focus { None, Item, Qty, Line };

    struct Outcome
    {
        bool ok = false;
        QString message;      // the toast (error when !ok, ok when it has text)
        Focus focus = Focus::None;
        int line = -1;        // with Focus::Line: the table row at fault
    };

    struct Totals
    {
        int count = 0;
        double total = 0;
        double vat = 0; // the 15 % VAT contained in the tax-inclusive total
    };

    explicit PurchaseInvoiceForm(js::Value pharmacyId, QObject *parent = nullptr);
    // Writes a draft change still waiting for its coalescing pause.
    ~PurchaseInvoiceForm() override;

    static QStringList methods();
    static QString credit();

    const js::Value &pharmacyId() const { return pid_; }

    // Header. Setters do nothing for an unchanged value.
    const QString &supplierId() const { return supplierId_; }
    void setSupplierId(const QString &id);
    const QString &invoiceNo() const { return invoiceNo_; }
    void setInvoiceNo(const QString &text);
    const QString &date() const { return date_; }
    void setDate(const QString &isoDay);
    const QString &method() const { return method_; }
    void setMethod(const QString &method);
    // The chosen supplier when the pharmacy still has it: a supplier deleted
    // meanwhile counts as none chosen.
    std::optional<js::Record> chosenSupplier() const;

    InvoiceLine *entry() const { return entry_; }
    const QList<InvoiceLine *> &lines() const { return lines_; }

    // Validates the entry bar and adds its line, or merges it into the same
    // item with the same expiry and batch (quantities and gifts add up, the
    // new price replaces the old).
    Outcome addEntry();
    void resetEntry();
    void removeLine(int index);
    // Empties the table (header kept). The page asks first when there are
    // lines: the draft goes with them.
    void clear();
    bool clearNeedsConfirm() const { return !lines_.isEmpty(); }
    static QString clearConfirmText();

    // One pass over the lines.
    Totals totals() const;
    // quantity × price of one line, unreadable as 0.
    static double lineValue(const InvoiceLine &line);

    // Stores the invoice (a pending entry is added first). On success the
    // table, invoice number and date are emptied and the draft removed.
    Outcome save();
    // The purchase record the save would store, or the refusal.
    std::optional<js::Record> buildRecord(Outcome *refusal) const;

    // When the invoice happened: a chosen day other than today is that day
    // at 12:00 local time; no day or today is now. ISO text in UTC.
    static QString invoiceMoment(const QString &isoDay);
    // The suggested sale price: a catalogue drug's reference price, else
    // cost with a 30 % mark-up.
    static double unitSaleOf(const js::Record &data, double cost);
    // A number typed in the form (NumberReader): unreadable as 0; infinities
    // and numbers beyond the books' limit are no number (NaN), so that every
    // check refuses them.
    static double num(const QString &text);

    // ---- draft ----
    static QString draftKey(const js::Value &pharmacyId);
    QString draftJson() const;
    bool draftReady() const { return draftReady_; }
    // Draft writes wait this long for more changes (0: at the next turn of
    // the event loop); the order of writes and removals is kept.
    void setDraftDelayMs(int ms) { draftTimer_.setInterval(ms); }
    bool draftPending() const { return draftTimer_.isActive(); }
    // A draft's text is being made off the interface thread.
    bool draftWriting() const { return draftJobs_ > 0; }
    // Writes (or removes) the draft now: the lines' texts are taken here, the
    // JSON is made on a worker thread and handed to the preferences when it
    // comes back, unless a newer write or a removal was asked for meanwhile
    // (an older text never overtakes them).
    void writeDraftNow();
    // The same, all on this thread (closing the page).
    void writeDraftNowSync();
    // Reads the stored draft and puts it into an empty invoice; from then on
    // every change is saved. Returns the number of restored lines (0: none).
    QCoro::Task<int> restoreDraft();
    // The same for a draft text already read (tests, benchmarks).
    int restoreDraftText(const std::optional<QString> &text);
    static QString restoredToast(int count);

signals:
    // Any change of the invoice (header, lines, texts): totals and draft follow.
    void changed();
    // Lines were added, merged, removed or replaced: the table is rebuilt.
    void linesChanged();
    // A new entry line took the place of the old one.
    void entryReplaced();

private:
    void touch();
    void scheduleDraft();
    InvoiceLine *newLine(const InvoiceLine::Init &init);
    void disposeLater(InvoiceLine *line);
    void watchLine(InvoiceLine *line);

    js::Value pid_;
    QString supplierId_;
    QString invoiceNo_;
    QString date_;
    QString method_;
    InvoiceLine *entry_ = nullptr;
    QList<InvoiceLine *> lines_;
    bool draftReady_ = false;
    quint64 draftSeq_ = 0;
    int draftJobs_ = 0;
    bool savedBeforeRead_ = false;
    QTimer draftTimer_;
};

} // namespace vamlor::models
