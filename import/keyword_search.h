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
  std::array<Keyword, most_keywords> keywords_{};  // non-empty, ordered by their first unit
  std::size_t count_ = 0;
  std::array<char16_t, most_keywords> firsts_{};  // each first unit once, in that order
  std::size_t first_count_ = 0;
  std::array<std::uint16_t, most_keywords + 1> from_{};  // where each first unit's keywords begin, and the end
  FirstUnits first_units_;
  std::uint64_t always_ = 0;  // lists with an empty keyword
  std::uint64_t all_ = 0;
};

}  // namespace soleprop
