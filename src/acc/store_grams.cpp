/*
 * Turns texts of one or two UTF-16 units into numbers and files record numbers under them, in flat
 * arrays that are only read once built. build cuts the records into consecutive ranges and has
 * fileSlice file each on its own, so a record lives in exactly one slice. Every lookup goes slice
 * by slice through itemsOf, and since slices follow record order and each list ascends, results
 * come out ascending without a merge.
 */
#include "acc/store_grams.h"
#include "acc/store_collection.h"


#include <algorithm>
#include <limits>
#include <stdexcept>

namespace vamlor::acc::store {

namespace {

// Bit 32 lies just above the two 16-bit units of a pair, so a pair whose first unit is zero still
// differs from the single letter.
constexpr quint64 kPairMark = quint64(1) << 32;

} // namespace

// "a" gives 0x61 and "ab" gives 0x100610062: the first unit sits in bits 16 to 31, the second in
// bits 0 to 15.
std::optional<quint64> gramCode(QStringView text)
{
    if (text.size() == 1)
        return quint64(text.at(0).unicode());
    if (text.size() == 2)
        return kPairMark | (quint64(text.at(0).unicode()) << 16) | quint64(text.at(1).unicode());
    return std::nullopt;
}

QString gramText(quint64 code)
{
    if (code & kPairMark) {
        const QChar pair[] = {QChar(char16_t((code >> 16) & 0xFFFF)), QChar(char16_t(code & 0xFFFF))};
        return QString(pair, 2);
    }
    return QString(QChar(char16_t(code & 0xFFFF)));
}

// Works as a counting sort: the first walk counts the records of each gram, the counts become
// start places, and the second walk drops each record number into its place.
GramPostings::Slice GramPostings::fileSlice(quint32 first, quint32 end,
                                            const std::function<js::Record(qsizetype)> &recordAt,
                                            const GramCodes &codesOf)
{
    Slice s;
    s.first = first;
    s.end = end;
    std::vector<quint64> grams;
    auto gramsAt = [&](quint32 n) {
        grams.clear();
        codesOf(recordAt(n), grams);
        // codesOf may repeat a gram, and a repeat left in would file the record twice under it and
        // spoil count.
        std::sort(grams.begin(), grams.end());
        grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
    };
    // Two walks, the grams made twice: the numbers are then written once,
    // each to its place. Memory written for the first time is what a build
    // spends most on, not the making of grams.
    QHash<quint64, quint32> seen; // gram -> its place in `codes`
    std::vector<quint64> codes;
    std::vector<quint32> counts;
    for (quint32 n = first; n < end; ++n) {
        gramsAt(n);
        for (const quint64 g : grams) {
            const auto it = seen.constFind(g);
            if (it != seen.cend()) {
                ++counts[*it];
                continue;
            }
            seen.insert(g, quint32(codes.size()));
            codes.push_back(g);
            counts.push_back(1);
        }
    }
    // codes and counts stay in the order grams were first seen, which is what `seen` points into;
    // only this list of places is sorted, so that s.codes ascends for the binary search in
    // itemsOf.
    std::vector<quint32> order(codes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = quint32(i);
    std::sort(order.begin(), order.end(), [&codes](quint32 a, quint32 b) { return codes[a] < codes[b]; });
    std::vector<quint32> next(codes.size()); // where the next number of each gram goes
    s.codes.reserve(codes.size());
    s.starts.reserve(codes.size() + 1);
    quint32 at = 0;
    for (const quint32 i : order) {
        s.codes.push_back(codes[i]);
        s.starts.push_back(at);
        next[i] = at;
        at += counts[i];
    }
    // One start more than there are grams, so the last list finds its end at starts[i + 1] like
    // the others. Counts of 2, 1 and 3 give starts 0, 2, 3, 6.
    s.starts.push_back(at);
    s.items.resize(at);
    // This walk must meet the same grams as the first, since the places were counted from that
    // one. Going up through the records is what leaves each list ascending.
    for (quint32 n = first; n < end; ++n) {
        gramsAt(n);
        for (const quint64 g : grams)
            s.items[next[seen.value(g)]++] = n;
    }
    return s;
}

std::shared_ptr<const GramPostings> GramPostings::build(qsizetype count,
                                                        const std::function<QString(qsizetype)> &idAt,
                                                        const std::function<js::Record(qsizetype)> &recordAt,
                                                        const GramCodes &codesOf)
{
    if (quint64(count) > std::numeric_limits<quint32>::max())
        throw std::length_error("too many records for a lookup of grams");
    auto out = std::make_shared<GramPostings>();
    QStringList ids;
    ids.reserve(count);
    for (qsizetype n = 0; n < count; ++n)
        ids.append(idAt(n));
    out->ids_ = std::make_unique<IdNumbers>(std::move(ids));
    // At least one slice even for no records, so the divisions below hold. With a helper thread to
    // spare, 3,000 records make two slices, [0, 1500) and [1500, 3000).
    const qsizetype slices = sliceCount(count, kSliceItems);
    out->slices_.resize(size_t(slices));
    runSlices(slices, [&](qsizetype s) {
        const auto first = quint32(count * s / slices);
        const auto end = quint32(count * (s + 1) / slices);
        // Each slice writes only its own element of a vector sized beforehand, so the threads need
        // no lock.
        out->slices_[size_t(s)] = fileSlice(first, end, recordAt, codesOf);
    });
    return out;
}

std::pair<const quint32 *, const quint32 *> GramPostings::Slice::itemsOf(quint64 code) const
{
    const auto at = std::lower_bound(codes.cbegin(), codes.cend(), code);
    if (at == codes.cend() || *at != code)
        return {nullptr, nullptr};
    const size_t i = size_t(at - codes.cbegin());
    return {items.data() + starts[i], items.data() + starts[i + 1]};
}

void GramPostings::forEach(quint64 code, const std::function<void(quint32)> &visit) const
{
    for (const Slice &s : slices_) {
        const auto [from, to] = s.itemsOf(code);
        for (const quint32 *n = from; n != to; ++n)
            visit(*n);
    }
}

qsizetype GramPostings::count(quint64 code) const
{
    qsizetype n = 0;
    for (const Slice &s : slices_) {
        const auto [from, to] = s.itemsOf(code);
        n += to - from;
    }
    return n;
}

void GramPostings::forEachUnderAll(const std::vector<quint64> &codes,
                                   const std::function<void(quint32)> &visit) const
{
    using Range = std::pair<const quint32 *, const quint32 *>;
    std::vector<Range> ranges(codes.size());
    for (const Slice &s : slices_) {
        // No grams at all match nothing, and ranges[0] below needs at least one. A gram missing
        // from this slice rules out the whole slice.
        bool none = codes.empty();
        for (size_t i = 0; i < codes.size() && !none; ++i) {
            ranges[i] = s.itemsOf(codes[i]);
            none = ranges[i].first == ranges[i].second;
        }
        if (none)
            continue;
        // The order is made afresh for each slice, as a gram rare in one may be common in the
        // next; ranges is refilled from codes each time.
        std::sort(ranges.begin(), ranges.end(),
                  [](const Range &a, const Range &b) { return a.second - a.first < b.second - b.first; });
        // Each list ascends: a look into another starts where the last ended
        // and strides on, as the next number is mostly near.
        for (const quint32 *n = ranges[0].first; n != ranges[0].second; ++n) {
            bool everywhere = true;
            for (size_t i = 1; i < ranges.size() && everywhere; ++i) {
                // Held by reference, so the advance of `from` lasts to the next number walked.
                auto &[from, to] = ranges[i];
                size_t stride = 1;
                // Looking for 55 in 10, 20 .. 80, `from` steps to 20, then to 40, and stops
                // because four further on is 80; the search from 40 to 80 then lands on 60, so 55
                // is not there.
                while (from + stride < to && from[stride] < *n) {
                    from += stride;
                    stride *= 2;
                }
                from = std::lower_bound(from, from + std::min<ptrdiff_t>(ptrdiff_t(stride) + 1, to - from), *n);
                everywhere = from != to && *from == *n;
            }
            if (everywhere)
                visit(*n);
        }
    }
}

bool GramPostings::holds(quint64 code, quint32 n) const
{
    for (const Slice &s : slices_) {
        // The slices' ranges do not overlap, so the first that covers n settles the answer; a
        // number past the last record is in none.
        if (n < s.first || n >= s.end)
            continue;
        const auto [from, to] = s.itemsOf(code);
        return std::binary_search(from, to, n);
    }
    return false;
}

} // namespace vamlor::acc::store
