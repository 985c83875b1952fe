#pragma once
// Text helpers that every statement reader shares. File texts are UTF-16 while
// they are parsed; whatever goes into a record or a message becomes UTF-8.
#include <exception>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace soleprop {

// Strict conversion; an unpaired surrogate fails with "Файл содержит некорректные символы.".
std::string file_text_to_utf8(std::u16string_view text);
// The message of a failure within a row, to stand inside the message that names
// the row's place and ends with a full stop of its own: without its own one.
std::string_view row_failure_text(const std::exception& error);
// Without leading and trailing white space, U+00A0, U+2007, U+202F and U+FEFF.
std::u16string trim_cell(std::u16string_view text);
enum class LetterCase { upper, lower };
// One unit in lower case, "ё" read as "е": Basic Latin and the Russian alphabet
// directly, everything else through the platform's mapping.
inline char16_t folded_unit(char16_t c);
std::u16string change_case(std::u16string_view text, LetterCase to);
// The same trimmed, as a view on the text.
std::u16string_view trim_cell_view(std::u16string_view text);
// Lower case, "ё" as "е", letters, digits, "%" and "№" kept, every other run one blank.
std::u16string normalize_text(std::u16string_view text);

// " " + normalize_text(text) + " ": a keyword with a blank at an end then also
// matches a whole word at the start or the end of the text.
std::u16string padded_normalized(std::u16string_view text);

// normalize_text of texts taken one after another, as if joined with separators,
// optionally only as far as the first `limit` units of the result.
class TextNormalizer {
 public:
  void add(std::u16string_view part, std::size_t limit = std::u16string::npos);
  void separate() { separated_ = true; }
  // Starts again with an empty text, keeping the memory.
  void clear() {
    text_.clear();
    separated_ = false;
  }
  const std::u16string& text() const { return text_; }
  std::u16string take() { return std::move(text_); }

 private:
  std::u16string text_;
  bool separated_ = false;
};
bool contains_any(std::u16string_view text, std::span<const std::u16string_view> list);
bool contains_any(std::u16string_view text, std::initializer_list<std::u16string_view> list);
bool starts_with_any(std::u16string_view text, std::span<const std::u16string_view> list);
bool starts_with_any(std::u16string_view text, std::initializer_list<std::u16string_view> list);

char16_t platform_folded_unit(char16_t c);

inline char16_t folded_unit(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
  if (c >= 0x0410 && c <= 0x042F) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x0430 && c <= 0x044F) return c;
  return platform_folded_unit(c);
}

}  // namespace soleprop
