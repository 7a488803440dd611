/*
 * Turns the server's answer into a release: without a version and an address there is none, while
 * a size or digest of the wrong type is merely left out.
 */
#include "core/update/desktop_release.h"

#include "core/js/js_values.h"

namespace vamlor::update {

std::optional<DesktopRelease> DesktopRelease::fromJson(const js::Value &answer)
{
    if (!answer.isMap())
        return std::nullopt;
    const js::Record map = answer.toMap();
    const js::Value version = js::jget(map, QLatin1StringView("version"));
    const js::Value url = js::jget(map, QLatin1StringView("url"));
    if (!version.isString() || version.toString().isEmpty() || !url.isString() || url.toString().isEmpty())
        return std::nullopt;

    DesktopRelease release;
    release.version = version.toString();
    release.url = url.toString();
    const js::Value size = js::jget(map, QLatin1StringView("size"));
    if (size.isInteger() || size.isDouble())
        release.size = js::pi(size);
    const js::Value sha256 = js::jget(map, QLatin1StringView("sha256"));
    // Lower-cased so that it can equal the hexadecimal text AppUpdater computes from the
    // downloaded file.
    if (sha256.isString() && !sha256.toString().isEmpty())
        release.sha256 = sha256.toString().toLower();
    return release;
}

} // namespace vamlor::update
