#pragma once

#include "core/js/value.h"

#include <QString>

namespace vamlor::js {

// A number as the books store it: an integral double below 2^53 becomes an
// integer (so 5.0 is kept and sent as 5, as JavaScript would), anything else
// stays the double it is.
Value jn(double x);
// jn for a double value; every other value comes back unchanged.
Value jn(const Value &x);

// A pharmacy id as the books compare it: a text of a plain optional sign and
// ASCII digits that fits 64 bits becomes that integer ("12" and 12 name one
// pharmacy); any other text stays text.
Value normPid(const QString &text);
// A text goes through normPid(text); any other value comes back as it is.
Value normPid(const Value &pid);
// The pharmacy id as text for keys and file names: jsStr, "null" for none.
QString pidText(const Value &pharmacyId);

} // namespace vamlor::js
