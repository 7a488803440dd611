#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace vamlor::acc {

// The one result of an operation that can be refused: the value, or the
// ready-to-show Arabic message of the refusal. Pages show msg() the way the
// page shows its refusals (usually an error toast) and never guess whether a
// bool, an empty optional or an exception meant "no".
template<typename T = std::monostate>
class OpResult
{
public:
    static OpResult ok(T value = T{}) { return OpResult(std::move(value)); }
    static OpResult refused(QString message) { return OpResult(Refusal{std::move(message)}); }

    bool isOk() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return isOk(); }
    const T &value() const { return std::get<T>(state_); }
    T &value() { return std::get<T>(state_); }
    // As value(): a success's value, read like an optional's.
    const T &operator*() const { return value(); }
    const T *operator->() const { return &value(); }
    // The refusal's message; "" for a success.
    QString msg() const { return isOk() ? QString() : std::get<Refusal>(state_).message; }

    // Converts another result's refusal (a success of another type is not
    // converted: call only on a refusal).
    template<typename U>
    static OpResult refusalOf(const OpResult<U> &other) { return refused(other.msg()); }

private:
    struct Refusal
    {
        QString message;
    };
    explicit OpResult(T value) : state_(std::move(value)) {}
    explicit OpResult(Refusal refusal) : state_(std::move(refusal)) {}

    std::variant<T, Refusal> state_;
};

// Runs body; an exception that carries a message for the user (AccError,
// ApiException, QueuedException) becomes a refusal with that message, any
// other error one with its plain text. A body that itself returns an
// OpResult<U> gives that result as it is (OpResult<U>, not nested), so a model
// wraps a refusable operation the same way as a throwing one. Use at the edge
// between an operation and a page: it is the one place an exception becomes a
// message.
QString refusalMessageOf(const std::exception_ptr &error);

namespace detail {
template<typename R>
struct RefusalResult
{
    using type = OpResult<std::conditional_t<std::is_void_v<R>, std::monostate, R>>;
};
template<typename U>
struct RefusalResult<OpResult<U>>
{
    using type = OpResult<U>;
};
template<typename R>
struct IsOpResult : std::false_type
{};
template<typename U>
struct IsOpResult<OpResult<U>> : std::true_type
{};
} // namespace detail

template<typename F>
auto refusingOnError(F &&body) -> typename detail::RefusalResult<std::decay_t<decltype(body())>>::type
{
    using R = std::decay_t<decltype(body())>;
    using Result = typename detail::RefusalResult<R>::type;
    try {
        if constexpr (std::is_void_v<R>) {
            body();
            return Result::ok();
        } else if constexpr (detail::IsOpResult<R>::value) {
            return body();
        } else {
            return Result::ok(body());
        }
    } catch (...) {
        return Result::refused(refusalMessageOf(std::current_exception()));
    }
}

} // namespace vamlor::acc
