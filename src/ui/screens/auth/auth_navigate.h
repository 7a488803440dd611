#pragma once

#include <QString>

#include <functional>

namespace vamlor::ui {

// How a sign-in page opens another location (the router's go()).
using AuthNavigate = std::function<void(const QString &location)>;

} // namespace vamlor::ui
