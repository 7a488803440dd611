/*
 * Picks the request list out of a server reply and drops entries that are not maps.
 */
#include "acc/views/material_request_view.h"

namespace vamlor::acc {

js::List MaterialRequestView::requestsOf(const js::Record &reply)
{
    for (const QLatin1StringView key : {kRequests, kResults}) {
        const js::Value v = reply.value(key);
        // An empty "requests" list still wins over "results".
        if (!v.isArray())
            continue;
        js::List out;
        for (const js::Value &r : v.toArray())
            if (r.isMap())
                out.append(r);
        return out;
    }
    return {};
}

} // namespace vamlor::acc
