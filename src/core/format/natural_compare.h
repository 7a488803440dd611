#pragma once

#include <QStringView>

#include <string>
#include <string_view>

namespace vamlor::format {

// Orders texts the way people read shelf codes and item names: runs of ASCII
// digits compare by their numeric value ("دواء 2" before "دواء 10"), every
// other character by its UTF-16 code. Numbers of any length work (no
// overflow). When two texts differ only in leading zeros, the one with fewer
// zeros comes first, so the order stays total. Returns <0, 0 or >0.
int naturalCompare(QStringView a, QStringView b);

// For std::sort and friends.
inline bool naturalLess(QStringView a, QStringView b) { return naturalCompare(a, b) < 0; }

// The same order as a key made once per text, for sorting many texts: two
// keys compared as plain bytes (std::string_view::compare, memcmp) give the
// sign naturalCompare gives their texts, and so do their first bytes
// wherever those differ. appendNaturalKey adds one key to the end of a
// buffer, so the keys of a whole list can share one.
void appendNaturalKey(QStringView text, std::string &out);
std::string naturalKey(QStringView text);
inline int naturalKeyCompare(std::string_view a, std::string_view b)
{
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace vamlor::format
