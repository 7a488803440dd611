#pragma once

#include <QString>

namespace vamlor::models {

// One row of the route table.
struct RouteEntry
{
    // How a page's argument is taken from the query.
    enum class Argument {
        none,             // constant page, no argument
        optional,         // the named query parameter, or none when missing
        emptyWhenMissing, // the named query parameter, "" when missing
    };

    QString path;
    // The page's class, for placeholders and diagnostics.
    QString page;
    // What a placeholder of the page shows until the page exists.
    QString title;
    Argument argument = Argument::none;
    QString argumentName;
    // A page with its own state per location: its identity is the whole
    // location, so another query builds a new page instead of reusing it.
    bool keyedByLocation = false;
    // Shown inside the application frame.
    bool inShell = false;
};

} // namespace vamlor::models
