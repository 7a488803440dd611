#pragma once

#include <QString>

namespace vamlor::js {

// A count written in figures and the noun it counts, as Arabic agrees them:
// the plural after 3 to 10 (and after 103 to 110, 203 to 210...), the
// singular after every other number. countedNoun(6, "عملية", "عمليات") is
// "6 عمليات"; 11 and 1 take "عملية".
QString countedNoun(qint64 count, const QString &singular, const QString &plural);

} // namespace vamlor::js
