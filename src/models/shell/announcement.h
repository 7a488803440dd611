#pragma once

#include "core/js/value.h"

#include <QString>
#include <QtGlobal>


#include <optional>

namespace vamlor::models {

// The operator's announcement as the bar shows it, read from the reply of
// "/announcements/active". Server colours and fonts that do not parse fall
// back to the severity's colour, white, the variant's size and the default
// family; the message is shown as plain text.
struct Announcement
{
    QString id;          // text form; "null" when absent
    QString message;
    QString severity;    // "info", "warning" or "critical"
    quint32 background = 0; // ARGB, opaque
    quint32 textColor = 0xFFFFFFFF;
    double fontSize = 0;
    bool bold = true;
    std::optional<QString> fontFamily;

    QString tagText() const;

    // None unless the reply is an object whose announcement is an object
    // with is_active true or the number 1.
    static std::optional<Announcement> fromReply(const js::Value &reply, bool onLoginScreen);
    // Only "#" with 3 or 6 (or more) hexadecimal digits gives a colour: 3
    // digits are doubled, the low 24 bits are kept, the alpha is opaque.
    static std::optional<quint32> parseColor(const js::Value &value);
    static quint32 severityColor(const QString &severity);
};

// The login pop-up of "/login-popups/active": shown once per id and pharmacy.
struct LoginPopup
{
    QString id;
    QString imageUrl;

    static std::optional<LoginPopup> fromReply(const js::Value &reply);
    static QString seenKey(const QString &pharmacyId);
};

} // namespace vamlor::models
