#pragma once

#include <QString>

#include <functional>
#include <map>

namespace vamlor::api {

// The requests of one piece of work that is worth something only whole (a
// full download of the books). Once one of them is given up (no answer: the
// connection failed, or a time-out ended it), the others stop too, at once,
// and later ones fail without being sent: a download from a server that has
// stopped answering ends within one request's limit, not after each request
// in turn has waited out its own.
//
// UI thread only. Shared (std::shared_ptr) by the requests that take part.
class RequestGroup
{
public:
    // Stops the group: the requests running end as unanswered, and so do
    // later ones. The first reason given is kept.
    void stop(const QString &reason);
    bool isStopped() const { return stopped_; }
    // What stopped it, for the console.
    const QString &reason() const { return reason_; }

    // Calls `onStop` when the group stops while the returned number is not
    // released; at once when it has stopped already.
    int whenStopped(std::function<void()> onStop);
    void release(int handle);

private:
    bool stopped_ = false;
    QString reason_;
    int nextHandle_ = 1;
    std::map<int, std::function<void()>> waiting_;
};

} // namespace vamlor::api
