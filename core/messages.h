#pragma once
// Making user-facing messages: a Russian pattern is translated into the calling
// thread's interface language first, then its "{0}", "{1}"... fields are filled.
#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>

#include "translation/message_fields.h"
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

template <typename... Values>
std::string format_message(std::string_view pattern, const Values&... values) {
  return fill_message(i18n::translate(pattern), {detail::message_value(values)...});
}

// Throws std::invalid_argument with the message in the thread's language.
[[noreturn]] void fail(const std::string& message);
[[noreturn]] void fail(const char* message);

}  // namespace soleprop
