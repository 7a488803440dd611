#pragma once

#include <QByteArray>

#include <QCoro/QCoroTask>

#include <functional>
#include <stdexcept>

namespace vamlor::api {

// Takes the body of a successful answer piece by piece as it arrives, in
// place of the transport keeping it whole: a reply that grows with the books
// is read while it streams, and never held as one text.
//
// The transport calls take(), wantsMore() and failed() on the UI thread; the
// reader may do its work elsewhere and calls the wake function (from any
// thread) once wantsMore() or failed() may have changed, so that a transport
// that held back reads on.
class BodyReader
{
public:
    virtual ~BodyReader() = default;

    // The next piece, in order.
    virtual void take(QByteArray piece) = 0;
    // Whether the reader can take more now; while it cannot, the transport
    // leaves the rest of the body with the network.
    virtual bool wantsMore() const = 0;
    // The reader found the body to be no answer it can read: the transport
    // stops the request.
    virtual bool failed() const = 0;
    // Set by the transport before the first piece.
    virtual void setWake(std::function<void()> wake) = 0;
    // The body is complete. Finishes once every piece is read; throws what
    // was wrong with it (BodyNotJson when it was not JSON at all).
    virtual QCoro::Task<> end() = 0;
    // The answer will not complete (the request failed): stop reading.
    virtual void abandon() = 0;
};

// A success whose body is not JSON: not an answer of the API (a captive
// portal's page, a proxy), so it counts as no answer at all.
class BodyNotJson : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace vamlor::api
