#pragma once

#include <QString>

#include <functional>

namespace vamlor::ui {

// How a sign-in page opens another location (the router's go()).
using AuthNavigate = std::function<void(const QString &location)>;

// Opens the location when there is a way to. The navigator comes by value:
// opening a location may destroy the page that holds it.
inline void openLocation(AuthNavigate navigate, const QString &location)
{
    if (navigate)
        navigate(location);
}

} // namespace vamlor::ui
