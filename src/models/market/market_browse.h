#pragma once

#include "core/js/value.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>

namespace vamlor::models::market {

// The offers of one product: the listing records of every seller, cheapest
// first (equal prices keep the order the server sent them in).
struct MarketGroup
{
    QList<js::Record> offers;

    const js::Record &cheapest() const { return offers.first(); }
    QString name() const;
    // The first truthy image_url among the offers.
    std::optional<js::Value> imageUrl() const;
};

// The page of offers grouped by product: by the trimmed barcode, or, without
// one, by the trimmed lower-case name; groups in the order of their first
// offer.
QList<MarketGroup> groupListings(const QList<js::Record> &listings);

enum class BrowseSort { Newest, PriceAsc };
// The groups ordered by the sort, stably: "newest" by the cheapest offer's
// creation time, newest first (an unreadable time compares equal to any
// other); "lowest price" by the cheapest offer's price.
void sortGroups(QList<MarketGroup> &groups, BrowseSort sort);
QString sortKey(BrowseSort sort);

// A stable merge sort by a three-way comparison (negative: a before b). Unlike
// std::stable_sort it needs no strict weak order: "compares equal to
// everything" keeps the elements where they are relative to each other.
template<typename T>
void stableMergeSort(QList<T> &items, const std::function<int(const T &, const T &)> &compare)
{
    const qsizetype n = items.size();
    if (n < 2)
        return;
    QList<T> buffer(n);
    for (qsizetype width = 1; width < n; width *= 2) {
        for (qsizetype lo = 0; lo < n; lo += 2 * width) {
            const qsizetype mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            qsizetype i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                buffer[k++] = compare(items[j], items[i]) < 0 ? items[j++] : items[i++];
            while (i < mid)
                buffer[k++] = items[i++];
            while (j < hi)
                buffer[k++] = items[j++];
        }
        items.swap(buffer);
    }
}

// Cards per row of the grid view at a width.
int marketGridColumns(double width);
// The width of one card.
double marketCardWidth(double width, int columns);
// The sidebar stands beside the results above this pane width.
inline constexpr double kSidebarBesideAbove = 900;
inline constexpr double kSidebarWidth = 240;
inline constexpr double kSidebarGap = 14;
inline constexpr int kBrowsePageSize = 60;

// The count text of a listings reply: its total, or the number of results.
QString replyTotal(const js::Record &reply);
// The listings of a reply, each copied as a record.
QList<js::Record> replyResults(const js::Record &reply);

// The offers line of a card: "عرض من " and the seller for one offer,
// "ابتداءً من N عرض" for several.
QString offersLine(const MarketGroup &group);
// The seller's name of an offer ("—" when it has no seller record).
QString sellerName(const js::Record &offer);
// The price line of a card: money and the unit word.
QString unitWord(const js::Record &offer);
// The quantity the offers dialog adds: the typed number, or the offer's
// minimum order when the text is no number or 0; none for an infinite text.
std::optional<double> offerAddQuantity(const js::Record &offer, const QString &typed);
// The start text of an offer's quantity field.
QString offerStartQuantity(const js::Record &offer);

struct ReportReason
{
    const char *value;
    const char *label;
};
const QList<ReportReason> &reportReasons();

// Hands out numbers to requests so that only the answer of the newest
// request is taken: an older answer that arrives late is dropped.
class LatestOnly
{
public:
    quint64 next() { return ++latest_; }
    bool isLatest(quint64 ticket) const { return ticket == latest_; }

private:
    quint64 latest_ = 0;
};

} // namespace vamlor::models::market
