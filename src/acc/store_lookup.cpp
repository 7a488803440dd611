/*
 * Answers which records are filed under a text by joining two parts: `ids`, sets of ids filed one
 * at a time, and at most one bulk form used at a time, `grams` or `texts`, which speaks in record
 * numbers. The bulk form is never edited; drop puts a number into `dropped`, and the walks and
 * counts of records pass over it. wantsRebuild tells when so much has been written that the bulk
 * form is worth making again.
 */
#include "acc/store_collection.h"

#include <algorithm>

namespace vamlor::acc::store {

namespace {

// A bulk form is made again once this many of its records were written
// since, or a tenth of them when that is more: each write then costs a
// little more to look past.
constexpr qsizetype kRewrittenBound = 4'096;

} // namespace

// Null while there is no bulk form; the walks below use the pointer only from inside a bulk form's
// own visit.
const IdNumbers *SecondaryIndex::numbers() const
{
    if (grams)
        return &grams->ids();
    return texts ? &texts->ids() : nullptr;
}

void SecondaryIndex::forEachId(const QString &text, const std::function<void(const QString &)> &visit) const
{
    if (const auto found = ids.constFind(text); found != ids.cend())
        for (const QString &id : *found)
            visit(id);
    const IdNumbers *numbered = numbers();
    auto visitKept = [&](quint32 n) {
        if (!dropped.contains(n))
            visit(numbered->idAt(n));
    };
    if (texts)
        texts->forEach(text, visitKept);
    else if (grams)
        if (const std::optional<quint64> code = gramCode(text))
            grams->forEach(*code, visitKept);
}

// With 1 id in the set, 500 in bulk and 3 dropped, 2 of them under this text, the answer is 1 +
// 500 - 2 = 499.
qsizetype SecondaryIndex::countOf(const QString &text) const
{
    const auto found = ids.constFind(text);
    qsizetype n = found == ids.cend() ? 0 : found->size();
    std::optional<quint64> code;
    qsizetype bulk = 0;
    if (texts) {
        bulk = texts->count(text);
    } else if (grams) {
        code = gramCode(text);
        bulk = code ? grams->count(*code) : 0;
    }
    // Past this point bulk is above zero, so with grams `code` surely holds a value and may be
    // read.
    if (bulk == 0 || dropped.isEmpty())
        return n + bulk;
    // Whichever is shorter is walked: the records dropped, or those filed.
    if (dropped.size() <= bulk) {
        for (const quint32 d : dropped)
            bulk -= (texts ? texts->holds(text, d) : grams->holds(*code, d)) ? 1 : 0;
        return n + bulk;
    }
    auto countKept = [&](quint32 k) { n += dropped.contains(k) ? 0 : 1; };
    if (texts)
        texts->forEach(text, countKept);
    else
        grams->forEach(*code, countKept);
    return n;
}

// No texts give no records, not all of them.
void SecondaryIndex::forEachIdUnderAll(const QStringList &under,
                                       const std::function<void(const QString &)> &visit) const
{
    if (under.size() <= 1) {
        if (!under.isEmpty())
            forEachId(under.first(), visit);
        return;
    }
    // A record written since the bulk form was made is filed one at a time
    // under all its texts, and what the bulk form holds of it no longer
    // counts: the two parts never give the same record.
    const QSet<QString> *fewest = nullptr;
    // One text without a set means no singly filed record is under them all, so that part is
    // skipped and only the bulk form is asked.
    for (const QString &text : under) {
        const auto found = ids.constFind(text);
        if (found == ids.cend()) {
            fewest = nullptr;
            break;
        }
        if (!fewest || found->size() < fewest->size())
            fewest = &*found;
    }
    // A set here means the loop above found every text, so constFind below cannot miss.
    if (fewest)
        for (const QString &id : *fewest)
            if (std::all_of(under.cbegin(), under.cend(),
                            [&](const QString &text) { return ids.constFind(text)->contains(id); }))
                visit(id);
    const IdNumbers *numbered = numbers();
    auto visitKept = [&](quint32 n) {
        if (!dropped.contains(n))
            visit(numbered->idAt(n));
    };
    if (grams) {
        std::vector<quint64> codes;
        for (const QString &text : under) {
            const std::optional<quint64> code = gramCode(text);
            // A text of another length has no gram, so no record in this form can be under all of
            // them.
            if (!code)
                return;
            codes.push_back(*code);
        }
        std::sort(codes.begin(), codes.end());
        codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
        grams->forEachUnderAll(codes, visitKept);
    } else if (texts) {
        // The walk costs as much as its list is long, so the text with the fewest records is
        // walked and the others are asked by binary search.
        const auto rarest = std::min_element(under.cbegin(), under.cend(), [&](const QString &a, const QString &b) {
            return texts->count(a) < texts->count(b);
        });
        texts->forEach(*rarest, [&](quint32 n) {
            if (std::all_of(under.cbegin(), under.cend(), [&](const QString &text) { return texts->holds(text, n); }))
                visitKept(n);
        });
    }
}

// A single text goes to countOf, which can often answer from list lengths without visiting a
// record.
qsizetype SecondaryIndex::countUnderAll(const QStringList &under) const
{
    if (under.size() == 1)
        return countOf(under.first());
    qsizetype n = 0;
    forEachIdUnderAll(under, [&n](const QString &) { ++n; });
    return n;
}

// Marks only the bulk form's entry and leaves `ids` alone. An id the bulk form does not know
// changes nothing, and dropping one twice counts once.
void SecondaryIndex::drop(const QString &id)
{
    if (const IdNumbers *numbered = numbers())
        if (const std::optional<quint32> n = numbered->numberOf(id))
            dropped.insert(*n);
}

// Does not look at `dropped`, so true can be given for a text whose records have all been dropped,
// while false is certain.
bool SecondaryIndex::mayHold(const QString &text) const
{
    if (ids.contains(text))
        return true;
    if (texts)
        return texts->count(text) > 0;
    if (grams)
        if (const std::optional<quint64> code = gramCode(text))
            return grams->count(*code) > 0;
    return false;
}

// A text present in both parts is visited twice, and one whose bulk records were all dropped is
// still visited.
void SecondaryIndex::forEachText(const std::function<void(QStringView)> &visit) const
{
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        visit(it.key());
    if (texts)
        for (quint32 t = 0; t < quint32(texts->textCount()); ++t)
            visit(texts->textAt(t));
}

qsizetype SecondaryIndex::textCount() const
{
    return ids.size() + (texts ? texts->textCount() : 0);
}

// The larger of the two, not their sum: a rewritten record can be both filed again and dropped,
// and would count twice.
qsizetype SecondaryIndex::writtenSince() const
{
    return std::max(filedSince, dropped.size());
}

bool SecondaryIndex::wantsRebuild() const
{
    const IdNumbers *numbered = numbers();
    if (!numbered)
        return false;
    // For 20,000 records the bound of 4,096 decides, being more than a tenth; for 100,000 it is
    // the tenth, so the 10,001st write asks for a rebuild.
    return writtenSince() > std::max(kRewrittenBound, numbered->size() / 10);
}

} // namespace vamlor::acc::store
