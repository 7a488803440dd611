/*
 * Builds one page of a list, either from a server reply that already holds just that page or by
 * cutting a window out of items at hand. Both ways read pager numbers through wholeNumber, which
 * gives none for unreadable input so that the caller picks the fallback. pagingOf alone computes
 * the window, so local and spanOf agree for the same count and parameters.
 */
#include "models/kit/list_page.h"

#include "acc/views/search_reply_view.h"
#include "core/js/js_values.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace vamlor::models {

using js::List;
using js::Record;
using js::Value;

namespace {

// A pager number of a reply or of the loader parameters: a number truncated
// toward zero, or a text that holds a whole integer; none otherwise.
std::optional<qint64> wholeNumber(const Value &value)
{
    if (value.isInteger())
        return value.toInteger();
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        constexpr double limit = 9223372036854774784.0; // largest double below 2^63
        // Clamped before the cast, since converting a double outside the range of qint64 is
        // undefined. 7.9 gives 7 and -7.9 gives -7.
        return qint64(std::clamp(std::trunc(d), -limit, limit));
    }
    if (value.isString()) {
        bool ok = false;
        // The whole text must be an integer: " 20 " gives 20, while "12.5" gives none.
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

Record stringKeyed(const Value &element)
{
    // Checked first because toMap on another type would quietly give an empty record.
    if (!element.isMap())
        throw std::invalid_argument("list element is not a map");
    const QCborMap map = element.toMap();
    Record out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.insert(it.key().isString() ? it.key().toString() : js::jsStr(it.key()), it.value());
    return out;
}

} // namespace

ListPage ListPage::fromJson(const Record &reply, const QString &listKey, const ItemBuilder &build,
                            qint64 askedPerPage)
{
    ListPage out;
    const Value list = js::jget(reply, listKey);
    if (list.isArray()) {
        const List elements = list.toArray();
        for (const Value &element : elements) {
            Record record = stringKeyed(element);
            out.items.append(build ? build(record) : Value(std::move(record)));
        }
    }
    const qint64 count = out.items.size();
    if (const std::optional<acc::PageMetaView> m = acc::PageMetaView::of(reply)) {
        out.total = wholeNumber(m->total()).value_or(count);
        out.page = wholeNumber(m->page()).value_or(1);
        out.perPage = wholeNumber(m->perPage()).value_or(askedPerPage);
        out.lastPage = wholeNumber(m->lastPage()).value_or(1);
    } else {
        out.total = count;
        out.page = 1;
        out.perPage = askedPerPage;
        out.lastPage = 1;
    }
    return out;
}

ListPage ListPage::local(const List &all, const Record &params)
{
    // The lambda borrows the list, which is enough because it is only called before this returns.
    return local(all.size(), [&all](qint64 i) { return all.at(i); }, params);
}

namespace {

struct Paging
{
    qint64 perPage = 20;
    qint64 lastPage = 1;
    qint64 page = 1;
    qint64 from = 0;
    qint64 to = 0;
};

// For 45 items, 20 per page and page 9 asked, the last page is 3, the page becomes 3 and the
// places are 40 to 45.
Paging pagingOf(qint64 n, const Record &params)
{
    Paging p;
    // At least 1, so the divisions below cannot be by zero.
    p.perPage = std::max<qint64>(1, wholeNumber(js::jget(params, ListPage::kPerPage)).value_or(20));
    // Rounded up through the remainder, as adding perPage - 1 to n could overflow. An empty list
    // still has one page.
    p.lastPage = std::max<qint64>(1, n / p.perPage + (n % p.perPage != 0 ? 1 : 0));
    p.page = std::clamp<qint64>(wholeNumber(js::jget(params, ListPage::kPage)).value_or(1), 1, p.lastPage);
    // page <= lastPage keeps (page - 1) * perPage below n, so the product
    // cannot overflow however large the asked page size.
    p.from = std::min((p.page - 1) * p.perPage, n);
    // Limiting the size to what remains avoids from + perPage, which could overflow.
    p.to = p.from + std::min(p.perPage, n - p.from);
    return p;
}

} // namespace

ListPage ListPage::local(qint64 n, const std::function<js::Value(qint64)> &at, const Record &params)
{
    const Paging p = pagingOf(n, params);
    ListPage out;
    // Calls at only for the places shown, in ascending order.
    for (qint64 i = p.from; i < p.to; ++i)
        out.items.append(at(i));
    out.total = n;
    out.page = p.page;
    out.perPage = p.perPage;
    out.lastPage = p.lastPage;
    return out;
}

ListPage::Span ListPage::spanOf(qint64 n, const Record &params)
{
    const Paging p = pagingOf(n, params);
    return {p.from, p.to};
}

} // namespace vamlor::models
