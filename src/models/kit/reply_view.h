#pragma once

#include "acc/views/record_view.h"
#include "models/kit/list_page.h"

#include <optional>

namespace vamlor::models {

// The base of the typed views over the replies of the server's own services
// (the market, the warehouse, the on-duty roster), which never enter the
// books: the record readers, and the replies' own rules on top of them, so
// that a page draws a reply's fields without spelling a key.
class ReplyView : public acc::RecordView
{
public:
    explicit ReplyView(js::Record record) : RecordView(std::move(record)) {}

protected:
    // A nested object by the replies' rule (asMap): none for anything that is
    // no map, so a missing or mistyped sub-object never fails.
    std::optional<js::Record> object(QLatin1StringView key) const;
    // The text of a field that is given (js::present), none otherwise.
    std::optional<QString> givenText(QLatin1StringView key) const;
    // A list's elements as records (an element that is no map reads as an
    // empty one, so a row still shows).
    QList<js::Record> records(QLatin1StringView key) const;
    // The day and the time of day of an instant field, as the pages show them.
    QString day(QLatin1StringView key) const;
    QString timeOfDay(QLatin1StringView key) const;
};

// A page of a paged reply: its list under listKey, at the page size the list
// asked for (an integer "per_page", else 20).
ListPage replyPage(const js::Record &reply, const QString &listKey, const js::Record &params);

} // namespace vamlor::models
