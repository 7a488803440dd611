/*
 * Parses a streamed list answer on a pool thread while the transport delivers it. Pieces are
 * queued under a mutex, and a single drain task feeds them to the JSON list stream, which calls
 * back once per list element so that it can be parsed and handed to the record reader. The first
 * problem stops the reading and is kept, not thrown, because it arises on the worker; end() waits
 * for the promise and then raises it on the caller's side. The shared state is owned jointly by
 * the reply and the running task, so either may go first.
 */
#include "core/api/list_reply.h"

#include "core/async/work_pool.h"
#include "core/js/json.h"
#include "core/js/json_list_stream.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <QCoro/QCoroFuture>

#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>

namespace vamlor::api {
namespace {

// Text waiting to be read: past the first figure the transport holds back,
// below the second it is asked for more.
constexpr qsizetype kHoldBackBytes = 4 * 1024 * 1024;
// The gap between the two figures avoids stopping and starting on each piece: once held back at 4
// MiB, the transport is not woken until the worker has brought the backlog under 1 MiB.
constexpr qsizetype kAskAgainBytes = 1024 * 1024;

} // namespace

// What the transport and the worker share. The worker is one pool task at a
// time, started when a piece arrives and none is running.
struct ListReply::Work : std::enable_shared_from_this<Work>
{
    enum class Problem { None, NotJson, Shape, Reader };

    Work(std::shared_ptr<RecordReader> reader, qsizetype maxRecordBytes)
        : records(std::move(reader)),
          stream(QStringLiteral("results"), maxRecordBytes, [this](js::JsonListStream::Element e) { element(e); })
    {
        promise.start();
    }

    // Worker side.
    std::shared_ptr<RecordReader> records;
    js::JsonListStream stream;
    Problem problem = Problem::None;
    QString message;
    std::exception_ptr readerError;

    std::mutex mutex;
    std::deque<QByteArray> queue; // guarded
    qsizetype queued = 0;          // guarded
    bool running = false;          // guarded
    bool ended = false;            // guarded
    bool finished = false;         // guarded
    std::atomic<bool> stopped{false};
    std::atomic<bool> heldBack{false};
    std::atomic<bool> abandoned{false};
    std::function<void()> wake;
    QPromise<void> promise;

    // Keeps the first problem only, so a later one that merely follows from it cannot replace the
    // cause that end() reports.
    void fail(Problem p, const QString &why)
    {
        if (problem == Problem::None) {
            problem = p;
            message = why;
        }
        stopped = true;
    }

    void element(js::JsonListStream::Element &e)
    {
        if (stopped)
            return;
        try {
            if (e.tooLong) {
                records->tooLong(e.index);
                return;
            }
            js::JsonParseResult parsed = js::parseJson(e.text);
            // Frees the raw text before the reader runs, so a large record is not held as text and
            // as parsed value together.
            e.text = QByteArray();
            if (!parsed.ok())
                return fail(Problem::NotJson, QStringLiteral("record %1 is not valid JSON: %2")
                                                  .arg(e.index)
                                                  .arg(parsed.error));
            if (!parsed.value.isMap())
                return fail(Problem::Shape,
                            QStringLiteral("`results` of a collection download holds a value that is not an object"));
            records->take(parsed.value.toMap());
        } catch (...) {
            // An exception must not leave the pool task; it is stored here and rethrown by end()
            // with its original type.
            readerError = std::current_exception();
            fail(Problem::Reader, {});
        }
    }

    void read(QByteArrayView piece)
    {
        if (stopped || stream.feed(piece))
            return;
        concluded(stream.outcome());
    }

    void concluded(js::JsonListStream::Outcome outcome)
    {
        using Outcome = js::JsonListStream::Outcome;
        switch (outcome) {
        // These outcomes record no problem, so end() returns normally for them.
        case Outcome::Reading:
        case Outcome::List:
        case Outcome::NoList:
            break;
        case Outcome::OtherKind:
            fail(Problem::Shape, QStringLiteral("`results` of a collection download is not a list (%1)")
                                     .arg(stream.error()));
            break;
        case Outcome::NotObject:
            fail(Problem::Shape, QStringLiteral("the answer of a collection download is not an object"));
            break;
        case Outcome::NotJson:
            fail(Problem::NotJson, stream.error());
            break;
        }
    }

    // Starts the worker unless one runs; call with the mutex held.
    void startLocked()
    {
        if (running || finished)
            return;
        running = true;
        async::startBelowInterface(async::workPool(), [self = shared_from_this()] { self->drain(); });
    }

    // Takes one piece per round and parses it without the mutex, so take() never waits for
    // parsing. Going idle and clearing `running` happen under the mutex, so a piece queued just
    // afterwards starts a new task and is not left behind.
    void drain()
    {
        for (;;) {
            QByteArray piece;
            {
                std::lock_guard lock(mutex);
                if (queue.empty() || abandoned) {
                    queue.clear();
                    queued = 0;
                    running = false;
                    if ((ended || abandoned) && !finished) {
                        finished = true;
                        // A body cut short shows only here, when the stream is told that nothing
                        // more will come; after a failure or an abandon that verdict no longer
                        // matters.
                        if (!stopped && !abandoned)
                            concluded(stream.finish());
                        promise.finish();
                    }
                    return;
                }
                piece = std::move(queue.front());
                queue.pop_front();
            }
            const bool wasStopped = stopped;
            read(piece);
            std::function<void()> wakeNow;
            {
                std::lock_guard lock(mutex);
                // Subtracted only after parsing, so the piece in hand still counts towards the
                // backlog.
                queued -= piece.size();
                // A transport waiting for room, or going on after a failure,
                // hears of it.
                if ((heldBack && queued < kAskAgainBytes) || (stopped && !wasStopped)) {
                    heldBack = false;
                    wakeNow = wake;
                }
            }
            // Called without the mutex, since the callback may ask wantsMore(), which locks it
            // again. It runs on the worker thread.
            if (wakeNow)
                wakeNow();
        }
    }
};

void GatheredRecords::take(js::Record record)
{
    records.append(std::move(record));
}

void GatheredRecords::tooLong(qsizetype index)
{
    throw std::length_error("record " + std::to_string(index) + " of the answer is longer than a record may be");
}

ListReply::ListReply(std::shared_ptr<RecordReader> records, qsizetype maxRecordBytes)
    : work_(std::make_shared<Work>(std::move(records), maxRecordBytes))
{
}

ListReply::~ListReply()
{
    abandon();
}

void ListReply::take(QByteArray piece)
{
    if (work_->stopped || piece.isEmpty())
        return;
    std::lock_guard lock(work_->mutex);
    work_->queued += piece.size();
    work_->queue.push_back(std::move(piece));
    work_->startLocked();
}

bool ListReply::wantsMore() const
{
    std::lock_guard lock(work_->mutex);
    if (work_->queued < kHoldBackBytes)
        return true;
    // Set under the same lock as the size check; otherwise the worker could drain the queue in
    // between and the wake would be missed.
    work_->heldBack = true;
    return false;
}

bool ListReply::failed() const
{
    return work_->stopped;
}

void ListReply::setWake(std::function<void()> wake)
{
    std::lock_guard lock(work_->mutex);
    work_->wake = std::move(wake);
}

QCoro::Task<> ListReply::end()
{
    {
        std::lock_guard lock(work_->mutex);
        work_->ended = true;
        // Needed even with an empty queue: for a body without any bytes, this task is the one that
        // finishes the promise.
        work_->startLocked();
    }
    QFuture<void> done = work_->promise.future();
    co_await done;
    // The worker is through: its fields are settled.
    switch (work_->problem) {
    case Work::Problem::None:
        co_return;
    case Work::Problem::NotJson:
        throw BodyNotJson(work_->message.toStdString());
    case Work::Problem::Shape:
        throw std::invalid_argument(work_->message.toStdString());
    case Work::Problem::Reader:
        std::rethrow_exception(work_->readerError);
    }
}

// Lets a running worker finish its current piece, then drops the queue. An idle worker is started
// once more so that the promise still finishes. Repeating the call, as the destructor may, does no
// harm.
void ListReply::abandon()
{
    work_->abandoned = true;
    std::lock_guard lock(work_->mutex);
    work_->wake = nullptr;
    work_->startLocked();
}

} // namespace vamlor::api
