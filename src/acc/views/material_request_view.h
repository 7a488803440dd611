#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over one of the pharmacy's requests to add a material to the
// shared catalogue, as the server lists them.
class MaterialRequestView : public RecordView
{
public:
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kStatus{"status"};
    static constexpr QLatin1StringView kCreatedAt{"created_at"};

    // The server's list of requests names it "requests" (older servers
    // "results").
    static constexpr QLatin1StringView kRequests{"requests"};
    static constexpr QLatin1StringView kResults{"results"};

    explicit MaterialRequestView(js::Record record) : RecordView(std::move(record)) {}
    // The requests of a list reply: the first of its "requests" and
    // "results" that is a list, its maps only; none when neither is a list.
    static js::List requestsOf(const js::Record &reply);

    QString name() const { return text(kName); }
    // The review status as the server gave it ("pending", "approved",
    // "rejected" or another value shown as it is).
    js::Value status() const { return raw(kStatus); }
    // The instant the request was made, as given, for the date functions.
    js::Value createdAt() const { return raw(kCreatedAt); }
};

} // namespace vamlor::acc
