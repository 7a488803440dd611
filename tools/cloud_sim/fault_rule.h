#pragma once

#include <QByteArray>
#include <QString>

namespace vamlor::cloudsim {

// One scripted misbehaviour of the stand-in server. A rule matches a request
// by method (empty: any) and by the start of its path under the API root
// (empty: any), and acts on the next `remaining` matching requests (-1: until
// the rule is removed). The first rule that matches wins.
//
// Qt's HTTP stack (checked with 6.4) resends a request once when its
// connection closes before any byte of an answer arrived, whatever the method.
// So a drop is seen by the program only when the rule drops the resend too
// (a count of 2 or more), and a single drop after apply makes Qt send the
// write again: applied twice unless it carries an idempotency key.
struct FaultRule {
    enum class Action {
        Pass,           // handle normally (after the delay)
        Status,         // answer `status` with `body` without touching the state
        Hang,           // never answer; the connection is closed at stop()
        Drop,           // close the connection without an answer, nothing applied
        DropAfterApply, // apply the request, then close without an answer
        Drip,           // answer normally, `dripBytes` bytes every `dripEveryMs`
        Hold,           // wait until CloudSim::openHolds(), then handle normally
    };

    Action action = Action::Pass;
    QByteArray method;
    QString pathPrefix;
    int remaining = 1;
    int delayMs = 0;         // waited before the action, in milliseconds
    int status = 500;
    QByteArray body;         // answer text of a Status rule; JSON unless contentType says otherwise
    QByteArray contentType = "application/json; charset=utf-8";
    int dripBytes = 1;
    int dripEveryMs = 1000;

    static FaultRule answer(int status, QByteArray body = {})
    {
        FaultRule r;
        r.action = Action::Status;
        r.status = status;
        r.body = body.isEmpty() ? defaultBody(status) : std::move(body);
        return r;
    }
    // Status rule with a body that is not JSON (an HTML error page, broken text).
    static FaultRule answerRaw(int status, QByteArray body, QByteArray contentType)
    {
        FaultRule r = answer(status, std::move(body));
        r.contentType = std::move(contentType);
        return r;
    }
    static FaultRule delay(int ms)
    {
        FaultRule r;
        r.delayMs = ms;
        return r;
    }
    static FaultRule hang()
    {
        FaultRule r;
        r.action = Action::Hang;
        return r;
    }
    static FaultRule drop()
    {
        FaultRule r;
        r.action = Action::Drop;
        return r;
    }
    // A server that answers, but a little at a time: the answer's length is
    // announced at once, its bytes follow slowly.
    static FaultRule drip(int bytes, int everyMs)
    {
        FaultRule r;
        r.action = Action::Drip;
        r.dripBytes = bytes;
        r.dripEveryMs = everyMs;
        return r;
    }
    // A request kept at the door until the test lets it in: what happens
    // while a write is out, with no timer to guess.
    static FaultRule hold()
    {
        FaultRule r;
        r.action = Action::Hold;
        return r;
    }
    static FaultRule dropAfterApply()
    {
        FaultRule r;
        r.action = Action::DropAfterApply;
        return r;
    }

    FaultRule &on(QByteArray m, QString prefix)
    {
        method = std::move(m);
        pathPrefix = std::move(prefix);
        return *this;
    }
    FaultRule &onPath(QString prefix)
    {
        pathPrefix = std::move(prefix);
        return *this;
    }
    FaultRule &times(int n)
    {
        remaining = n;
        return *this;
    }
    FaultRule &always()
    {
        remaining = -1;
        return *this;
    }
    FaultRule &after(int ms)
    {
        delayMs = ms;
        return *this;
    }

    bool matches(const QByteArray &m, const QString &path) const
    {
        return remaining != 0 && (method.isEmpty() || method == m) && path.startsWith(pathPrefix);
    }

    static QByteArray defaultBody(int status)
    {
        return QByteArray(R"({"message":"simulated failure )") + QByteArray::number(status) + "\"}";
    }
};

} // namespace vamlor::cloudsim
