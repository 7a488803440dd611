/*
 * Filters a search reply down to its map results and extracts its pager.
 */
#include "acc/views/search_reply_view.h"

namespace vamlor::acc {

js::List SearchReplyView::recordResults() const
{
    js::List out;
    for (const js::Value &v : results())
        if (v.isMap())
            out.append(v);
    return out;
}

std::optional<PageMetaView> PageMetaView::of(const js::Record &reply)
{
    const js::Value meta = reply.value(kMeta);
    // None lets a caller tell a missing pager from an empty one.
    if (!meta.isMap())
        return std::nullopt;
    return PageMetaView(meta.toMap());
}

} // namespace vamlor::acc
