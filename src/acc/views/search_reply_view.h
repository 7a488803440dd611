#pragma once

#include "acc/views/record_view.h"

#include <optional>

namespace vamlor::acc {

// A typed view over a server's search reply (the catalogue's materials, the
// ATC codes, the customers' lookup): its "results" list.
class SearchReplyView : public RecordView
{
public:
    static constexpr QLatin1StringView kResults{"results"};

    explicit SearchReplyView(js::Record record) : RecordView(std::move(record)) {}

    // The results as given; empty when "results" is no list.
    js::List results() const { return list(kResults); }
    // Only the results that are maps (records), in order.
    js::List recordResults() const;
};

// A typed view over the pager of a paged server reply (its "meta" map): the
// figures as the server gave them, for the list page's whole-number reading.
class PageMetaView : public RecordView
{
public:
    static constexpr QLatin1StringView kMeta{"meta"};
    static constexpr QLatin1StringView kTotal{"total"};
    static constexpr QLatin1StringView kPage{"page"};
    static constexpr QLatin1StringView kPerPage{"per_page"};
    static constexpr QLatin1StringView kLastPage{"last_page"};

    explicit PageMetaView(js::Record meta) : RecordView(std::move(meta)) {}
    // The reply's pager, when it carries one as a map.
    static std::optional<PageMetaView> of(const js::Record &reply);

    js::Value total() const { return raw(kTotal); }
    js::Value page() const { return raw(kPage); }
    js::Value perPage() const { return raw(kPerPage); }
    js::Value lastPage() const { return raw(kLastPage); }
};

// A typed view over one hit of the ATC code search: its code and name.
class AtcCodeHitView : public RecordView
{
public:
    static constexpr QLatin1StringView kCode{"code"};
    static constexpr QLatin1StringView kName{"name"};

    explicit AtcCodeHitView(js::Record record) : RecordView(std::move(record)) {}

    QString code() const { return text(kCode); }
    QString name() const { return text(kName); }
};

} // namespace vamlor::acc
