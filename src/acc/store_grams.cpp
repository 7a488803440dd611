#include "acc/store_grams.h"
#include "acc/store_collection.h"

#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <latch>
#include <limits>
#include <stdexcept>
#include <thread>

namespace vamlor::acc::store {

namespace {

constexpr quint64 kPairMark = quint64(1) << 32;

// The same threads file every build: threads made per build would each take
// an allocator arena of their own.
QThreadPool &slicePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(int(std::max(1u, std::thread::hardware_concurrency())));
        return p;
    }();
    return *pool;
}

} // namespace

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
    s.starts.push_back(at);
    s.items.resize(at);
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
    out->ids_.reserve(count);
    out->numbers_.reserve(count);
    for (qsizetype n = 0; n < count; ++n) {
        out->ids_.append(idAt(n));
        out->numbers_.insert(out->ids_.constLast(), quint32(n));
    }
    const qsizetype threads = std::max(1, slicePool().maxThreadCount());
    const qsizetype slices = std::clamp<qsizetype>(count / kSliceItems, 1, threads);
    out->slices_.resize(size_t(slices));
    auto bounds = [&](qsizetype s) {
        return std::pair{quint32(count * s / slices), quint32(count * (s + 1) / slices)};
    };
    std::vector<std::exception_ptr> failed(static_cast<size_t>(slices));
    std::latch done(std::ptrdiff_t(slices - 1));
    for (qsizetype s = 1; s < slices; ++s) {
        slicePool().start([&, s] {
            try {
                const auto [first, end] = bounds(s);
                out->slices_[size_t(s)] = fileSlice(first, end, recordAt, codesOf);
            } catch (...) {
                failed[size_t(s)] = std::current_exception();
            }
            done.count_down();
        });
    }
    try {
        const auto [first, end] = bounds(0);
        out->slices_[0] = fileSlice(first, end, recordAt, codesOf);
    } catch (...) {
        failed[0] = std::current_exception();
    }
    done.wait();
    for (const std::exception_ptr &e : failed)
        if (e)
            std::rethrow_exception(e);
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

std::optional<quint32> GramPostings::numberOf(const QString &id) const
{
    const auto it = numbers_.constFind(id);
    return it == numbers_.cend() ? std::nullopt : std::optional<quint32>(*it);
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

bool GramPostings::holds(quint64 code, quint32 n) const
{
    for (const Slice &s : slices_) {
        if (n < s.first || n >= s.end)
            continue;
        const auto [from, to] = s.itemsOf(code);
        return std::binary_search(from, to, n);
    }
    return false;
}

void SecondaryIndex::forEachId(const QString &text, const std::function<void(const QString &)> &visit) const
{
    if (const auto found = ids.constFind(text); found != ids.cend())
        for (const QString &id : *found)
            visit(id);
    if (!grams)
        return;
    if (const std::optional<quint64> code = gramCode(text)) {
        grams->forEach(*code, [&](quint32 n) {
            if (!dropped.contains(n))
                visit(grams->idAt(n));
        });
    }
}

qsizetype SecondaryIndex::countOf(const QString &text) const
{
    const auto found = ids.constFind(text);
    qsizetype n = found == ids.cend() ? 0 : found->size();
    if (!grams)
        return n;
    if (const std::optional<quint64> code = gramCode(text)) {
        n += grams->count(*code);
        for (const quint32 d : dropped)
            n -= grams->holds(*code, d) ? 1 : 0;
    }
    return n;
}

void SecondaryIndex::drop(const QString &id)
{
    if (grams)
        if (const std::optional<quint32> n = grams->numberOf(id))
            dropped.insert(*n);
}

} // namespace vamlor::acc::store
