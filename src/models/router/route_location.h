#pragma once

#include <QString>

#include <optional>

namespace vamlor::models {

// A location the router opens: a path with an optional query and fragment,
// as in "/app/customer-profile?id=12" or "/app/reports#sales".
class RouteLocation
{
public:
    // Splits the text; an empty path is read as "/" and keeps its query.
    static RouteLocation parse(const QString &text);

    // The location as opened, with "/" for an empty path.
    QString text() const { return text_; }
    // The path alone; never empty.
    QString path() const { return path_; }
    // The raw query text without "?", "" when there is none.
    QString query() const { return query_; }

    // The decoded value of a query parameter ("+" reads as a blank, percent
    // escapes are decoded as UTF-8); the last one wins when the name repeats.
    // None when the query does not name it; "" when it names it without value.
    std::optional<QString> queryParameter(const QString &name) const;

private:
    QString text_;
    QString path_;
    QString query_;
};

} // namespace vamlor::models
