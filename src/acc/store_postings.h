#pragma once

// A lookup of texts held in bulk: the texts a collection's records are found
// under (references, customers, days, stock items), each kept once, and the
// records under each as a sorted array of numbers. Filing three years of
// journal entries one text at a time into sets of ids cost hundreds of
// megabytes and millions of small allocations; here it is a few arrays,
// made in slices on several threads.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

namespace vamlor::acc::store {

// The threads every bulk lookup is made on: threads made per build would
// each take an allocator arena of their own.
QThreadPool &slicePool();
// Runs work(s) for s in [0, slices), slice 0 on the calling thread, the
// others on the pool; the first failure is thrown again once all ended.
void runSlices(qsizetype slices, const std::function<void(qsizetype)> &work);
// How many slices `count` records are cut into: none smaller than `least`.
qsizetype sliceCount(qsizetype count, qsizetype least);

// The ids of the records a bulk lookup filed, numbered from 0 in the order
// given. The ids share their text with the collection's; the way back from
// an id to its number is an open table of numbers, not a hash of strings.
class IdNumbers
{
public:
    explicit IdNumbers(QStringList ids);
    std::optional<quint32> numberOf(QStringView id) const;
    const QString &idAt(quint32 n) const { return ids_.at(n); }
    qsizetype size() const { return ids_.size(); }

private:
    QStringList ids_;
    std::vector<quint32> table_; // a number, or kFree; size a power of two
};

// Texts, each held once in one buffer, numbered in the order added.
class TextTable
{
public:
    // The number of the text, added when it is new.
    quint32 add(QStringView text);
    std::optional<quint32> find(QStringView text) const;
    QStringView textAt(quint32 n) const;
    qsizetype size() const { return qsizetype(ends_.size()); }
    // Gives back the room kept for texts to come.
    void squeeze();

private:
    void grow();
    std::vector<char16_t> units_;
    std::vector<quint32> ends_; // text n is units_[ends_[n - 1] .. ends_[n])
    std::vector<quint32> table_;
};

// The records of a collection filed under their texts as they were at one
// moment; never changed once made, so copies of the books share it.
class TextPostings
{
public:
    // Files `count` records, the texts of record n being keysAt(n) (repeats
    // allowed) and its id idAt(n); keysAt is called on several threads. The
    // records filed under some text are numbered in the order given.
    static std::shared_ptr<const TextPostings> build(qsizetype count, const std::function<QString(qsizetype)> &idAt,
                                                     const std::function<QStringList(qsizetype)> &keysAt);

    const IdNumbers &ids() const { return *ids_; }
    // The numbers of the records filed under the text, ascending.
    void forEach(QStringView text, const std::function<void(quint32)> &visit) const;
    qsizetype count(QStringView text) const;
    bool holds(QStringView text, quint32 n) const;
    // Every text some record was filed under.
    qsizetype textCount() const { return texts_.size(); }
    QStringView textAt(quint32 t) const { return texts_.textAt(t); }

    // Records a slice files at least: fewer are filed on the calling thread.
    static constexpr qsizetype kSliceItems = 4'096;

private:
    std::pair<const quint32 *, const quint32 *> itemsOf(QStringView text) const;
    std::unique_ptr<IdNumbers> ids_;
    TextTable texts_;
    std::vector<quint32> starts_; // the numbers under text t: items_[starts_[t] .. starts_[t + 1])
    std::vector<quint32> items_;
};

} // namespace vamlor::acc::store
