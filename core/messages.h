#pragma once
// Making user-facing messages: a Russian pattern is translated into the calling
// thread's interface language first, then its "{0}", "{1}"... fields are filled.
#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>

#include "translation/translation.h"

namespace soleprop {

namespace detail {
inline std::string message_value(std::string_view value) { return std::string(value); }
inline std::string message_value(const std::string& value) { return value; }
inline std::string message_value(const char* value) { return value != nullptr ? std::string(value) : std::string(); }
template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>)
std::string message_value(T value) {
  return std::to_string(value);
}
}  // namespace detail

// Fills the positional fields of an already translated pattern. Values go in
// literally: braces inside a value stay as they are. "{{" and "}}" stand for
// single braces. A field without a value is left as written.
std::string fill_message(std::string_view pattern, std::initializer_list<std::string> values);

template <typename... Values>
std::string format_message(std::string_view pattern, const Values&... values) {
  return fill_message(i18n::translate(pattern), {detail::message_value(values)...});
}

// Throws std::invalid_argument with the message in the thread's language.
[[noreturn]] void fail(const std::string& message);
[[noreturn]] void fail(const char* message);

}  // namespace soleprop
