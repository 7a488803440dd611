#pragma once

// A lookup whose texts are single letters and pairs of letters (the grams a
// search narrows its candidates by), held in bulk: a record has dozens of
// grams, and twenty thousand records filed one text at a time into sets of
// ids cost over a million small allocations. Here they are flat sorted
// arrays of numbers, made in slices on several threads.

#include "acc/store_postings.h"
#include "core/js/value.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vamlor::acc::store {

// A text of one or two UTF-16 units as a number, none for another length:
// the two lengths never give the same number.
std::optional<quint64> gramCode(QStringView text);
QString gramText(quint64 code);

// The grams of a record, appended to `out` (repeats allowed).
using GramCodes = std::function<void(const js::Record &, std::vector<quint64> &out)>;

// The records of a collection filed under their grams as they were at one
// moment; never changed once made, so copies of the books share it.
class GramPostings
{
public:
    // Files `count` records, the record of number n being recordAt(n) and
    // its id idAt(n); both are called on several threads at once.
    static std::shared_ptr<const GramPostings> build(qsizetype count, const std::function<QString(qsizetype)> &idAt,
                                                     const std::function<js::Record(qsizetype)> &recordAt,
                                                     const GramCodes &codesOf);

    // The number of the record with this id, none when it was not filed.
    const IdNumbers &ids() const { return *ids_; }
    // The numbers of the records filed under the gram, ascending.
    void forEach(quint64 code, const std::function<void(quint32)> &visit) const;
    qsizetype count(quint64 code) const;
    bool holds(quint64 code, quint32 n) const;
    // The numbers of the records filed under every one of the grams,
    // ascending: the shortest list is walked, the others looked into.
    void forEachUnderAll(const std::vector<quint64> &codes, const std::function<void(quint32)> &visit) const;

    // Records a slice files at least: fewer are filed on the calling thread.
    static constexpr qsizetype kSliceItems = 1'024;

private:
    // The records [first, end) by gram: codes ascending, the numbers of
    // codes[i] at items[starts[i] .. starts[i + 1]).
    struct Slice
    {
        quint32 first = 0;
        quint32 end = 0;
        std::vector<quint64> codes;
        std::vector<quint32> starts;
        std::vector<quint32> items;
        std::pair<const quint32 *, const quint32 *> itemsOf(quint64 code) const;
    };
    static Slice fileSlice(quint32 first, quint32 end, const std::function<js::Record(qsizetype)> &recordAt,
                           const GramCodes &codesOf);
    std::unique_ptr<IdNumbers> ids_;
    std::vector<Slice> slices_;
};

} // namespace vamlor::acc::store
