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
      const auto same = std::find_if(keywords_.begin(), keywords_.end(),
                                     [&](const Keyword& keyword) { return keyword.text == text; });
      if (same != keywords_.end()) {
        same->lists |= bit;
      } else {
        keywords_.push_back({text, bit});
      }
    }
    bit <<= 1;
  }
  std::stable_sort(keywords_.begin(), keywords_.end(),
                   [](const Keyword& a, const Keyword& b) { return a.text.front() < b.text.front(); });
  for (std::size_t i = 0; i < keywords_.size(); ++i) {
    const char16_t first = keywords_[i].text.front();
    if (firsts_.empty() || firsts_.back() != first) {
      firsts_.push_back(first);
      from_.push_back(static_cast<std::uint32_t>(i));
    }
    first_units_.add(first);
  }
  from_.push_back(static_cast<std::uint32_t>(keywords_.size()));
}

std::uint64_t KeywordSearch::lists_in(std::u16string_view text) const {
  std::uint64_t found = always_;
  for (std::size_t at = 0; at < text.size() && found != all_; ++at) {
    const char16_t unit = text[at];
    if (!first_units_.may_start(unit)) continue;
    const auto first = std::lower_bound(firsts_.begin(), firsts_.end(), unit);
    if (first == firsts_.end() || *first != unit) continue;
    const std::size_t index = static_cast<std::size_t>(first - firsts_.begin());
    const std::u16string_view rest = text.substr(at);
    for (std::uint32_t k = from_[index]; k < from_[index + 1]; ++k) {
      if ((keywords_[k].lists & ~found) != 0 && rest.starts_with(keywords_[k].text)) found |= keywords_[k].lists;
    }
  }
  return found;
}

}  // namespace soleprop
