/*
 * Looks up one member of a record and turns it into the type the caller wants, with a default
 * where it is absent or of another kind. The member readers go through find_member, which answers
 * null for a value that is no object. The text helpers measure length in UTF-16 units, though the
 * texts are UTF-8.
 */
#include "core/json_readers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/text_functions.h"
#include "core/utf_conversion.h"

namespace soleprop {
namespace {

const json* find_member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const json::object_t& members = object.get_ref<const json::object_t&>();
  const auto it = members.find(key);
  if (it == members.end()) return nullptr;
  // Members lie in one array, so this address lasts only until a member is added to or removed
  // from the object.
  return &it->second;
}

}  // namespace

std::string json_text(const json& object, std::string_view key, std::string fallback) {
  const json* member = find_member(object, key);
  if (member == nullptr || !member->is_string()) return fallback;
  return member->get_ref<const std::string&>();
}

const std::string& json_text_ref(const json& object, std::string_view key) {
  static const std::string empty;
  const json* member = find_member(object, key);
  return member != nullptr && member->is_string() ? member->get_ref<const std::string&>() : empty;
}

std::string json_nonempty_text(const json& object, std::string_view key, std::string fallback) {
  return first_non_empty(json_text(object, key, std::string()), std::move(fallback));
}

std::int64_t json_integer(const json& object, std::string_view key, std::int64_t fallback) {
  const json* member = find_member(object, key);
  if (member == nullptr) return fallback;
  // Asked first because is_number_integer() is true for unsigned values too, and the range check
  // must come before the cast.
  if (member->is_number_unsigned()) {
    const auto value = member->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return fallback;
    return static_cast<std::int64_t>(value);
  }
  if (member->is_number_integer()) return member->get<std::int64_t>();
  return fallback;
}

bool json_flag(const json& object, std::string_view key, bool fallback) {
  const json* member = find_member(object, key);
  if (member == nullptr) return fallback;
  if (member->is_boolean()) return member->get<bool>();
  // The texts "false" and "0" are true here as well.
  if (member->is_string()) return !member->get_ref<const std::string&>().empty();
  return fallback;
}

json json_value(const json& object, std::string_view key, json fallback) {
  const json* member = find_member(object, key);
  // A null member counts as missing here, whereas json_member hands the null itself back.
  if (member == nullptr || member->is_null()) return fallback;
  return *member;
}

const json& json_member(const json& object, std::string_view key) {
  static const json shared_null;
  const json* member = find_member(object, key);
  return member != nullptr ? *member : shared_null;
}

double number_value(const json& value) {
  if (value.is_number_unsigned()) return static_cast<double>(value.get<std::uint64_t>());
  if (value.is_number_integer()) return static_cast<double>(value.get<std::int64_t>());
  if (value.is_number_float()) return value.get<double>();
  if (!value.is_string()) return std::numeric_limits<double>::quiet_NaN();
  std::string text = trim(value.get_ref<const std::string&>());
  for (auto& c : text) {
    // "12,5" reads as 12.5, but "1,234.5" becomes "1.234.5", where the parse stops at the second
    // point and the answer is NaN.
    if (c == ',') c = '.';
  }
  // from_chars also reads "inf" and "nan"; only decimal notation is a number here.
  if (text.find_first_not_of("0123456789.-+eE") != std::string::npos) return std::numeric_limits<double>::quiet_NaN();
  double result = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(begin, end, result, std::chars_format::general);
  // from_chars takes no leading "+", so "+5" gives NaN, as does "1e999", which is out of range.
  if (text.empty() || ec != std::errc() || ptr != end) return std::numeric_limits<double>::quiet_NaN();
  return result;
}

std::string cut_to_units(std::string_view text, std::size_t limit) {
  std::u16string wide = to_wide(text);
  if (wide.size() <= limit) return std::string(text);
  wide.resize(limit);
  // A character of two units cut to one would leave half a pair, so it is dropped whole: at limit
  // 1 the result is empty.
  if (!wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF) wide.pop_back();
  return from_wide(wide);
}

std::string text_field(const json& object, std::string_view key, std::size_t limit) {
  // Trimming comes first so that leading spaces do not use up the limit; the cut can still leave a
  // space at the end, as "ab cd" at limit 3 gives "ab ".
  return cut_to_units(trim(json_text(object, key, std::string())), limit);
}

std::string first_non_empty(std::string a, std::string b) { return a.empty() ? std::move(b) : std::move(a); }

}  // namespace soleprop
