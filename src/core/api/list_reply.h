#pragma once

#include "core/api/body_reader.h"
#include "core/js/value.h"

#include <QList>
#include <QString>

#include <memory>

namespace vamlor::api {

// Where the records of a streamed list answer go: one at a time, in the
// server's order, on a worker thread (never two at once).
class RecordReader
{
public:
    virtual ~RecordReader() = default;
    // May throw: the answer then counts as unreadable, with that error.
    virtual void take(js::Record record) = 0;
    // An element longer than the record limit, passed over unread; `index`
    // is its place in the list.
    virtual void tooLong(qsizetype index) = 0;
};

// Keeps every record, in order; a record over the limit fails the reading
// (std::length_error): for answers that are used whole or not at all.
class GatheredRecords final : public RecordReader
{
public:
    void take(js::Record record) override;
    void tooLong(qsizetype index) override;
    QList<js::Record> records;
};

// Reads the body of a list answer, an object whose `results` is a list of
// objects, while it streams: the text is split into its records and each is
// parsed and handed to the record reader off the interface thread, so the
// reply is never held whole and reading it costs the interface thread only
// the hand-over of its pieces. It holds at most a few MB of text not read
// yet; past that the transport leaves the rest in the network.
//
// end() throws BodyNotJson for a body that is not JSON (or is cut short), and
// std::invalid_argument for JSON of another shape: not an object, `results`
// not a list, or an element of it not an object. Missing or null `results`
// is an empty list.
class ListReply final : public BodyReader
{
public:
    ListReply(std::shared_ptr<RecordReader> records, qsizetype maxRecordBytes);
    ~ListReply() override;

    void take(QByteArray piece) override;
    bool wantsMore() const override;
    bool failed() const override;
    void setWake(std::function<void()> wake) override;
    QCoro::Task<> end() override;
    void abandon() override;

private:
    struct Work;
    std::shared_ptr<Work> work_;
};

} // namespace vamlor::api
