/*
 * Turns single values into CSV fields. textField and figureField share quoted() and differ only in
 * whether a formula-like start gets an apostrophe, while numberField writes plain numbers bare and
 * passes the rest to textField.
 */
#include "core/format/csv_writer.h"

#include <QRegularExpression>

#include <cmath>

namespace vamlor::format::csv {
namespace {

bool startsLikeFormula(QStringView value)
{
    if (value.isEmpty())
        return false;
    switch (value.front().unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r':
        return true;
    default:
        return false;
    }
}

bool isPlainNumber(QStringView value)
{
    static const QRegularExpression pattern(
        QStringLiteral("^-?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?$"));
    if (!pattern.match(value.toString()).hasMatch())
        return false;
    // The pattern alone is not enough: "1e999" fits it but is too large for a double.
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number);
}

} // namespace

namespace {

QString quoted(QStringView value, bool guardFormula)
{
    QString out;
    // Room for two quotes and the apostrophe; doubled inner quotes may still make it grow.
    out.reserve(value.size() + 3);
    out += u'"';
    if (guardFormula && startsLikeFormula(value))
        out += u'\'';
    for (const QChar c : value) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
    return out;
}

} // namespace

QString textField(QStringView value)
{
    return quoted(value, true);
}

QString figureField(QStringView value)
{
    return quoted(value, false);
}

QString numberField(QStringView value)
{
    // "-3" stays bare, while "+5" does not fit the pattern and comes out quoted with an
    // apostrophe.
    return isPlainNumber(value) ? value.toString() : textField(value);
}

QByteArray fileBytes(const QString &text)
{
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += text.toUtf8();
    return bytes;
}

} // namespace vamlor::format::csv
