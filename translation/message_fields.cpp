/*
 * Puts values into numbered fields of a message in one pass from left to right. Both public
 * overloads hand their values as pointer and count to one scanner, which never rereads what it has
 * inserted, so braces in a value stay text.
 */
#include "translation/message_fields.h"

namespace soleprop {

namespace {

std::string fill_fields(std::string_view pattern, const std::string* values, std::size_t count) {
  std::string result;
  result.reserve(pattern.size() + 32);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '{' && i + 1 < pattern.size() && pattern[i + 1] == '{') {
      result.push_back('{');
      ++i;
      continue;
    }
    if (c == '}' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
      result.push_back('}');
      ++i;
      continue;
    }
    if (c == '{') {
      std::size_t j = i + 1;
      std::size_t index = 0;
      bool digits = false;
      // Reads three digits at most, so the index cannot overflow; "{1234}" stays as written.
      while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && j - i < 4) {
        index = index * 10 + static_cast<std::size_t>(pattern[j] - '0');
        digits = true;
        ++j;
      }
      // Otherwise the brace is copied as text: "{0}/{7}" with the single value "a" gives "a/{7}".
      if (digits && j < pattern.size() && pattern[j] == '}' && index < count) {
        result += values[index];
        i = j;
        continue;
      }
    }
    result.push_back(c);
  }
  return result;
}

}  // namespace

std::string fill_message(std::string_view pattern, std::initializer_list<std::string> values) {
  return fill_fields(pattern, values.begin(), values.size());
}

std::string fill_message(std::string_view pattern, const std::vector<std::string>& values) {
  return fill_fields(pattern, values.data(), values.size());
}

}  // namespace soleprop
