#pragma once

#include <QWidget>

#include <functional>

namespace vamlor::ui {

class Router;

// The announcement bar shown above the pharmacy sign-in page, built anew for
// each page; unset: no bar.
using AnnouncementBarFactory = std::function<QWidget *()>;

// Puts the splash, role, pharmacy sign-in and warehouse staff sign-in pages
// into the router's table. The pages go to other locations through
// router.go(); the router must outlive them.
void registerAuthRoutes(Router &router, AnnouncementBarFactory announcementBar = {});

} // namespace vamlor::ui
