#pragma once

#include "core/js/value.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace vamlor::models {

// The support team's contact rows of the about dialog, from the reply of
// "/contact-info". Links are built safely: only http and https web addresses
// open (a bare host gets "https://"), telephone and WhatsApp links carry
// only digits and "+", and the e-mail is percent-encoded in "mailto:". A
// value that gives no safe link is shown without one.
struct ContactRow
{
    QString label;
    QString value; // shown as plain text
    std::optional<QUrl> link;
};

class ContactRows
{
public:
    ContactRows() = delete;

    // The contact object of the reply; an empty one when it has none.
    static js::Record contactOf(const js::Value &reply);
    // The rows of the non-blank values, in their fixed order.
    static QList<ContactRow> rows(const js::Record &contact);

    // Every character but the ASCII digits and "+" removed.
    static QString digits(const QString &text);
    static std::optional<QUrl> phoneLink(const QString &phone);
    static std::optional<QUrl> whatsAppLink(const QString &number);
    static std::optional<QUrl> mailLink(const QString &email);
    static std::optional<QUrl> webLink(const QString &website);
    // The website as shown: without a leading lower-case "http://" or "https://".
    static QString shownWebsite(const QString &website);
};

} // namespace vamlor::models
