#pragma once

// The error idiom of the libraries and tools: a function that can fail returns Result<T>,
// either its value or one line of text for people (UTF-8) saying why there is none. Shaped
// like C++23's std::expected<T, std::string>, which GCC 12 lacks. An error is made with
// tv::failure() and becomes a Result of any type:
//
//   tv::Result<Page> readPage(const std::string &path)
//   {
//       if (!exists(path))
//           return tv::failure("no page at " + path);
//       return Page{...};
//   }
//
// Result<void> is success or an error, and `return {};` is its success. A Result<T> has no
// such default: its value is always given.

#include <concepts>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace tv {

// Why there is no value.
struct Failure
{
    std::string text;
};

inline Failure failure(std::string text)
{
    return Failure{std::move(text)};
}

// Text types that know their UTF-8 form (QString); this header itself needs no Qt.
template <typename Text>
    requires requires(const Text &text) {
        { text.toStdString() } -> std::convertible_to<std::string>;
    }
Failure failure(const Text &text)
{
    return Failure{text.toStdString()};
}

template <typename T>
class [[nodiscard]] Result
{
public:
    // A value, or what T is made from (implicitly where T converts implicitly).
    template <typename U = T>
        requires std::constructible_from<T, U>
                 && (!std::same_as<std::remove_cvref_t<U>, Failure>)
                 && (!std::same_as<std::remove_cvref_t<U>, Result>)
    explicit(!std::is_convertible_v<U, T>) Result(U &&value)
        : m_state(std::in_place_index<0>, std::forward<U>(value))
    {
    }
    Result(Failure failure) : m_state(std::in_place_index<1>, std::move(failure)) {}

    bool has_value() const noexcept { return m_state.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    // The value; asking a failure for it throws std::bad_variant_access.
    T &value() & { return std::get<0>(m_state); }
    const T &value() const & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T &&operator*() && { return std::move(*this).value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

    // Why there is no value; asking a result that has one throws std::bad_variant_access.
    const std::string &error() const { return std::get<1>(m_state).text; }

private:
    std::variant<T, Failure> m_state;
};

template <>
class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Failure failure) : m_failure(std::move(failure)) {}

    bool has_value() const noexcept { return !m_failure; }
    explicit operator bool() const noexcept { return has_value(); }

    // Why it failed; asking a success throws std::bad_optional_access.
    const std::string &error() const { return m_failure.value().text; }

private:
    std::optional<Failure> m_failure;
};

} // namespace tv
