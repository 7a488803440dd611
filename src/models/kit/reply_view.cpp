/*
 * Gives derived views their readers for reply fields, each fetching the raw value by key and
 * passing it to a shared converter, and builds list pages from whole replies.
 */
#include "models/kit/reply_view.h"

#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/kit/reply_values.h"

namespace vamlor::models {

std::optional<js::Record> ReplyView::object(QLatin1StringView key) const
{
    return asMap(raw(key));
}

std::optional<QString> ReplyView::givenText(QLatin1StringView key) const
{
    const js::Value v = raw(key);
    if (!js::present(v))
        return std::nullopt;
    return js::jsStr(v);
}

QList<js::Record> ReplyView::records(QLatin1StringView key) const
{
    QList<js::Record> out;
    // No element is skipped, so rows keep the order and count of the list.
    for (const js::Value &v : list(key))
        out.append(v.toMap());
    return out;
}

QString ReplyView::day(QLatin1StringView key) const
{
    return js::shortDate(raw(key));
}

QString ReplyView::timeOfDay(QLatin1StringView key) const
{
    return js::shortTime(raw(key));
}

ListPage replyPage(const js::Record &reply, const QString &listKey, const js::Record &params)
{
    // The size comes from the request's parameters, not the reply; a text such as "50" is no
    // integer and gives 20.
    const js::Value asked = params.value(ListPage::kPerPage);
    return ListPage::fromJson(reply, listKey, {}, asked.isInteger() ? asked.toInteger() : 20);
}

} // namespace vamlor::models
