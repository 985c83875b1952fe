/*
 * Turns cell texts into the forms in which they are compared, and back into UTF-8 for output.
 * Normalizing runs through TextNormalizer::add, which carries its text and a pending separator
 * from one call to the next; normalize_text and padded_normalized are one-shot uses of it. The
 * keyword searches compare units exactly and fold nothing, so text and keywords must already be in
 * the same form.
 */
#include "import/statement_text.h"

#include <algorithm>
#include <stdexcept>

#include "import/keyword_search.h"
#include "platform/text_case.h"
#include "platform/utf.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

bool is_cell_blank(char16_t c) {
  // Basic Latin and the Cyrillic block directly: their only blanks are tab to
  // carriage return and the space.
  if (c < 0x80) return c == u' ' || (c >= u'\t' && c <= u'\r');
  if (c >= 0x0400 && c <= 0x04FF) return false;
  return platform::is_space(c) || c == 0x00A0 || c == 0x2007 || c == 0x202F || c == 0xFEFF;
}

}  // namespace

std::string file_text_to_utf8(std::u16string_view text) {
  if (text.empty()) return {};
  auto result = platform::utf16_to_utf8(text);
  if (!result) throw std::runtime_error(translate("Файл содержит некорректные символы."));
  return std::move(*result);
}

// The result is a view into the exception's own message, so it must be used while the exception
// lives. One full stop at most is removed.
std::string_view row_failure_text(const std::exception& error) {
  std::string_view text = error.what();
  if (text.ends_with('.')) text.remove_suffix(1);
  return text;
}

std::u16string_view trim_cell_view(std::u16string_view text) {
  std::size_t begin = 0;
  // A text of blanks alone moves begin up to end, and the second loop then stops at once, giving
  // an empty view.
  std::size_t end = text.size();
  while (begin < end && is_cell_blank(text[begin])) ++begin;
  while (end > begin && is_cell_blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::u16string trim_cell(std::u16string_view text) { return std::u16string(trim_cell_view(text)); }

char16_t platform_folded_unit(char16_t c) {
  // Lower case comes first, so that "Ё" has become "ё" by the time it is compared.
  c = platform::lower_unit(c);
  return c == u'ё' ? u'е' : c;
}

std::u16string change_case(std::u16string_view text, LetterCase to) {
  return to == LetterCase::upper ? platform::uppered(text) : platform::lowered(text);
}

void TextNormalizer::add(std::u16string_view part, std::size_t limit) {
  std::size_t size = text_.size();
  if (size >= limit) return;
  // Room for each unit and a blank before it, within the limit; the text is cut
  // to what was written at the end.
  text_.resize(size + std::min(2 * part.size(), limit - size));
  char16_t* const out = text_.data();
  for (char16_t c : part) {
    if (size >= limit) break;
    bool kept;
    // Basic Latin and the Russian alphabet directly; everything else through the
    // platform's classes, which give the same answers for these.
    if (c < 0x80) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 0x20);
      kept = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'%';
    } else if (c >= 0x0410 && c <= 0x044F) {
      if (c < 0x0430) c = static_cast<char16_t>(c + 0x20);
      kept = true;
    } else {
      c = platform::lower_unit(c);
      if (c == u'ё') c = u'е';
      kept = platform::is_letter(c) || platform::is_digit(c) || c == u'№';
    }
    if (!kept) {
      // A separator is only noted here and written before the next kept unit. Runs thus shrink to
      // one blank, and none stands at either end: "  Оплата, №5 " gives "оплата №5". The note
      // outlasts the call, so a part ending in punctuation is set apart from the next one.
      separated_ = true;
      continue;
    }
    if (separated_ && size != 0) {
      out[size++] = u' ';
      // The blank may take the last place: "ab cd" with limit 3 gives "ab ". Going on would write
      // past the room made above.
      if (size >= limit) break;
    }
    separated_ = false;
    out[size++] = c;
  }
  text_.resize(size);
}

std::u16string normalize_text(std::u16string_view text) {
  TextNormalizer normalizer;
  normalizer.add(text);
  return normalizer.take();
}

std::u16string padded_normalized(std::u16string_view text) {
  std::u16string padded;
  padded.reserve(text.size() + 2);
  padded.push_back(u' ');
  padded.append(normalize_text(text));
  padded.push_back(u' ');
  return padded;
}

// One pass over the text however many keywords there are: a text may be long.
bool contains_any(std::u16string_view text, std::span<const std::u16string_view> list) {
  FirstUnits first_units;
  for (const auto entry : list) {
    // An empty keyword matches any text, even an empty one. Returning here also keeps front()
    // below from being called on an empty view.
    if (entry.empty()) return true;
    first_units.add(entry.front());
  }
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char16_t unit = text[at];
    if (!first_units.may_start(unit)) continue;
    const std::u16string_view rest = text.substr(at);
    for (const auto entry : list) {
      if (entry.front() == unit && rest.starts_with(entry)) return true;
    }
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
