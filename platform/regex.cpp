/*
 * Turns patterns written for ECMAScript into PCRE2 ones and matches them against UTF-16 text
 * through QRegularExpression. The constructor translates a pattern once and compiles it twice, as
 * it stands and anchored at both ends; the searches use the first form, the whole match the
 * second. Results hold only offsets, so reading a group needs the same text again.
 */
#include "platform/regex.h"

#include <QRegularExpression>
#include <QString>
#include <stdexcept>

namespace soleprop::platform {
namespace {

// ECMAScript WhiteSpace and LineTerminator code points, as a class body.
constexpr std::u16string_view white_space_units =
    u"\\t\\n\\x{000B}\\f\\r \\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";

bool is_hex(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

QStringView view_of(std::u16string_view text) {
  return QStringView(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// One pass that tracks whether it is inside a class, as ".", "$" and "[" are plain characters
// there.
std::u16string ecmascript_to_pcre(std::u16string_view p) {
  std::u16string out;
  out.reserve(p.size() + 32);
  bool in_class = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char16_t c = p[i];
    if (c == u'\\' && i + 1 < p.size()) {
      const char16_t n = p[i + 1];
      if (n == u's') {
        if (in_class) {
          // No brackets here, as the class around it has them already: "[\s,]" stays one class.
          out += white_space_units;
        } else {
          out += u"[";
          out += white_space_units;
          out += u"]";
        }
        ++i;
        continue;
      }
      if (n == u'S' && !in_class) {
        out += u"[^";
        out += white_space_units;
        out += u"]";
        ++i;
        continue;
      }
      if (n == u'u' && i + 5 < p.size() && is_hex(p[i + 2]) && is_hex(p[i + 3]) &&
          is_hex(p[i + 4]) && is_hex(p[i + 5])) {
        out += u"\\x{";
        out += p.substr(i + 2, 4);
        out += u"}";
        i += 5;
        continue;
      }
      // Any other escape is copied as a pair, so "\]" does not end a class, "\$" stays a literal,
      // and the "s" in "\\s" is not taken for white space.
      out.push_back(c);
      out.push_back(n);
      ++i;
      continue;
    }
    if (in_class) {
      if (c == u']') in_class = false;
      out.push_back(c);
      continue;
    }
    if (c == u'[') {
      in_class = true;
      out.push_back(c);
      // A leading "^" or "]" belongs to the class.
      if (i + 1 < p.size() && p[i + 1] == u'^') {
        out.push_back(u'^');
        ++i;
      }
      continue;
    }
    if (c == u'.') {
      out += u"[^\\n\\r\\x{2028}\\x{2029}]";
      continue;
    }
    // In PCRE2 a plain "$" would also match before a final line feed.
    if (c == u'$') {
      out += u"\\z";
      continue;
    }
    out.push_back(c);
  }
  return out;
}

std::u16string_view RegexMatch::group(std::u16string_view subject, std::size_t index) const {
  if (!matched(index)) return {};
  return subject.substr(groups[index].start, groups[index].length);
}

struct Regex::Impl {
  QRegularExpression expression;
  QRegularExpression whole;  // the same pattern anchored at both ends
};

Regex::Regex(std::u16string_view pattern, bool case_insensitive) : impl_(std::make_unique<Impl>()) {
  const std::u16string translated = ecmascript_to_pcre(pattern);
  QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
  if (case_insensitive) options |= QRegularExpression::CaseInsensitiveOption;
  impl_->expression = QRegularExpression(
      QString(reinterpret_cast<const QChar*>(translated.data()), static_cast<qsizetype>(translated.size())), options);
  if (!impl_->expression.isValid()) {
    throw std::logic_error("invalid regular expression: " + impl_->expression.errorString().toStdString());
  }
  impl_->expression.optimize();
  // The group keeps alternatives between the anchors: without it "a|b" would tie "\A" to "a" and
  // "\z" to "b" alone. It does not capture, so group numbers stay the same.
  impl_->whole = QRegularExpression(QStringLiteral("\\A(?:") + impl_->expression.pattern() + QStringLiteral(")\\z"), options);
  impl_->whole.optimize();
}

// Defined here, where Impl is complete, as unique_ptr needs that to delete it.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

namespace {

RegexMatch to_match(const QRegularExpressionMatch& m) {
  RegexMatch result;
  // Groups after the last one that took part are left out: "(a)|(b)" on "a" gives two entries, and
  // matched(2) is false by its range check. On "b" it gives three, with group 1 left at npos.
  const int count = m.lastCapturedIndex() + 1;
  result.groups.resize(static_cast<std::size_t>(count));
  for (int g = 0; g < count; ++g) {
    const qsizetype start = m.capturedStart(g);
    if (start >= 0) {
      result.groups[static_cast<std::size_t>(g)].start = static_cast<std::size_t>(start);
      result.groups[static_cast<std::size_t>(g)].length = static_cast<std::size_t>(m.capturedLength(g));
    }
  }
  return result;
}

}  // namespace

std::optional<RegexMatch> Regex::search(std::u16string_view subject, std::size_t from) const {
  // A start equal to the size is let through, as an empty match can still lie at the end.
  if (from > subject.size()) return std::nullopt;
  const QRegularExpressionMatch m = impl_->expression.match(view_of(subject), static_cast<qsizetype>(from));
  if (!m.hasMatch()) return std::nullopt;
  return to_match(m);
}

std::optional<RegexMatch> Regex::match_whole(std::u16string_view subject) const {
  const QRegularExpressionMatch m = impl_->whole.match(view_of(subject));
  if (!m.hasMatch()) return std::nullopt;
  return to_match(m);
}

std::vector<RegexMatch> Regex::search_all(std::u16string_view subject) const {
  std::vector<RegexMatch> result;
  QRegularExpressionMatchIterator it = impl_->expression.globalMatch(view_of(subject));
  while (it.hasNext()) result.push_back(to_match(it.next()));
  return result;
}

}  // namespace soleprop::platform
