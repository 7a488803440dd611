/*
 * Gives accounts their places through two lookups. A text account is first sought by its UTF-8
 * bytes in an open-addressed table, so a repeat needs no QString. A miss, or an account that is
 * not text, is read as a code and sought in a QHash, which appends new codes and so hands out the
 * next place.
 */
#include "acc/account_places.h"

#include <algorithm>
#include <bit>

namespace vamlor::acc {

namespace {

// FNV-1a: codes are a few bytes, which it hashes in a few steps.
quint32 hashOf(QByteArrayView bytes)
{
    quint32 h = 2166136261u;
    for (const char ch : bytes)
        h = (h ^ uchar(ch)) * 16777619u;
    return h;
}

} // namespace

qsizetype AccountPlaces::placeOf(const js::PackedValue &account)
{
    const std::optional<QByteArrayView> text = account.utf8();
    if (!text)
        return placeOfCode(codeText_(account.value()));
    const quint32 hash = hashOf(*text);
    // The table is empty until the first text is filed, and size - 1 would then wrap around.
    if (!slots_.empty()) {
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask; slots_[i] != 0; i = (i + 1) & mask) {
            const Known &k = known_[size_t(slots_[i] - 1)];
            if (k.hash == hash && QByteArrayView(k.text) == *text)
                return k.place;
        }
    }
    const qsizetype place = placeOfCode(codeText_(account.value()));
    known_.push_back({text->toByteArray(), hash, place});
    // At most half the slots are taken, so every probe meets a free one and ends. The ninth text
    // finds 16 < 18 and grows the table to bit_ceil(36) = 64; grow() files the new text too.
    if (slots_.size() < known_.size() * 2)
        grow();
    else {
        const size_t mask = slots_.size() - 1;
        size_t i = hash & mask;
        while (slots_[i] != 0)
            i = (i + 1) & mask;
        slots_[i] = qsizetype(known_.size());
    }
    return place;
}

qsizetype AccountPlaces::placeOfCode(const QString &code)
{
    if (const auto it = byCode_.constFind(code); it != byCode_.cend())
        return it.value();
    byCode_.insert(code, codes_.size());
    codes_.append(code);
    return codes_.size() - 1;
}

void AccountPlaces::grow()
{
    slots_.assign(std::bit_ceil(std::max<size_t>(16, known_.size() * 4)), 0);
    const size_t mask = slots_.size() - 1;
    for (size_t n = 0; n < known_.size(); ++n) {
        size_t i = known_[n].hash & mask;
        while (slots_[i] != 0)
            i = (i + 1) & mask;
        slots_[i] = qsizetype(n + 1);
    }
}

} // namespace vamlor::acc
