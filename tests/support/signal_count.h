#pragma once

#include <QObject>

#include <memory>

namespace vamlor::test {

// How many times a signal was sent.
struct Count
{
    template<typename Sender, typename Signal>
    Count(Sender *sender, Signal signal) : n(std::make_shared<int>(0))
    {
        QObject::connect(sender, signal, sender, [c = n] { ++*c; });
    }
    qsizetype size() const { return *n; }
    std::shared_ptr<int> n;
};

} // namespace vamlor::test
