// What finding a row's kind costs on the longest descriptions a statement
// holds (Excel keeps up to 32,767 letters in a cell): the keyword lists
// searched in one pass over the text, as the row classification searches
// them, beside each keyword searched on its own over the whole text, as it
// was searched before. The keyword stands at the end of the description, or
// is not in it, so that every search goes through it all. Best of seven
// rounds of a thousand descriptions, in microseconds a description.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "import/keyword_search.h"
#include "import/row_classification.h"

namespace {

using namespace soleprop;

// Ten lists of 58 keywords, of the length and letters of those a row's kind asks for.
std::vector<std::vector<std::u16string>> keyword_lists() {
  const std::u16string stems[] = {u"комисс", u"обработк", u"выплат", u"зачисл", u"инкасс",  u"внесен",
                                  u"сдача",  u"личн",     u"изъят",  u"погаш",  u"получен", u"выручк",
                                  u"покуп",  u"продаж",   u"аренд",  u"услуг",  u"связ",    u"возврат"};
  std::vector<std::vector<std::u16string>> lists(10);
  for (std::size_t k = 0; k < 58; ++k) {
    lists[k % lists.size()].push_back(stems[k % std::size(stems)] + u" " + stems[(k * 7 + 3) % std::size(stems)]);
  }
  return lists;
}

template <typename Search>
double microseconds_each(const std::vector<std::u16string>& texts, Search&& search) {
  double best = 1e300;
  volatile std::uint64_t sink = 0;
  for (int round = 0; round < 7; ++round) {
    const auto start = bench::clock_type::now();
    for (const auto& text : texts) sink = sink + search(text);
    best = std::min(best, bench::seconds_since(start));
  }
  return best / static_cast<double>(texts.size()) * 1e6;
}

}  // namespace

int main() {
  const std::vector<std::vector<std::u16string>> lists = keyword_lists();
  std::vector<std::vector<std::u16string_view>> views;
  for (const auto& list : lists) views.emplace_back(list.begin(), list.end());
  const KeywordSearch search{views[0], views[1], views[2], views[3], views[4],
                             views[5], views[6], views[7], views[8], views[9]};
  const std::u16string filler(32'000, u'ж');
  const std::u16string prose = [] {
    std::u16string text;
    while (text.size() < 32'000) text += u"оплата по договору поставки товаров и работ ";
    return text.substr(0, 32'000);
  }();
  std::printf("Keyword search in a description of 32,000 letters, 10 lists of 58 keywords (microseconds):\n");
  std::printf("  %-38s %10s %12s %8s\n", "description", "one pass", "each keyword", "ratio");
  for (const auto& [what, body] : {std::pair<const char*, const std::u16string*>{"of one letter", &filler},
                                   {"of words", &prose}}) {
    std::vector<std::u16string> texts(1000, *body + u" " + lists[9].back());
    const double one_pass = microseconds_each(texts, [&](const std::u16string& text) { return search.lists_in(text); });
    const double each = microseconds_each(texts, [&](const std::u16string& text) {
      std::uint64_t found = 0;
      for (std::size_t i = 0; i < lists.size(); ++i) {
        for (const auto& keyword : lists[i]) {
          if (std::u16string_view(text).find(keyword) != std::u16string_view::npos) found |= std::uint64_t{1} << i;
        }
      }
      return found;
    });
    std::printf("  %-38s %10s %12s %7sx\n", what, bench::fixed(one_pass, 1).c_str(), bench::fixed(each, 1).c_str(),
                bench::fixed(each / one_pass, 1).c_str());
  }
  std::vector<std::u16string> rows(1000, filler + u" аренда помещения");
  const double kind = microseconds_each(rows, [](const std::u16string& text) {
    return static_cast<std::uint64_t>(operation_kind(-100, text).size());
  });
  std::printf("  the row's kind (operation_kind, its text normalised first): %s\n", bench::fixed(kind, 1).c_str());
  return 0;
}
