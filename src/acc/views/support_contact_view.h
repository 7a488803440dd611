#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over the support team's contact card as the server sends it
// (the "contact" of its reply). Each text is trimmed; absent and null read "".
class SupportContactView : public RecordView
{
public:
    static constexpr QLatin1StringView kContact{"contact"};
    static constexpr QLatin1StringView kPhone{"phone"};
    static constexpr QLatin1StringView kWhatsApp{"whatsapp"};
    static constexpr QLatin1StringView kEmail{"email"};
    static constexpr QLatin1StringView kWebsite{"website"};
    static constexpr QLatin1StringView kAddress{"address"};
    static constexpr QLatin1StringView kHours{"hours"};

    explicit SupportContactView(js::Record contact) : RecordView(std::move(contact)) {}
    // The contact card of a reply; empty when the reply has none as a map.
    static js::Record of(const js::Value &reply);

    QString phone() const { return text(kPhone).trimmed(); }
    QString whatsApp() const { return text(kWhatsApp).trimmed(); }
    QString email() const { return text(kEmail).trimmed(); }
    QString website() const { return text(kWebsite).trimmed(); }
    QString address() const { return text(kAddress).trimmed(); }
    QString hours() const { return text(kHours).trimmed(); }
};

} // namespace vamlor::acc
