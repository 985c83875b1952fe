#include "storage/record_text.h"

#include <charconv>
#include <cstdint>

#include "platform/utf.h"

namespace soleprop {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// A JSON string as the library writes it without ASCII escapes: quotes and
// backslashes escaped, control characters as \b \t \n \f \r or \u00xx, every
// other byte as it stands. False, with nothing written, for invalid UTF-8.
bool append_string(std::string& out, std::string_view value) {
  bool ascii = true;
  bool plain = true;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == '"' || byte == '\\') plain = false;
    if (byte >= 0x80) ascii = false;
  }
  if (!ascii && !platform::is_valid_utf8(value)) return false;
  out += '"';
  if (plain) {
    out += value;
  } else {
    for (const char c : value) {
      const auto byte = static_cast<unsigned char>(c);
      switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
          if (byte < 0x20) {
            out += "\\u00";
            out += hex_digits[byte >> 4];
            out += hex_digits[byte & 0x0F];
          } else {
            out += c;
          }
      }
    }
  }
  out += '"';
  return true;
}

template <typename Integer>
void append_integer(std::string& out, Integer value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// False for what only the library writes (floating-point numbers, binary
// values) and for invalid UTF-8; `out` is then left half written.
bool append_value(std::string& out, const json& value) {
  switch (value.type()) {
    case json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto member = value.begin(); member != value.end(); ++member) {
        if (!first) out += ',';
        first = false;
        if (!append_string(out, member.key())) return false;
        out += ':';
        if (!append_value(out, member.value())) return false;
      }
      out += '}';
      return true;
    }
    case json::value_t::array: {
      out += '[';
      bool first = true;
      for (const json& element : value) {
        if (!first) out += ',';
        first = false;
        if (!append_value(out, element)) return false;
      }
      out += ']';
      return true;
    }
    case json::value_t::string:
      return append_string(out, value.get_ref<const std::string&>());
    case json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return true;
    case json::value_t::number_integer:
      append_integer(out, value.get<std::int64_t>());
      return true;
    case json::value_t::number_unsigned:
      append_integer(out, value.get<std::uint64_t>());
      return true;
    case json::value_t::null:
      out += "null";
      return true;
    default:
      return false;
  }
}

}  // namespace

void write_record_text(const json& record, std::string& text) {
  text.clear();
  if (!append_value(text, record)) text = record.dump();
}

}  // namespace soleprop
