#pragma once

#include "acc/views/record_view.h"

#include <optional>

namespace vamlor::acc {

// A typed view over the notice the server may show above every page (the
// "announcement" of its reply) or once on the login screen (its "popup").
// Values are handed on as sent, for the announcement's own parsing of
// colours and sizes; a notice is shown only while active.
class AnnouncementView : public RecordView
{
public:
    static constexpr QLatin1StringView kAnnouncement{"announcement"};
    static constexpr QLatin1StringView kPopup{"popup"};
    static constexpr QLatin1StringView kIsActive{"is_active"};
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kMessage{"message"};
    static constexpr QLatin1StringView kSeverity{"severity"};
    static constexpr QLatin1StringView kBgColor{"bg_color"};
    static constexpr QLatin1StringView kTextColor{"text_color"};
    static constexpr QLatin1StringView kFontSize{"font_size"};
    static constexpr QLatin1StringView kFontBold{"font_bold"};
    static constexpr QLatin1StringView kFontFamily{"font_family"};
    static constexpr QLatin1StringView kImageUrl{"image_url"};

    explicit AnnouncementView(js::Record record) : RecordView(std::move(record)) {}
    // The reply's announcement or popup, when it carries one as a map.
    static std::optional<AnnouncementView> announcementOf(const js::Value &reply) { return of(reply, kAnnouncement); }
    static std::optional<AnnouncementView> popupOf(const js::Value &reply) { return of(reply, kPopup); }

    // Active is true itself or the number 1.
    bool isActive() const;
    // The id as JavaScript text ("undefined" shows as "null").
    QString idText() const;
    js::Value message() const { return raw(kMessage); }
    js::Value severity() const { return raw(kSeverity); }
    js::Value bgColor() const { return raw(kBgColor); }
    js::Value textColor() const { return raw(kTextColor); }
    js::Value fontSize() const { return raw(kFontSize); }
    // Bold unless switched off (stored false).
    bool bold() const { return raw(kFontBold) != js::Value(false); }
    js::Value fontFamily() const { return raw(kFontFamily); }
    js::Value imageUrl() const { return raw(kImageUrl); }

private:
    static std::optional<AnnouncementView> of(const js::Value &reply, QLatin1StringView key);
};

} // namespace vamlor::acc
