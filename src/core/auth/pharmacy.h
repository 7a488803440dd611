#pragma once

#include "core/js/value.h"

#include <QString>

#include <optional>

namespace vamlor::auth {

// The profile of the signed-in pharmacy as the server describes it.
struct Pharmacy
{
    QString id;
    QString username;
    QString name;
    std::optional<QString> city;
    std::optional<QString> address;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> licenseNumber;

    // Reads the server's `pharmacy` object. Every value is taken as its text
    // (an id 7 reads "7"); absent and null values are missing. Throws
    // std::invalid_argument when the value is not an object or has no id: a
    // session without a pharmacy id could not be bound to its books.
    static Pharmacy fromJson(const js::Value &json);

    bool operator==(const Pharmacy &other) const = default;
};

} // namespace vamlor::auth
