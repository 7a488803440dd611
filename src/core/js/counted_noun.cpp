/*
 * Chooses a noun's form by the count's last two digits.
 */
#include "core/js/counted_noun.h"

#include <cstdlib>

namespace vamlor::js {

QString countedNoun(qint64 count, const QString &singular, const QString &plural)
{
    // The sign is dropped: -105 gives 5, plural; 100 gives 0, singular.
    const qint64 lastTwo = std::llabs(count) % 100;
    return QString::number(count) + u' ' + (lastTwo >= 3 && lastTwo <= 10 ? plural : singular);
}

} // namespace vamlor::js
