#include "acc/store_postings.h"

#include "core/async/work_pool.h"

#include <QHashFunctions>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <latch>
#include <limits>
#include <stdexcept>

namespace vamlor::acc::store {

namespace {

constexpr quint32 kFree = std::numeric_limits<quint32>::max();

size_t hashOf(QStringView text)
{
    return qHash(text, size_t(0));
}

// An open table of numbers sized for `count` of them, about half full.
std::vector<quint32> freeTable(qsizetype count)
{
    size_t size = 16;
    while (size < size_t(count) * 2)
        size *= 2;
    return std::vector<quint32>(size, kFree);
}

// The place of `text` in an open table whose numbers stand for textAt(n):
// the place holding its number, or the free place it would take.
template<typename TextAt>
size_t placeOf(const std::vector<quint32> &table, QStringView text, const TextAt &textAt)
{
    const size_t mask = table.size() - 1;
    for (size_t at = hashOf(text) & mask;; at = (at + 1) & mask) {
        const quint32 n = table[at];
        if (n == kFree || textAt(n) == text)
            return at;
    }
}

void checkFits(quint64 count, const char *what)
{
    if (count >= kFree)
        throw std::length_error(what);
}

} // namespace

QThreadPool &slicePool()
{
    static QThreadPool *const pool = async::newWorkerPool(QStringLiteral("vamlor slices"), async::helperThreads());
    return *pool;
}

qsizetype sliceCount(qsizetype count, qsizetype least)
{
    // The thread that builds takes a slice, the pool's helpers the others:
    // a lookup built on the work pool after start-up then never takes the
    // processor the interface types on.
    const qsizetype threads = 1 + async::helperThreads();
    return std::clamp<qsizetype>(count / std::max<qsizetype>(1, least), 1, threads);
}

void runSlices(qsizetype slices, const std::function<void(qsizetype)> &work)
{
    std::vector<std::exception_ptr> failed(static_cast<size_t>(slices));
    std::latch done(std::ptrdiff_t(slices - 1));
    for (qsizetype s = 1; s < slices; ++s) {
        async::startBelowInterface(slicePool(), [&, s] {
            try {
                work(s);
            } catch (...) {
                failed[size_t(s)] = std::current_exception();
            }
            done.count_down();
        });
    }
    try {
        work(0);
    } catch (...) {
        failed[0] = std::current_exception();
    }
    done.wait();
    for (const std::exception_ptr &e : failed)
        if (e)
            std::rethrow_exception(e);
}

IdNumbers::IdNumbers(QStringList ids) : ids_(std::move(ids))
{
    checkFits(quint64(ids_.size()), "too many records for a lookup");
    table_ = freeTable(ids_.size());
    const auto textAt = [this](quint32 n) { return QStringView(ids_.at(n)); };
    for (qsizetype n = 0; n < ids_.size(); ++n) {
        const size_t at = placeOf(table_, ids_.at(n), textAt);
        if (table_[at] == kFree) // a repeated id keeps its first number
            table_[at] = quint32(n);
    }
}

std::optional<quint32> IdNumbers::numberOf(QStringView id) const
{
    const quint32 n = table_[placeOf(table_, id, [this](quint32 k) { return QStringView(ids_.at(k)); })];
    return n == kFree ? std::nullopt : std::optional<quint32>(n);
}

QStringView TextTable::textAt(quint32 n) const
{
    const quint32 from = n == 0 ? 0 : ends_[n - 1];
    return QStringView(units_.data() + from, qsizetype(ends_[n] - from));
}

void TextTable::grow()
{
    table_ = freeTable(qsizetype(table_.size()));
    for (quint32 n = 0; n < quint32(ends_.size()); ++n)
        table_[placeOf(table_, textAt(n), [this](quint32 k) { return textAt(k); })] = n;
}

void TextTable::squeeze()
{
    units_.shrink_to_fit();
    ends_.shrink_to_fit();
}

std::optional<quint32> TextTable::find(QStringView text) const
{
    if (table_.empty())
        return std::nullopt;
    const quint32 n = table_[placeOf(table_, text, [this](quint32 k) { return textAt(k); })];
    return n == kFree ? std::nullopt : std::optional<quint32>(n);
}

quint32 TextTable::add(QStringView text)
{
    if (table_.size() < (ends_.size() + 1) * 2)
        grow();
    const size_t at = placeOf(table_, text, [this](quint32 k) { return textAt(k); });
    if (table_[at] != kFree)
        return table_[at];
    checkFits(quint64(units_.size()) + quint64(text.size()), "too much text for a lookup");
    checkFits(quint64(ends_.size()) + 1, "too many texts for a lookup");
    units_.insert(units_.end(), text.utf16(), text.utf16() + text.size());
    ends_.push_back(quint32(units_.size()));
    table_[at] = quint32(ends_.size() - 1);
    return table_[at];
}

std::shared_ptr<const TextPostings> TextPostings::build(qsizetype count,
                                                        const std::function<QString(qsizetype)> &idAt,
                                                        const std::function<QStringList(qsizetype)> &keysAt)
{
    checkFits(quint64(count), "too many records for a lookup");
    auto out = std::make_shared<TextPostings>();

    // Each slice numbers its own texts and keeps the texts of each record
    // by those numbers; the slices' texts are then numbered once for all,
    // and each slice writes its records' numbers to their places. Only the
    // records filed under some text are numbered (a lookup by customer
    // files the few sales that name one).
    struct Slice
    {
        quint32 first = 0;
        quint32 end = 0;
        TextTable texts;
        std::vector<quint32> counts;  // records under each of the slice's texts
        std::vector<quint32> filed;   // the records filed under some text
        std::vector<quint32> codes;   // the slice's text numbers of each of them, one after the other
        std::vector<quint32> ends;    // filed[k]'s are codes[ends[k - 1] .. ends[k])
        std::vector<quint32> next;    // where the next number of each text goes
        quint32 firstNumber = 0;      // the number of filed[0]
    };
    const qsizetype slices = sliceCount(count, kSliceItems);
    std::vector<Slice> parts(static_cast<size_t>(slices));
    runSlices(slices, [&](qsizetype s) {
        Slice &p = parts[size_t(s)];
        p.first = quint32(count * s / slices);
        p.end = quint32(count * (s + 1) / slices);
        for (quint32 n = p.first; n < p.end; ++n) {
            const size_t from = p.codes.size();
            for (const QString &text : keysAt(n))
                p.codes.push_back(p.texts.add(text));
            if (p.codes.size() == from)
                continue;
            std::sort(p.codes.begin() + qsizetype(from), p.codes.end());
            p.codes.erase(std::unique(p.codes.begin() + qsizetype(from), p.codes.end()), p.codes.end());
            p.counts.resize(size_t(p.texts.size()), 0);
            for (size_t i = from; i < p.codes.size(); ++i)
                ++p.counts[p.codes[i]];
            p.filed.push_back(n);
            p.ends.push_back(quint32(p.codes.size()));
        }
    });
    QStringList ids;
    qsizetype filed = 0;
    for (const Slice &p : parts)
        filed += qsizetype(p.filed.size());
    ids.reserve(filed);
    std::vector<quint64> counts;
    std::vector<std::vector<quint32>> global(parts.size()); // a slice's text number -> the lookup's
    for (size_t s = 0; s < parts.size(); ++s) {
        Slice &p = parts[s];
        p.firstNumber = quint32(ids.size());
        for (const quint32 n : p.filed)
            ids.append(idAt(n));
        global[s].resize(size_t(p.texts.size()));
        for (quint32 t = 0; t < quint32(p.texts.size()); ++t) {
            const quint32 g = out->texts_.add(p.texts.textAt(t));
            if (g >= counts.size())
                counts.resize(g + 1, 0);
            counts[g] += p.counts[t];
            global[s][t] = g;
        }
    }
    out->ids_ = std::make_unique<IdNumbers>(std::move(ids));
    out->texts_.squeeze();
    out->starts_.resize(counts.size() + 1);
    quint64 at = 0;
    for (size_t g = 0; g < counts.size(); ++g) {
        out->starts_[g] = quint32(at);
        at += counts[g];
        checkFits(at, "too many entries for a lookup");
    }
    out->starts_.back() = quint32(at);
    out->items_.resize(at);
    std::vector<quint32> cursor(out->starts_.begin(), out->starts_.end() - 1);
    for (size_t s = 0; s < parts.size(); ++s) {
        Slice &p = parts[s];
        p.next.resize(p.counts.size());
        for (size_t t = 0; t < p.counts.size(); ++t) {
            p.next[t] = cursor[global[s][t]];
            cursor[global[s][t]] += p.counts[t];
        }
    }
    runSlices(slices, [&](qsizetype s) {
        Slice &p = parts[size_t(s)];
        quint32 from = 0;
        for (size_t k = 0; k < p.filed.size(); ++k) {
            const quint32 number = p.firstNumber + quint32(k);
            for (quint32 i = from; i < p.ends[k]; ++i)
                out->items_[p.next[p.codes[i]]++] = number;
            from = p.ends[k];
        }
        p = Slice(); // its memory back before the others end
    });
    return out;
}

std::pair<const quint32 *, const quint32 *> TextPostings::itemsOf(QStringView text) const
{
    const std::optional<quint32> t = texts_.find(text);
    if (!t)
        return {nullptr, nullptr};
    return {items_.data() + starts_[*t], items_.data() + starts_[*t + 1]};
}

void TextPostings::forEach(QStringView text, const std::function<void(quint32)> &visit) const
{
    const auto [from, to] = itemsOf(text);
    for (const quint32 *n = from; n != to; ++n)
        visit(*n);
}

qsizetype TextPostings::count(QStringView text) const
{
    const auto [from, to] = itemsOf(text);
    return to - from;
}

bool TextPostings::holds(QStringView text, quint32 n) const
{
    const auto [from, to] = itemsOf(text);
    return std::binary_search(from, to, n);
}

} // namespace vamlor::acc::store
