#include "import/statement_text.h"

#include <stdexcept>

#include "platform/text_case.h"
#include "platform/utf.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

bool is_cell_blank(char16_t c) {
  return platform::is_space(c) || c == 0x00A0 || c == 0x2007 || c == 0x202F || c == 0xFEFF;
}

}  // namespace

std::string file_text_to_utf8(std::u16string_view text) {
  if (text.empty()) return {};
  auto result = platform::utf16_to_utf8(text);
  if (!result) throw std::runtime_error(translate("Файл содержит некорректные символы."));
  return std::move(*result);
}

std::u16string trim_cell(std::u16string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_cell_blank(text[begin])) ++begin;
  while (end > begin && is_cell_blank(text[end - 1])) --end;
  return std::u16string(text.substr(begin, end - begin));
}

std::u16string change_case(std::u16string_view text, LetterCase to) {
  return to == LetterCase::upper ? platform::uppered(text) : platform::lowered(text);
}

std::u16string normalize_text(std::u16string_view text) {
  std::u16string result;
  result.reserve(text.size());
  bool separator = false;
  for (char16_t c : text) {
    c = platform::lower_unit(c);
    if (c == u'ё') c = u'е';
    const bool kept = platform::is_letter(c) || platform::is_digit(c) || c == u'%' || c == u'№';
    if (!kept) {
      separator = true;
      continue;
    }
    if (separator && !result.empty()) result.push_back(u' ');
    separator = false;
    result.push_back(c);
  }
  return result;
}

bool contains_any(std::u16string_view text, std::span<const std::u16string_view> list) {
  for (const auto entry : list) {
    if (text.find(entry) != std::u16string_view::npos) return true;
  }
  return false;
}

bool contains_any(std::u16string_view text, std::initializer_list<std::u16string_view> list) {
  return contains_any(text, std::span<const std::u16string_view>(list.begin(), list.size()));
}

bool starts_with_any(std::u16string_view text, std::span<const std::u16string_view> list) {
  for (const auto entry : list) {
    if (text.starts_with(entry)) return true;
  }
  return false;
}

bool starts_with_any(std::u16string_view text, std::initializer_list<std::u16string_view> list) {
  return starts_with_any(text, std::span<const std::u16string_view>(list.begin(), list.size()));
}

}  // namespace soleprop
