#pragma once

#include <QList>
#include <QString>

namespace vamlor::js {

// A double as JavaScript's String() lays it out: the shortest digits that read
// back to the same double, in fixed notation from 1e-6 up to 1e21 and in
// exponent form ("1e-7", "1e+21") outside. Integral doubles below 2^53 print as
// integers ("5", "-0" prints "0"); from 2^53 up to 1e21 they keep ".0".
QString jsNumberText(double value);

// The plain text form of a double used to compare identifiers: like
// jsNumberText, except that every integral double below 1e21 keeps ".0", so
// the double 5.0 reads "5.0" and never equals the text "5".
QString plainNumberText(double value);

// Appends jsNumberText(value) as UTF-8 to out, without building a QString.
// The JSON writer uses this on every number it writes.
void appendJsNumberUtf8(double value, std::string &out);

// Money to the cent, half away from zero, on the decimal the double stands for
// (its shortest digits): 1.005 gives 1.01 and -2.675 gives -2.68, although
// both are stored a hair below their halves in binary. Every amount that
// reaches the books goes through this one rule. A value that is not finite,
// or too large to carry cents, comes back as it was.
double roundMoney(double value);

// An amount split over parts in proportion to their weights, every part to
// the cent and the parts adding up to exactly roundMoney(amount): each part
// is rounded by itself, and the cents that rounding leaves over go to the
// part of the largest weight (the last of equal ones), whose share they
// change least. Weights not above 0 take nothing; with no positive weight
// every part is 0.
QList<double> spreadMoney(double amount, const QList<double> &weights);

} // namespace vamlor::js
