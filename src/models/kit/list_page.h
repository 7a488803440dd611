#pragma once

#include "core/js/value.h"

#include <QLatin1StringView>
#include <QString>
#include <functional>

namespace vamlor::models {

// One page of a paged list, as a loader returns it.
struct ListPage
{
    // The loader parameters a list toolbar hands a loader: the search text,
    // the page (from 1) and the page size.
    static constexpr QLatin1StringView kQuery{"q"};
    static constexpr QLatin1StringView kPage{"page"};
    static constexpr QLatin1StringView kPerPage{"per_page"};

    // The items of this page, in display order.
    js::List items;
    // Number of items over all pages; below 0 the pager shows no summary.
    qint64 total = 0;
    // Number of this page, from 1.
    qint64 page = 1;
    // Page size that produced the page.
    qint64 perPage = 20;
    qint64 lastPage = 1;

    // Turns one record of a reply into an item.
    using ItemBuilder = std::function<js::Value(const js::Record &)>;

    // A page from a server reply: the list under listKey (an empty list when
    // that is no list), each element copied to a string-keyed map and turned
    // into an item by build (no builder keeps the map). The pager numbers come
    // from the reply's "meta" map when it has one; a missing or malformed
    // entry falls back to the item count, page 1, askedPerPage and last page 1.
    // Throws std::invalid_argument when an element of the list is not a map.
    static ListPage fromJson(const js::Record &reply, const QString &listKey, const ItemBuilder &build,
                             qint64 askedPerPage);

    // One page of an in-memory list, by the loader parameters "page" and
    // "per_page" (numbers or number texts; 1 and 20 when unreadable). The page
    // size is at least 1 and the page is clamped to the pages there are.
    static ListPage local(const js::List &all, const js::Record &params);
    // The same for a list of n items given by place, so that a long result
    // held in another form is not copied whole to show one page.
    static ListPage local(qint64 n, const std::function<js::Value(qint64)> &at, const js::Record &params);
    // The places [from, to) of n items that local shows for params, so that
    // a caller can find those items alone.
    struct Span
    {
        qint64 from = 0;
        qint64 to = 0;
    };
    static Span spanOf(qint64 n, const js::Record &params);

    bool operator==(const ListPage &) const = default;
};

} // namespace vamlor::models
