#pragma once

#include <QString>

namespace vamlor::api {

// One path segment of a request URL built from a caller's value: UTF-8
// percent-encoded like JavaScript's encodeURIComponent (letters, digits and
// - _ . ! ~ * ' ( ) stay as they are), so "/", "?", "#" and blanks in an
// identifier or a city name cannot add segments, a query or a fragment.
//
// Throws std::invalid_argument for an empty text, "." and "..": the URL layer
// and every server read those as "this folder" or "the parent folder" even
// when percent-encoded, so such a value would name another resource.
QString pathSegment(const QString &value);

} // namespace vamlor::api
