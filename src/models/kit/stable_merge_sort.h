#pragma once

#include <QList>

#include <utility>

namespace vamlor::models {

// A stable sort for comparators that are not strict weak orders (dates that
// cannot be read compare equal to every other): std::stable_sort may do
// anything with those. This plain top-down merge only ever asks "does the
// right one come strictly before the left one", so equal and incomparable
// elements keep their first-seen order and nothing is lost or repeated.
// `before(a, b)`: a goes strictly before b.
template<typename T, typename Before>
void stableMergeSort(QList<T> &list, Before before)
{
    const qsizetype n = list.size();
    if (n < 2)
        return;
    QList<T> buffer(list);
    // Bottom-up widths give the same merges as the top-down split of powers
    // of two, without recursion.
    QList<T> *from = &list;
    QList<T> *to = &buffer;
    for (qsizetype width = 1; width < n; width *= 2) {
        for (qsizetype lo = 0; lo < n; lo += 2 * width) {
            const qsizetype mid = std::min(lo + width, n);
            const qsizetype hi = std::min(lo + 2 * width, n);
            qsizetype i = lo;
            qsizetype j = mid;
            qsizetype k = lo;
            while (i < mid && j < hi) {
                if (before((*from)[j], (*from)[i]))
                    (*to)[k++] = (*from)[j++];
                else
                    (*to)[k++] = (*from)[i++];
            }
            while (i < mid)
                (*to)[k++] = (*from)[i++];
            while (j < hi)
                (*to)[k++] = (*from)[j++];
        }
        std::swap(from, to);
    }
    if (from != &list)
        list = std::move(*from);
}

} // namespace vamlor::models
