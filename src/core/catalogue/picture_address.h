#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace vamlor::catalogue {

// Catalogue pictures come from addresses that any pharmacy may have typed in.
// The program fetches such an address on its own, so it accepts web
// addresses only (http or https with a host): no local files, no other
// schemes that a network stack or an image plugin might understand.
class PictureAddress
{
public:
    // The address as a URL when it may be fetched, none otherwise.
    static std::optional<QUrl> parse(const QString &text);
    static bool isAllowed(const QString &text) { return parse(text).has_value(); }

    // Limits of one picture download.
    static constexpr qint64 kMaxBytes = qint64(8) << 20;
    static constexpr int kTimeoutMs = 30000;
    // The decoder's allocation limit in megabytes (QImageReader), and the
    // largest picture side taken.
    static constexpr int kAllocationLimitMb = 64;
    static constexpr int kMaxSide = 6000;
};

} // namespace vamlor::catalogue
