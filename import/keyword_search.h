#pragma once
// Which of several keyword lists have a keyword somewhere in a text, found in
// one pass over the text: at each place only the keywords that begin with its
// unit are compared. A description may be tens of thousands of units long, and
// the row's kind asks a dozen lists about it.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace soleprop {

// The first units of keywords, by their low byte: a unit that is not here
// starts no keyword, and most units of a text are not.
class FirstUnits {
 public:
  void add(char16_t unit) { bits_[(unit & 0xFF) >> 6] |= std::uint64_t{1} << (unit & 63); }
  bool may_start(char16_t unit) const { return ((bits_[(unit & 0xFF) >> 6] >> (unit & 63)) & 1) != 0; }

 private:
  std::array<std::uint64_t, 4> bits_{};
};

class KeywordSearch {
 public:
  using List = std::span<const std::u16string_view>;
  // At most 64 lists and 128 keywords. The keywords are views: their texts outlive the search.
  KeywordSearch(std::initializer_list<List> lists);
  // Bit i is set when a keyword of list i occurs in the text.
  std::uint64_t lists_in(std::u16string_view text) const;

 private:
  // Fixed room, so that a search made at its first use, in the middle of a
  // statement's records, takes no memory among theirs.
  static constexpr std::size_t most_keywords = 128;
  struct Keyword {
    std::u16string_view text;
    std::uint64_t lists = 0;  // every list that holds this keyword
  };
  // Non-empty, ordered by the low byte of their first unit: the keywords a
  // unit may start are those of its low byte, which `range_` gives (the first
  // in its low byte, the end in its high byte), and for most units there are none.
  std::array<Keyword, most_keywords> keywords_{};
  std::size_t count_ = 0;
  std::array<std::uint16_t, 256> range_{};
  std::uint64_t always_ = 0;  // lists with an empty keyword
  std::uint64_t all_ = 0;
};

}  // namespace soleprop
