/*
 * Builds the reminder link in three steps: the phone number is reduced to digits, the names are
 * wrapped in direction isolates and set into the Arabic message, and the message is
 * percent-encoded as the text parameter. The number goes into the path unencoded, which works
 * because normalizePhoneForWhatsapp lets nothing but ASCII digits through.
 */
#include "core/files/whatsapp.h"

#include "core/js/js_values.h"

#include <QUrl>

namespace vamlor::files {
namespace {

// encodeURIComponent: UTF-8, every byte percent-encoded except ASCII letters,
// digits and - _ . ! ~ * ' ( ).
QString encodeUriComponent(const QString &text)
{
    // toPercentEncoding already leaves letters, digits and - . _ ~ alone; the second argument adds
    // the five other characters that encodeURIComponent keeps.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

} // namespace

QString normalizePhoneForWhatsapp(const js::Value &value)
{
    QString digits;
    // Characters that are no digit in these three ranges are dropped, so "+", spaces and dashes
    // vanish. An Arabic-Indic three, U+0663, becomes '0' + 3, the ASCII "3".
    for (const QChar c : js::escStr(value)) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            digits += c;
        else if (u >= 0x0660 && u <= 0x0669)
            digits += QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9)
            digits += QChar(u'0' + (u - 0x06F0));
    }
    // The double zero must go first: "00963912" becomes "963912", while the single-zero step alone
    // would make it "9630963912". A national "0912" becomes "963912".
    if (digits.startsWith(QLatin1String("00")))
        digits.remove(0, 2);
    if (digits.startsWith(u'0'))
        digits.replace(0, 1, QStringLiteral("963"));
    return digits;
}

QString bidiIsolate(const js::Value &value)
{
    return QChar(0x2068) + js::escStr(value) + QChar(0x2069);
}

QString whatsappReminderLink(const js::Record &reminder, const js::Record &pharmacySettings)
{
    js::Value name = js::jget(pharmacySettings, QLatin1StringView("name"));
    // A settings map without a name is a pharmacy without a name; the absent
    // marker alone would count as truthy.
    if (name.isUndefined())
        name = js::Value(nullptr);
    const QString pharmacy = bidiIsolate(js::truthy(name) ? name : js::Value(QStringLiteral("الصيدلية")));
    const QString customer = bidiIsolate(js::jget(reminder, QLatin1StringView("customerName")));
    const QString item = bidiIsolate(js::jget(reminder, QLatin1StringView("itemName")));
    const QString message =
        QStringLiteral("مرحباً بكم ") + customer + QStringLiteral("\n\nنود تذكيرك بأن دواءك ") + item +
        QStringLiteral(" يقارب على النفاد. لحفاظك على انتظام خطتك العلاجية وضمان عدم انقطاع الدواء، يسعدنا "
                       "توفيره لك في صيدلية ") +
        pharmacy +
        QStringLiteral(".\n\nيمكنك زيارتنا في الصيدلية أو التواصل معنا لتجهيزه لك مسبقاً ليصبح جاهزاً للاستلام فور "
                       "وصولك.\n\nنتمنى لك دوام الصحة والعافية،، > صيدلية ") +
        pharmacy;
    return QLatin1String(kWhatsappBase) + normalizePhoneForWhatsapp(js::jget(reminder, QLatin1StringView("customerPhone"))) +
           QStringLiteral("?text=") + encodeUriComponent(message);
}

} // namespace vamlor::files
