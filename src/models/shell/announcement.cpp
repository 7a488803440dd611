#include "models/shell/announcement.h"

#include "core/js/js_values.h"

namespace vamlor::models {
namespace {

bool isActive(const js::Value &v)
{
    return (v.isBool() && v.toBool()) || (v.isInteger() && v.toInteger() == 1) || (v.isDouble() && v.toDouble() == 1);
}

} // namespace

quint32 Announcement::severityColor(const QString &severity)
{
    if (severity == u"warning")
        return 0xFFF57C00;
    if (severity == u"critical")
        return 0xFFE53935;
    return 0xFF1976D2;
}

QString Announcement::tagText() const
{
    if (severity == u"warning")
        return QStringLiteral("تنبيه");
    if (severity == u"critical")
        return QStringLiteral("هام");
    return QStringLiteral("معلومة");
}

std::optional<quint32> Announcement::parseColor(const js::Value &value)
{
    if (!value.isString())
        return std::nullopt;
    QString text = value.toString();
    if (!text.startsWith(u'#'))
        return std::nullopt;
    text.remove(0, 1);
    if (text.size() == 3) {
        QString doubled;
        for (const QChar c : text)
            doubled += QString(2, c);
        text = doubled;
    }
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex)
            return std::nullopt;
    }
    // Longer texts keep their last six digits.
    bool ok = false;
    const quint32 rgb = text.right(6).toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return 0xFF000000u | (rgb & 0xFFFFFFu);
}

std::optional<Announcement> Announcement::fromReply(const js::Value &reply, bool onLoginScreen)
{
    if (!reply.isMap())
        return std::nullopt;
    const js::Value a = reply.toMap().value(QLatin1StringView("announcement"));
    if (!a.isMap())
        return std::nullopt;
    const js::Record m = a.toMap();
    if (!isActive(m.value(QLatin1StringView("is_active"))))
        return std::nullopt;
    Announcement out;
    out.id = js::jsStr(m.value(QLatin1StringView("id")));
    if (m.value(QLatin1StringView("id")).isUndefined())
        out.id = QStringLiteral("null");
    const js::Value message = m.value(QLatin1StringView("message"));
    out.message = message.isString() ? message.toString() : QString();
    const js::Value severity = m.value(QLatin1StringView("severity"));
    out.severity = severity.isString() && (severity.toString() == u"warning" || severity.toString() == u"critical")
                       ? severity.toString()
                       : QStringLiteral("info");
    out.background = parseColor(m.value(QLatin1StringView("bg_color"))).value_or(severityColor(out.severity));
    out.textColor = parseColor(m.value(QLatin1StringView("text_color"))).value_or(0xFFFFFFFFu);
    const js::Value size = m.value(QLatin1StringView("font_size"));
    const double defaultSize = onLoginScreen ? 13.6 : 13.1;
    out.fontSize = size.isInteger() || size.isDouble() ? size.toDouble() : defaultSize;
    if (!(out.fontSize > 0 && out.fontSize < 200))
        out.fontSize = defaultSize;
    out.bold = m.value(QLatin1StringView("font_bold")) != js::Value(false);
    const js::Value family = m.value(QLatin1StringView("font_family"));
    if (family.isString() && !family.toString().trimmed().isEmpty())
        out.fontFamily = family.toString();
    return out;
}

std::optional<LoginPopup> LoginPopup::fromReply(const js::Value &reply)
{
    if (!reply.isMap())
        return std::nullopt;
    const js::Value p = reply.toMap().value(QLatin1StringView("popup"));
    if (!p.isMap())
        return std::nullopt;
    const js::Record m = p.toMap();
    if (!isActive(m.value(QLatin1StringView("is_active"))))
        return std::nullopt;
    const js::Value url = m.value(QLatin1StringView("image_url"));
    return LoginPopup{js::jsStr(m.value(QLatin1StringView("id"))), url.isString() ? url.toString() : QString()};
}

QString LoginPopup::seenKey(const QString &pharmacyId)
{
    return QStringLiteral("kv_seen_login_popup_") + pharmacyId;
}

} // namespace vamlor::models
