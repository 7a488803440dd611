#pragma once

#include "core/js/value.h"
#include "models/customers/customer_rows.h"
#include "models/kit/list_page.h"

#include <QList>
#include <QPair>
#include <QString>

#include <QUrl>

#include <memory>
#include <optional>

namespace vamlor::models {

// The customers list: search, the debt filter, the tiles and the rows. The
// books are read once per change (CustomerBooks) and every keystroke works
// on that reading.
class CustomersListModel
{
public:
    // requestedFilter: the route's "filter" value; "all", "debt" or
    // "overdue", anything else opens "all".
    CustomersListModel(js::Value pharmacyId, const QString &requestedFilter);

    static QList<QPair<QString, QString>> filterOptions();
    QString filter;
    // The search text as typed (not trimmed: a trailing blank counts).
    QString search;

    // Takes the kept rows afresh at the next view() (they follow the
    // books' changes; see CustomerFigures).
    void invalidate() { rows_.reset(); }

    // The first opening in a process reads the figures away from the
    // interface (CustomerFigures::figuresRead tells when they are kept):
    // meanwhile the view is loading, its rows the customers the search
    // finds without their figures (none under a debt filter, which needs
    // them), no tiles. `readFigures` false leaves figures not kept unread
    // (the view is loading then, and stays so until a view that reads).
    struct View
    {
        bool loading = false;
        QList<CustomerRow> shown;
        QList<StatTile> tiles; // follow the search, not the filter
        QString remaining;     // money of the debts shown
    };
    View view(bool readFigures = true);

    // The grid's cells (without the actions column), columns in order; the
    // figures' cells say they are loading while the figures are read.
    static QStringList cells(const CustomerRow &row, int position, bool loading = false);
    static QString emptyText(); // "لا يوجد عملاء"
    static QString loadingText();

private:
    js::Value pharmacyId_;
    std::shared_ptr<const QList<CustomerRow>> rows_;
};

// The debtors page: tiles over all customers and the list of those who owe.
class CustomerDebtsModel
{
public:
    explicit CustomerDebtsModel(js::Value pharmacyId);

    // Whether the customers' figures are kept. When not, they are read in
    // steps of the event loop from now on (CustomerFigures::figuresRead
    // tells when they are kept); a page shows its loading state meanwhile
    // instead of asking tiles() or debtors(), which would read them at once.
    bool figuresKept() const;
    QList<StatTile> tiles() const;
    // Items of the list (records {c, debt, lastDate, oldestUnpaidDate}).
    js::List debtors(const QString &query) const;
    // While the figures are read: the customers the search finds, in stored
    // order, their figures' cells saying so, so that names and phones show
    // at once; the list narrows to those who owe once the figures are kept.
    js::List loadingItems(const QString &query) const;
    // One page of the list (ListPage's parameters, the query among them):
    // the debtors once the figures are kept, else the loading items; only
    // the page's items are made.
    ListPage page(const js::Record &params) const;
    static bool isLoading(const js::Record &item);
    static QStringList cells(const js::Record &item);
    // The customer record a debtors item was made of.
    static js::Record customerOf(const js::Record &item);
    // A "tel:" link of the phone's digits (and "+"), none without digits.
    static std::optional<QUrl> callUrl(const js::Record &customer);
    static QString emptyText();

private:
    QList<js::Record> loadingCustomers(const QString &query) const;

    js::Value pharmacyId_;
};

} // namespace vamlor::models
