#pragma once

// Readable failure messages for Qt types in every test (force-included), and
// readable, stable names for table cases.
#include <QByteArray>
#include <QCborValue>
#include <QString>

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray &b, std::ostream *os) { *os << '"' << b.toStdString() << '"'; }
inline void PrintTo(const QCborValue &v, std::ostream *os) { *os << v.toDiagnosticNotation().toStdString(); }

namespace vamlor::test::printing {

// Hides the PrintTo functions above from ordinary lookup, so that the check
// below sees only a PrintTo that comes with the type itself.
void PrintTo() = delete;

template <class T>
concept HasOwnPrintTo = requires(const T &value, std::ostream *os) { PrintTo(value, os); };

inline std::string text(const QString &s) { return s.toStdString(); }
inline std::string text(const QByteArray &b) { return b.toStdString(); }
inline std::string text(const char *s) { return s ? std::string(s) : std::string(); }
inline std::string text(std::string_view s) { return std::string(s); }
inline std::string text(const std::string &s) { return s; }

template <class T>
concept HasNameText = requires(const T &value) { text(value.name); };

// A table case: a struct with a readable `name` and no PrintTo of its own.
template <class T>
concept NamedCase = std::is_class_v<T> && !std::is_const_v<T> && HasNameText<T> && !HasOwnPrintTo<T>;

} // namespace vamlor::test::printing

// A table case prints as its name (GoogleTest would otherwise print the raw
// bytes of the struct, which hold addresses and change from run to run).
template <class T>
    requires vamlor::test::printing::NamedCase<T>
class testing::internal::UniversalPrinter<T>
{
public:
    static void Print(const T &value, std::ostream *os) { *os << vamlor::test::printing::text(value.name); }
};

namespace vamlor::test {

// The name of a table case in the test's name:
// INSTANTIATE_TEST_SUITE_P(Table, Suite, ::testing::ValuesIn(kCases), vamlor::test::CaseName()).
// The case's `name`, or the case itself when it is a text. GoogleTest allows
// letters, digits and '_' only; anything else (spaces, Arabic letters)
// becomes '_'. A case without a usable name is named by its position.
struct CaseName
{
    template <class T>
        requires printing::HasNameText<T> || requires(const T &value) { printing::text(value); }
    std::string operator()(const ::testing::TestParamInfo<T> &info) const
    {
        if constexpr (printing::HasNameText<T>)
            return clean(printing::text(info.param.name), info.index);
        else
            return clean(printing::text(info.param), info.index);
    }

private:
    static std::string clean(const std::string &name, size_t index)
    {
        std::string out;
        bool any = false;
        for (const char c : name) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            if (plain)
                any = true;
            if (plain || c == '_')
                out += c;
            else if (out.empty() || out.back() != '_')
                out += '_';
        }
        if (!any)
            return "case_" + std::to_string(index);
        return out;
    }
};

} // namespace vamlor::test
