#pragma once

#include "core/js/value.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace vamlor::models {

// The rules of the point of sale's item box: on every change of the text the
// pharmacy's own stock is searched at once (first 20 hits), and one request
// asks the shared catalogue for materials the pharmacy does not stock yet;
// only the reply to the latest request, while its text is still the one in
// the box, is taken. Enter picks, in this order: an item whose loose barcode
// is the text, an item one of whose barcodes is exactly the text (a scan
// must never add another item whose name merely contains those digits), the
// first local hit, the first catalogue hit. UI thread only.
class PosSearchModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLocalLimit = 20;
    static constexpr int kCataloguePerPage = 15;
    static constexpr int kHideDelayMs = 200;

    struct Backend
    {
        // The catalogue search (q in the letter case typed, per page).
        std::function<QCoro::Task<js::Record>(QString q, int perPage)> searchMaterials;
        // Sets up, away from the interface thread, what the first catalogue
        // search would otherwise set up on it; called as the model is made.
        std::function<void()> prepare;
    };
    static Backend defaultBackend();

    struct Pick
    {
        enum class Kind { None, Stock, Catalogue };
        Kind kind = Kind::None;
        js::Value id;
        QString unit; // "pack" or "loose" for a stock pick
    };

    explicit PosSearchModel(js::Value pharmacyId, Backend backend = defaultBackend(), QObject *parent = nullptr);

    // Every change of the text typed by the user.
    void input(const QString &text);
    // Enter: what to pick for the current text (None leaves everything as it is).
    Pick pickFirst() const;
    // After a pick: the box is emptied (without a search) and the list hides.
    void done();
    void setFocused(bool focused);

    // The stock's search lookups are still being built (right after start-up
    // on large books): the list shows preparingText() instead of hits, and
    // the search runs again on its own once they are ready. Nothing waits on
    // the interface thread.
    bool preparing() const { return preparing_; }
    // Enter while preparing: the pick is made once the search has run
    // (readyToPick), unless the text changes first.
    void pickWhenReady() { pickWanted_ = preparing_; }

        const QString &text() const { return text_; }
    const js::List &localHits() const { return localHits_; }
    const js::List &catalogueHits() const { return catalogueHits_; }
    bool overlayVisible() const { return overlayVisible_; }
    int seq() const { return seq_; }

    // Row texts.
    static QString noResultsText() { return QStringLiteral("لا توجد نتائج في مخزون الصيدلية"); }
    static QString hintText() { return QStringLiteral("اكتب اسم الصنف أو امسح الباركود ثم Enter..."); }
    static QString preparingText() { return QStringLiteral("جارٍ تجهيز البحث في المخزون..."); }

Q_SIGNALS:
    void changed();
    void readyToPick();

private:
    QCoro::Task<> askCatalogue(int seq, QString q, QString typed);
    // The local search of the text as it is, and the catalogue asked.
    void search();
    QCoro::Task<> searchWhenReady();
    void setOverlay(bool visible);

    js::Value pharmacyId_;
    Backend backend_;
    QString text_;
    js::List localHits_;
    js::List catalogueHits_;
    bool overlayVisible_ = false;
    bool preparing_ = false;
    bool awaitingLookups_ = false; // a searchWhenReady runs
    bool pickWanted_ = false;
    int seq_ = 0;
    QTimer hideTimer_;
};

} // namespace vamlor::models
