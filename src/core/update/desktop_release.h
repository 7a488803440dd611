#pragma once

#include "core/js/value.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace vamlor::update {

// A desktop release as the server describes it at "/desktop/latest".
struct DesktopRelease
{
    QString version;
    // Absolute download URL of the installer.
    QString url;
    // Length of the installer in bytes, when the server gives it.
    std::optional<qint64> size;
    // SHA-256 of the installer as lower-case hexadecimal, when given.
    std::optional<QString> sha256;

    // None unless the answer is a map whose `version` and `url` are non-empty
    // texts. `size` is kept when it is a number (cut to an integer), `sha256`
    // when it is a non-empty text.
    static std::optional<DesktopRelease> fromJson(const js::Value &answer);

    bool operator==(const DesktopRelease &) const = default;
};

} // namespace vamlor::update
