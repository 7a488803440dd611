#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>

// A tally of documents per party (a customer or a supplier), in the order
// the parties first appear, ranked by their total.
namespace vamlor::models::reports {

struct RankedParty
{
    QString name;
    int count = 0;
    double total = 0;
};

class PartyTally
{
public:
    // The first document of a key names its entry.
    void add(const QString &key, const QString &name, double amount)
    {
        auto it = index_.constFind(key);
        if (it == index_.cend()) {
            it = index_.insert(key, entries_.size());
            entries_.append({name, 0, 0});
        }
        RankedParty &e = entries_[*it];
        ++e.count;
        e.total += amount;
    }
    qsizetype size() const { return entries_.size(); }
    // Largest total first, equal totals in first-seen order; at most `limit`.
    QList<RankedParty> top(qsizetype limit) const
    {
        QList<RankedParty> out = entries_;
        std::stable_sort(out.begin(), out.end(),
                         [](const RankedParty &a, const RankedParty &b) { return a.total > b.total; });
        if (out.size() > limit)
            out.resize(limit);
        return out;
    }

private:
    QHash<QString, qsizetype> index_;
    QList<RankedParty> entries_;
};

} // namespace vamlor::models::reports
