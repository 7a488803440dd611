/*
 * Delays a search until typing pauses, then keeps its results if they still fit the text. edit()
 * restarts the timer, whose timeout starts run(), and text_ is what run() compares a reply
 * against.
 */
#include "models/catalogue/atc_search.h"

#include "acc/views/search_reply_view.h"
#include "core/async/detach.h"

#include <QPointer>

namespace vamlor::models {

namespace {

std::optional<js::List> resultMaps(const js::Record &reply)
{
    return acc::SearchReplyView(reply).recordResults();
}

} // namespace

AtcSearch::AtcSearch(Search search, QObject *parent) : QObject(parent), search_(std::move(search))
{
    timer_.setSingleShot(true);
    timer_.setInterval(250);
    connect(&timer_, &QTimer::timeout, this, [this] { async::detach(run(text_)); });
}

void AtcSearch::edit(const QString &text)
{
    timer_.stop();
    text_ = text.trimmed();
    if (text_.isEmpty()) {
        clear();
        return;
    }
    timer_.start();
}

void AtcSearch::clear()
{
    if (!results_)
        return;
    results_.reset();
    emit changed();
}

void AtcSearch::reset()
{
    // Clearing the text also shuts out a search already under way: its non-empty text no longer
    // matches when the reply comes.
    results_.reset();
    text_.clear();
    timer_.stop();
}

QCoro::Task<> AtcSearch::run(QString text)
{
    // The object may be destroyed while the search is awaited, so self is tested before any member
    // is touched.
    QPointer<AtcSearch> self(this);
    try {
        auto task = search_(text);
        const js::Record reply = co_await std::move(task);
        if (!self || text != text_)
            co_return;
        results_ = resultMaps(reply);
        emit changed();
    } catch (...) {
        // A failed search changes nothing.
    }
}

} // namespace vamlor::models
