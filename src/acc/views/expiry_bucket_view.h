#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over one expiry window of the books (StockBook's expiry
// buckets): its key, the texts and emoji the expiry page shows it with,
// and its colour names.
class ExpiryBucketView : public RecordView
{
public:
    static constexpr QLatin1StringView kKey{"key"};
    static constexpr QLatin1StringView kEmoji{"emoji"};
    static constexpr QLatin1StringView kShort{"short"};
    static constexpr QLatin1StringView kLabel{"label"};
    static constexpr QLatin1StringView kCls{"cls"};
    static constexpr QLatin1StringView kIco{"ico"};
    static constexpr QLatin1StringView kFrom{"from"};
    static constexpr QLatin1StringView kTo{"to"};

    explicit ExpiryBucketView(js::Record record) : RecordView(std::move(record)) {}

    QString key() const { return text(kKey); }
    // The key as stored, for comparing windows.
    js::Value keyValue() const { return raw(kKey); }
    QString emoji() const { return text(kEmoji); }
    QString shortLabel() const { return text(kShort); }
    QString label() const { return text(kLabel); }
    // The style class and the icon colour name.
    QString cls() const { return text(kCls); }
    QString ico() const { return text(kIco); }
    // The first and last day count of the window as stored; absent or null
    // leaves that side open.
    js::Value from() const { return raw(kFrom); }
    js::Value to() const { return raw(kTo); }
};

} // namespace vamlor::acc
