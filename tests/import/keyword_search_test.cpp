#include "import/keyword_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "import/row_classification.h"
#include "import/statement_text.h"

namespace soleprop {
namespace {

using Keywords = std::vector<std::u16string_view>;

std::uint64_t found_one_by_one(std::u16string_view text, const std::vector<Keywords>& lists) {
  std::uint64_t found = 0;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    for (const auto keyword : lists[i]) {
      if (text.find(keyword) != std::u16string_view::npos) found |= std::uint64_t{1} << i;
    }
  }
  return found;
}

// Random texts of a few units, so that keywords, their prefixes and keywords
// that overlap meet often, must give what searching each keyword on its own
// gives.
TEST(KeywordSearch, AgreesWithSearchingEachKeyword) {
  const std::vector<Keywords> lists = {
      {u"аб", u"абв", u"в"},    // one keyword the prefix of another
      {u"бааб", u"абв"},        // a keyword shared with the first list
      {u"ёёё"},                 // a unit no other keyword starts with
      {u"\u0161", u"б\u0161"},  // U+0161 has the low byte of "a" (U+0061)
      {u"ааааааааааб"},         // a long near-match in runs of "а"
      {},                       // an empty list is never found
  };
  const KeywordSearch search{lists[0], lists[1], lists[2], lists[3], lists[4], lists[5]};
  const std::u16string alphabet = u"абвё\u0161a ";
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::u16string text;
    const std::size_t length = random() % 24;
    for (std::size_t i = 0; i < length; ++i) {
      text.push_back(alphabet[random() % (round % 3 == 0 ? 2 : alphabet.size())]);
    }
    ASSERT_EQ(search.lists_in(text), found_one_by_one(text, lists)) << round;
    for (std::size_t i = 0; i + 1 < lists.size(); ++i) {
      ASSERT_EQ(contains_any(text, lists[i]), ((found_one_by_one(text, lists) >> i) & 1) != 0) << round;
    }
  }
  // An empty keyword is in every text, the empty one too.
  const Keywords with_empty = {u"x", u""};
  EXPECT_EQ((KeywordSearch{lists[2], with_empty}.lists_in(u"")), 2u);
  EXPECT_TRUE(contains_any(u"", with_empty));
}

// A description's kind, channel and direction are those its keyword gives
// wherever the keyword stands, at the start or past tens of thousands of other
// letters. What the one pass over such a text saves is a matter of time, which
// bench_keyword_search shows beside searching each keyword on its own.
TEST(KeywordSearch, LongDescriptionsKeepTheirKind) {
  const std::u16string filler(32000, u'ж');
  const struct {
    std::int64_t amount;
    std::u16string words;
    std::string kind;
  } cases[] = {
      {-100, u"Комиссия за перевод", "fee"},   {-100, u"аренда помещения", "expense"},
      {-100, u"возврат покупателю", "refund"}, {100, u"Продажа через Kaspi", "settlement"},
      {100, u"выручка магазина", "income"},    {100, u"Комиссия банка не взимается", "unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(operation_kind(c.amount, c.words), c.kind);
    EXPECT_EQ(operation_kind(c.amount, filler + u" " + c.words), c.kind);
    EXPECT_EQ(operation_kind(c.amount, c.words + u" " + filler), c.kind);
  }
  EXPECT_EQ(payment_channel(filler + u" оплата картой"), "card");
  EXPECT_EQ(payment_channel(u"безналичная оплата картой " + filler), "card");
  EXPECT_EQ(direction_of(filler + u" списание"), -1);
}

}  // namespace
}  // namespace soleprop
