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
                   [](const Keyword& a, const Keyword& b) { return a.text.front() < b.text.front(); });
  for (std::size_t i = 0; i < count_; ++i) {
    const char16_t first = keywords_[i].text.front();
    if (first_count_ == 0 || firsts_[first_count_ - 1] != first) {
      firsts_[first_count_] = first;
      from_[first_count_++] = static_cast<std::uint16_t>(i);
    }
    first_units_.add(first);
  }
  from_[first_count_] = static_cast<std::uint16_t>(count_);
}

std::uint64_t KeywordSearch::lists_in(std::u16string_view text) const {
  const auto firsts_end = firsts_.begin() + first_count_;
  std::uint64_t found = always_;
  for (std::size_t at = 0; at < text.size() && found != all_; ++at) {
    const char16_t unit = text[at];
    if (!first_units_.may_start(unit)) continue;
    const auto first = std::lower_bound(firsts_.begin(), firsts_end, unit);
    if (first == firsts_end || *first != unit) continue;
    const auto index = static_cast<std::size_t>(first - firsts_.begin());
    const std::u16string_view rest = text.substr(at);
    for (std::size_t k = from_[index]; k < from_[index + 1]; ++k) {
      if ((keywords_[k].lists & ~found) != 0 && rest.starts_with(keywords_[k].text)) found |= keywords_[k].lists;
    }
  }
  return found;
}

}  // namespace soleprop
