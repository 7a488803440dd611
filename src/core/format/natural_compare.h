#pragma once

#include <QStringView>

namespace vamlor::format {

// Orders texts the way people read shelf codes and item names: runs of ASCII
// digits compare by their numeric value ("دواء 2" before "دواء 10"), every
// other character by its UTF-16 code. Numbers of any length work (no
// overflow). When two texts differ only in leading zeros, the one with fewer
// zeros comes first, so the order stays total. Returns <0, 0 or >0.
int naturalCompare(QStringView a, QStringView b);

// For std::sort and friends.
inline bool naturalLess(QStringView a, QStringView b) { return naturalCompare(a, b) < 0; }

} // namespace vamlor::format
