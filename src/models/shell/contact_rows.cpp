/*
 * Turns the contact record of a reply into labelled rows for display, some with a link to open.
 * contactOf() takes the record out of the reply; rows() walks it and asks one link builder for
 * each field that can have a link. A builder that refuses a value answers nullopt, and the row
 * then stays in the list without a link.
 */
#include "models/shell/contact_rows.h"

#include "acc/views/support_contact_view.h"
#include "core/js/js_values.h"

#include <QRegularExpression>

namespace vamlor::models {

js::Record ContactRows::contactOf(const js::Value &reply)
{
    return acc::SupportContactView::of(reply);
}

QString ContactRows::digits(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        // Digits of other scripts, such as Arabic-Indic ones, fail this test and are dropped along
        // with blanks and brackets. "+90 (532) 11" becomes "+9053211".
        if ((c >= u'0' && c <= u'9') || c == u'+')
            out += c;
    }
    return out;
}

std::optional<QUrl> ContactRows::phoneLink(const QString &phone)
{
    const QString d = digits(phone);
    if (d.isEmpty())
        return std::nullopt;
    return QUrl(QStringLiteral("tel:") + d);
}

std::optional<QUrl> ContactRows::whatsAppLink(const QString &number)
{
    QString d = digits(number);
    if (const qsizetype plus = d.indexOf(u'+'); plus >= 0)
        d.remove(plus, 1);
    d.remove(u'+');
    if (d.isEmpty())
        return std::nullopt;
    return QUrl(QStringLiteral("https://wa.me/") + d);
}

std::optional<QUrl> ContactRows::mailLink(const QString &email)
{
    const QString trimmed = email.trimmed();
    // One address: a local part, "@" and a domain, no blanks or controls.
    static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s]+$"));
    if (!shape.match(trimmed).hasMatch())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(QString::fromLatin1(QUrl::toPercentEncoding(trimmed, "@")), QUrl::StrictMode);
    return url;
}

std::optional<QUrl> ContactRows::webLink(const QString &website)
{
    QString text = website.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (!scheme.match(text).hasMatch())
        text = QStringLiteral("https://") + text;
    const QUrl url(text, QUrl::StrictMode);
    const QString s = url.scheme().toLower();
    if (!url.isValid() || (s != u"http" && s != u"https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString ContactRows::shownWebsite(const QString &website)
{
    static const QRegularExpression scheme(QStringLiteral("^https?://"));
    QString shown = website;
    return shown.remove(scheme);
}

QList<ContactRow> ContactRows::rows(const js::Record &contact)
{
    const acc::SupportContactView card(contact);
    QList<ContactRow> out;
    if (const QString v = card.phone(); !v.isEmpty())
        out.append({QStringLiteral("📞 الهاتف"), v, phoneLink(v)});
    if (const QString v = card.whatsApp(); !v.isEmpty())
        out.append({QStringLiteral("💬 واتساب"), v, whatsAppLink(v)});
    if (const QString v = card.email(); !v.isEmpty())
        out.append({QStringLiteral("✉️ البريد"), v, mailLink(v)});
    // The link is built from the full value, because the shown text may have lost its scheme.
    if (const QString v = card.website(); !v.isEmpty())
        out.append({QStringLiteral("🌐 الموقع"), shownWebsite(v), webLink(v)});
    if (const QString v = card.address(); !v.isEmpty())
        out.append({QStringLiteral("📍 العنوان"), v, std::nullopt});
    if (const QString v = card.hours(); !v.isEmpty())
        out.append({QStringLiteral("🕘 أوقات الدعم"), v, std::nullopt});
    return out;
}

} // namespace vamlor::models
