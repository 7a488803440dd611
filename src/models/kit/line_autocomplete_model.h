#pragma once

#include "acc/material_link.h"
#include "core/js/value.h"
#include "models/kit/invoice_line.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

namespace vamlor::models {



// The rules of the item box of an invoice line: what is suggested for the
// typed text (the pharmacy's own stock, then catalogue materials it does not
// stock yet), what a pick writes into the line, and what Enter settles.
// The field widget shows the suggestions and forwards typing, clicks, Enter
// and focus. UI thread only.
class LineAutocompleteModel : public QObject
{
    Q_OBJECT

public:
    // purchase: Enter settles the line, prices are costs; sale: a catalogue
    // pick ends with a stock item, prices are sale prices; reminder: costs,
    // and the dialog forgets the item on each keystroke (through onTyped).
    enum class Mode { Purchase, Sale, Reminder };

    static constexpr int kStockHits = 10;
    static constexpr int kCatalogueHits = 8;
    static constexpr int kHideDelayMs = 200;

    // Asks the shared catalogue; the reply holds "results". Given the text
    // and the page size by value.
    using CatalogueSearch = std::function<QCoro::Task<js::Record>(QString q, int perPage)>;
    // The pharmacy's stock item for a catalogue material, added with
    // quantity 0 when there is none.
    using EnsuredStock = acc::EnsuredStock;
    using EnsureStock = std::function<acc::OpResult<EnsuredStock>(const js::Value &pharmacyId, const js::Record &material)>;

    // The line is the page's and must outlive the model.
    LineAutocompleteModel(js::Value pharmacyId, Mode mode, InvoiceLine *line, QObject *parent = nullptr);
    ~LineAutocompleteModel() override;

    // The default hint of each mode.
    static QString defaultHint(Mode mode);

    Mode mode() const { return mode_; }
    InvoiceLine *line() const { return line_; }

    // Defaults: the catalogue API, and a stock item made from the material in
    // the accounting store.
    void setCatalogueSearch(CatalogueSearch search) { search_ = std::move(search); }
    void setEnsureStock(EnsureStock ensure) { ensure_ = std::move(ensure); }
    // After every pick, and after an Enter that found nothing.
    void setOnPicked(std::function<void()> f) { onPicked_ = std::move(f); }
    // First thing on every change of the text.
    void setOnTyped(std::function<void()> f) { onTyped_ = std::move(f); }

    // The user changed the text.
    void input(const QString &text);
    // Enter on the text. Completes when the line is settled (or left alone).
    QCoro::Task<> submit(QString text);
    void pickStock(const js::Record &item);
    void pickCatalogue(const js::Record &material);
    // Escape: closes the box; a reply still on its way does not reopen it.
    void dismiss();
    // The input gained or lost the keyboard focus.
    void setFocused(bool focused);

    const js::List &stockHits() const { return stockHits_; }
    const js::List &catalogueHits() const { return catalogueHits_; }
    bool boxWanted() const { return boxWanted_; }
    int requestSeq() const { return requestSeq_; }
    bool hidePending() const { return hideTimer_.isActive(); }

    // The texts of a suggestion row.
    struct RowText
    {
        QString title;    // bold
        QString tag;      // after the title, in tagColor (catalogue rows)
        quint32 tagColor = 0; // ARGB
        QString subtitle;
        QString specs;    // empty: no third line
    };
    RowText stockRow(const js::Record &item) const;
    RowText catalogueRow(const js::Record &material) const;
    // manufacturer · strength · form, the truthy ones.
    static QString specs(const js::Record &record);

signals:
    // Suggestions or the box's visibility changed.
    void changed();
    // A confirmation for the user (a stock item was added from the catalogue).
    void notice(const QString &text);
    // A pick that could not be written (the message to show as an error).
    void failed(const QString &message);

private:
    QCoro::Task<> lookUpCatalogue(QString text, int seq);
    void setBox(bool wanted);
    void cancelHide();
    void picked();

    js::Value pharmacyId_;
    Mode mode_;
    QPointer<InvoiceLine> line_;
    CatalogueSearch search_;
    EnsureStock ensure_;
    std::function<void()> onPicked_;
    std::function<void()> onTyped_;
    QTimer hideTimer_;
    int requestSeq_ = 0;
    bool focused_ = false;
    bool boxWanted_ = false;
    js::List stockHits_;
    js::List catalogueHits_;
};

} // namespace vamlor::models
