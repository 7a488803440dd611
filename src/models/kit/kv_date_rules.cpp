#include "models/kit/kv_date_rules.h"

#include <QDateTime>
#include <QRegularExpression>

namespace vamlor::models {

namespace {

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

QString KvDateRules::display(const QString &value)
{
    if (value.size() < 10)
        return QString();
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!isAsciiDigit(value.at(i)))
            return QString();
    }
    if (value.at(4) != u'-' || value.at(7) != u'-')
        return QString();
    return value.mid(8, 2) + u'/' + value.mid(5, 2) + u'/' + value.left(4);
}

QDate KvDateRules::parseLocalDate(const QString &value)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
        R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch m = pattern.match(value);
    if (!m.hasMatch())
        return QDate();

    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    const QDate first(year, 1, 1);
    if (!first.isValid())
        return QDate();
    const QDate date = first.addMonths(month - 1).addDays(day - 1);

    qint64 timeMs = 0;
    timeMs += qint64(m.captured(4).toInt()) * 3600000;
    timeMs += qint64(m.captured(5).toInt()) * 60000;
    timeMs += qint64(m.captured(6).toInt()) * 1000;
    if (m.hasCaptured(7)) {
        // Milliseconds from the first three fraction digits.
        const QString fraction = QString(m.captured(7) + QStringLiteral("000")).left(3);
        timeMs += fraction.toInt();
    }

    if (!m.hasCaptured(8)) {
        const QDateTime local = QDateTime(date, QTime(0, 0)).addMSecs(timeMs);
        return local.isValid() ? local.date() : date;
    }
    qint64 offsetMs = 0;
    if (m.hasCaptured(9)) {
        offsetMs = qint64(m.captured(10).toInt()) * 3600000 + qint64(m.captured(11).toInt()) * 60000;
        if (m.captured(9) == u"-")
            offsetMs = -offsetMs;
    }
    const QDateTime utc = QDateTime(date, QTime(0, 0), Qt::UTC).addMSecs(timeMs - offsetMs);
    return utc.toLocalTime().date();
}

QDate KvDateRules::pickerInitialDate(const QString &value, const QDate &today)
{
    QDate date = parseLocalDate(value);
    if (!date.isValid())
        date = today;
    if (date < firstDate())
        return firstDate();
    if (date > lastDate())
        return lastDate();
    return date;
}

QString KvDateRules::isoText(const QDate &date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

} // namespace vamlor::models
