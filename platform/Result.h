#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace lm {

// Why an operation failed: one line for the user, in German, naming what failed and the
// system's reason ("Einstellungen nicht gespeichert: Keine Berechtigung").
struct Error {
    Error(std::string message, std::string domain = {}, long code = 0)
        : message(std::move(message)), domain(std::move(domain)), code(code) {}

    std::string message;
    // Where a library reported it, for the outputs that print it: a GLib error domain such
    // as "g-file-error-quark" and its code. Empty when the program refused on its own.
    std::string domain;
    long code;
};

// The outcome of an operation that can fail with a reason: its value, or the Error. This is
// the one way the program reports a failure that someone may have to read; a plain absence
// (no such key, no GPU) stays a std::optional.
template <typename T = void>
class [[nodiscard]] Result {
    static_assert(!std::is_same_v<std::decay_t<T>, Error>, "a Result of an Error is an Error");

  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only on success.
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    // Only on failure.
    const std::string& error() const { return std::get<1>(state_).message; }
    const Error& failure() const { return std::get<1>(state_); }

  private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    // Only on failure.
    const std::string& error() const { return error_.message; }
    const Error& failure() const { return error_; }

  private:
    Error error_{""};
    bool failed_ = false;
};

}  // namespace lm
