#include "core/address_key.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/text_case.h"
#include "platform/utf.h"

namespace soleprop {
namespace {

struct Word {
  std::u16string text;
  bool after_mark = false;  // a comma, a point or the like stands between it and the word before
};

// Words that name the kind of a settlement, street or country; they never count.
constexpr std::array<std::u16string_view, 36> kind_words = {
    u"город",      u"гор",       u"ул",        u"улица",       u"пр",         u"пр-т", u"пр-кт",      u"просп",
    u"проспект",   u"мкр",       u"мкрн",      u"мкр-н",       u"микрорайон", u"б-р",  u"бульв",      u"бульвар",
    u"пер",        u"переулок",  u"шоссе",     u"пл",          u"площадь",    u"наб",  u"набережная", u"рк",
    u"республика", u"казахстан", u"қала",      u"қаласы",      u"көш",        u"көше", u"көшесі",     u"даңғ",
    u"даңғыл",     u"даңғылы",   u"қазақстан", u"республикасы"};
// Words that say that a house, flat or office number follows («д. 1», «кв. 5»)…
constexpr std::array<std::u16string_view, 8> number_before = {u"д",  u"дом",  u"кв",  u"квартира",
                                                              u"оф", u"офис", u"пом", u"помещение"};
// …or that it stands before them, as Kazakh writes it («1-үй»).
constexpr std::array<std::u16string_view, 3> number_after = {u"үй", u"пәтер", u"кеңсе"};
// Short for a city, before or after its name.
constexpr std::array<std::u16string_view, 2> city_words = {u"г", u"қ"};

template <std::size_t N>
bool is_one_of(std::u16string_view word, const std::array<std::u16string_view, N>& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool starts_with_number(const std::u16string& text) { return !text.empty() && platform::is_digit(text.front()); }

// Runs of letters and digits, with the hyphens and slashes inside them.
std::vector<Word> raw_words(const std::u16string& text) {
  std::vector<Word> words;
  Word word;
  bool mark = false;
  const auto flush = [&] {
    while (!word.text.empty() && (word.text.back() == u'-' || word.text.back() == u'/')) word.text.pop_back();
    if (!word.text.empty()) {
      words.push_back(std::move(word));
      mark = false;
    }
    word = Word{};
  };
  for (const char16_t c : text) {
    if (platform::is_letter_or_digit(c)) {
      if (word.text.empty()) word.after_mark = mark && !words.empty();
      word.text += c == u'ё' ? u'е' : c;
    } else if ((c == u'-' || c == u'/') && !word.text.empty()) {
      word.text += c;
    } else {
      flush();
      if (!platform::is_space(c)) mark = true;
    }
  }
  flush();
  return words;
}

// A hyphen between two numbers stays («12-3»), one between a number and a
// house's letter goes («12-а» is «12а»); any other parts two words («Самал-2»,
// «1-үй»).
void split_hyphens(Word word, std::vector<Word>& out) {
  if (is_one_of(word.text, kind_words)) {
    out.push_back(std::move(word));
    return;
  }
  const std::u16string& text = word.text;
  Word piece{{}, word.after_mark};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c != u'-' || i == 0 || i + 1 >= text.size() || !platform::is_letter_or_digit(text[i - 1]) ||
        !platform::is_letter_or_digit(text[i + 1])) {
      piece.text += c;
      continue;
    }
    const bool number_ends = platform::is_digit(text[i - 1]);
    if (number_ends && platform::is_digit(text[i + 1])) {
      piece.text += c;
    } else if (number_ends && platform::is_letter(text[i + 1]) &&
               (i + 2 >= text.size() || !platform::is_letter(text[i + 2]))) {
      continue;
    } else {
      out.push_back(std::move(piece));
      piece = Word{};
    }
  }
  if (!piece.text.empty()) out.push_back(std::move(piece));
}

}  // namespace

std::string address_key(std::string_view address) {
  const std::optional<std::u16string> wide = platform::utf8_to_utf16(address);
  if (!wide) return {};
  std::vector<Word> words;
  for (Word& word : raw_words(platform::lowered(*wide))) split_hyphens(std::move(word), words);

  std::vector<std::u16string> kept;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::u16string& word = words[i].text;
    const bool after_number = i > 0 && starts_with_number(words[i - 1].text);
    const bool before_number = i + 1 < words.size() && starts_with_number(words[i + 1].text);
    // One letter right after a number is the house's: «1 Г» is «1г».
    if (word.size() == 1 && platform::is_letter(word.front()) && after_number && !words[i].after_mark &&
        !kept.empty()) {
      kept.back() += word;
      continue;
    }
    if (is_one_of(word, kind_words) || is_one_of(word, city_words)) continue;
    if (is_one_of(word, number_before) && before_number) continue;
    if (is_one_of(word, number_after) && after_number) continue;
    kept.push_back(word);
  }
  std::u16string key;
  for (const std::u16string& word : kept) {
    if (!key.empty()) key += u' ';
    key += word;
  }
  return platform::utf16_to_utf8(key).value_or(std::string());
}

bool same_address(std::string_view a, std::string_view b) {
  const std::string key = address_key(a);
  return !key.empty() && key == address_key(b);
}

}  // namespace soleprop
