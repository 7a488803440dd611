#pragma once

#include "core/js/json.h"

#include <QString>

// Records of the tests, written as the server would send them.
inline vamlor::js::Record rec(const char *json)
{
    return vamlor::js::parseJson(QByteArray(json)).value.toMap();
}

inline vamlor::js::Value val(const char *json)
{
    return vamlor::js::parseJson(QByteArray(json)).value;
}
