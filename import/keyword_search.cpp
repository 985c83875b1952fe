/*
 * Merges several keyword lists into one sorted table and reports, as a bit mask, which lists occur
 * in a text. The constructor gives list i the bit 1 << i and indexes the table by the low byte of
 * the first units. lists_in looks up that index unit by unit and stops early once all lists are
 * found.
 */
#include "import/keyword_search.h"

#include <algorithm>
#include <stdexcept>

namespace soleprop {

KeywordSearch::KeywordSearch(std::initializer_list<List> lists) {
  if (lists.size() > 64) throw std::logic_error("KeywordSearch: more than 64 lists");
  std::uint64_t bit = 1;
  for (const List list : lists) {
    all_ |= bit;
    for (const std::u16string_view text : list) {
      if (text.empty()) {
        always_ |= bit;
        continue;
      }
      Keyword* const end = keywords_.begin() + count_;
      Keyword* const same =
          std::find_if(keywords_.begin(), end, [&](const Keyword& keyword) { return keyword.text == text; });
      // A keyword that several lists share is stored once and carries the bits of them all.
      if (same != end) {
        same->lists |= bit;
        continue;
      }
      if (count_ == most_keywords) throw std::logic_error("KeywordSearch: too many keywords");
      keywords_[count_++] = {text, bit};
    }
    bit <<= 1;
  }
  std::stable_sort(keywords_.begin(), keywords_.begin() + count_,
                   [](const Keyword& a, const Keyword& b) { return (a.text.front() & 0xFF) < (b.text.front() & 0xFF); });
  for (std::size_t i = count_; i-- > 0;) {
    std::uint16_t& range = range_[keywords_[i].text.front() & 0xFF];
    // Walking backwards, the first keyword met for a byte sets the end and later ones lower the
    // start: keywords 5 to 7 give 5 | 8 << 8. An end is at least 1, so 0 can mean "none yet".
    range = static_cast<std::uint16_t>(range == 0 ? i | (i + 1) << 8 : (range & 0xFF00) | i);
  }
}

std::uint64_t KeywordSearch::lists_in(std::u16string_view text) const {
  std::uint64_t found = always_;
  for (std::size_t at = 0; at < text.size() && found != all_; ++at) {
    const char16_t unit = text[at];
    const unsigned range = range_[unit & 0xFF];
    for (std::size_t k = range & 0xFF; k < range >> 8; ++k) {
      const Keyword& keyword = keywords_[k];
      const std::u16string_view word = keyword.text;
      if (word.front() != unit || (keyword.lists & ~found) == 0 || word.size() > text.size() - at) continue;
      // The second unit first: most keywords that begin alike part there.
      if (word.size() > 1 && text[at + 1] != word[1]) continue;
      if (text.substr(at, word.size()) == word) found |= keyword.lists;
    }
  }
  return found;
}

}  // namespace soleprop
