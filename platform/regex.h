#pragma once
// Regular expressions over UTF-16 text with ECMAScript meaning, on PCRE2 (through
// QRegularExpression). The pattern is written as for ECMAScript: "\s" is the
// ECMAScript white space (U+00A0, U+FEFF and the Unicode space separators
// included), "." stops at line terminators, "$" matches only at the very end,
// "\uXXXX" names a unit; "\d", "\w" and "\b" stay ASCII as in ECMAScript.
// Matching never recurses on the C++ stack, so long subjects are safe.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace soleprop::platform {

struct RegexMatch {
  // Offsets in UTF-16 units; a group that did not take part has start == npos.
  struct Group {
    std::size_t start = std::u16string_view::npos;
    std::size_t length = 0;
    bool matched() const { return start != std::u16string_view::npos; }
  };
  std::vector<Group> groups;  // groups[0] is the whole match

  std::u16string_view group(std::u16string_view subject, std::size_t index) const;
  bool matched(std::size_t index) const { return index < groups.size() && groups[index].matched(); }
};

class Regex {
 public:
  // Throws std::logic_error when the pattern does not compile (a program fault).
  explicit Regex(std::u16string_view ecmascript_pattern, bool case_insensitive = false);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  // First match at or after `from`.
  std::optional<RegexMatch> search(std::u16string_view subject, std::size_t from = 0) const;
  // A match that covers the whole subject.
  std::optional<RegexMatch> match_whole(std::u16string_view subject) const;
  bool contains(std::u16string_view subject) const { return search(subject).has_value(); }
  // Every match, left to right, without overlaps (an empty match advances one unit).
  std::vector<RegexMatch> search_all(std::u16string_view subject) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The pattern as PCRE2 must see it to keep the ECMAScript meaning (exposed for tests).
std::u16string ecmascript_to_pcre(std::u16string_view pattern);

}  // namespace soleprop::platform
