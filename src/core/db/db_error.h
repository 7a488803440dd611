#pragma once

#include <stdexcept>
#include <string>

namespace vamlor::db {

// A failure of the local database: SQLite refused a step, or a stored value
// could not be read back. code is SQLite's extended result code, 0 when the
// failure is not SQLite's own (a stored text that is not valid JSON).
class DbError : public std::runtime_error
{
public:
    DbError(const std::string &message, int code = 0) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

} // namespace vamlor::db
