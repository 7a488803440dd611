/*
 * Turns server replies into the announcement bar's and login pop-up's display values. Both readers
 * give none for a missing or inactive entry. In an announcement, a wrongly typed or unusable field
 * gets a default instead of spoiling the rest, and its severity is settled first because the
 * background falls back to it.
 */
#include "models/shell/announcement.h"

#include "acc/views/announcement_view.h"
#include "core/js/js_values.h"

namespace vamlor::models {

// Colours are 0xAARRGGBB with full alpha. A severity other than the two named ones gets the blue
// of "info".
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
    // The short form repeats each digit: "#abc" becomes "aabbcc" and ends as 0xFFAABBCC.
    if (text.size() == 3) {
        QString doubled;
        for (const QChar c : text)
            doubled += QString(2, c);
        text = doubled;
    }
    if (text.isEmpty())
        return std::nullopt;
    // Checks the whole text, including digits that are cut off below, so "#zz112233" gives none.
    // It is also stricter than toUInt, which in base 16 accepts a "0x" prefix.
    for (const QChar c : text) {
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex)
            return std::nullopt;
    }
    // Longer texts keep their last six digits.
    bool ok = false;
    // "#12345678" is read as "345678", giving 0xFF345678: leading digits, such as an alpha, are
    // dropped.
    const quint32 rgb = text.right(6).toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return 0xFF000000u | (rgb & 0xFFFFFFu);
}

std::optional<Announcement> Announcement::fromReply(const js::Value &reply, bool onLoginScreen)
{
    const std::optional<acc::AnnouncementView> m = acc::AnnouncementView::announcementOf(reply);
    if (!m || !m->isActive())
        return std::nullopt;
    Announcement out;
    out.id = m->idText();
    const js::Value message = m->message();
    out.message = message.isString() ? message.toString() : QString();
    const js::Value severity = m->severity();
    // Narrows the severity to three values, so tagText() and severityColor() agree on what they
    // are given.
    out.severity = severity.isString() && (severity.toString() == u"warning" || severity.toString() == u"critical")
                       ? severity.toString()
                       : QStringLiteral("info");
    out.background = parseColor(m->bgColor()).value_or(severityColor(out.severity));
    out.textColor = parseColor(m->textColor()).value_or(0xFFFFFFFFu);
    const js::Value size = m->fontSize();
    const double defaultSize = onLoginScreen ? 13.6 : 13.1;
    // Only a real number counts; a size sent as the text "20" takes the default of the screen in
    // question.
    out.fontSize = size.isInteger() || size.isDouble() ? size.toDouble() : defaultSize;
    // Written as a negated range so that NaN falls back too. Both ends are excluded: 0 and 200
    // give the default, 199 stays.
    if (!(out.fontSize > 0 && out.fontSize < 200))
        out.fontSize = defaultSize;
    out.bold = m->bold();
    const js::Value family = m->fontFamily();
    // A blank family leaves the optional empty, which means the default font. Trimming serves the
    // test only; the name is kept as sent.
    if (family.isString() && !family.toString().trimmed().isEmpty())
        out.fontFamily = family.toString();
    return out;
}

std::optional<LoginPopup> LoginPopup::fromReply(const js::Value &reply)
{
    const std::optional<acc::AnnouncementView> m = acc::AnnouncementView::popupOf(reply);
    if (!m || !m->isActive())
        return std::nullopt;
    const js::Value url = m->imageUrl();
    return LoginPopup{js::jsStr(m->raw(acc::AnnouncementView::kId)), url.isString() ? url.toString() : QString()};
}

// The key carries the pharmacy but not the pop-up's id, so there is one entry per pharmacy.
QString LoginPopup::seenKey(const QString &pharmacyId)
{
    return QStringLiteral("kv_seen_login_popup_") + pharmacyId;
}

} // namespace vamlor::models
