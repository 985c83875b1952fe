/*
 * Brings a downloaded body into one normalised lower-case string that can be searched with plain
 * patterns. An HTML body goes straight to page_text; a JSON answer first passes document_text,
 * which checks which act it holds and sends its text down the same path. The order inside
 * page_text matters: lower case comes first, because the markup step compares tag names in lower
 * case, and blanks are merged at the end.
 */
#include "rates/page_text.h"

#include "core/json.h"
#include "core/json_parsing.h"
#include "core/json_readers.h"
#include "core/messages.h"
#include "core/text_functions.h"
#include "core/utf_conversion.h"
#include "platform/text_case.h"

namespace soleprop {
namespace {

bool starts_with_any(std::u16string_view tag, std::initializer_list<std::u16string_view> prefixes) {
  for (const auto prefix : prefixes) {
    if (tag.starts_with(prefix)) return true;
  }
  return false;
}

// Copies what stands between the tags. An inline tag leaves nothing behind, so "4" and "325" split
// by a bold tag read as "4325". A tag or block that is not closed drops the rest of the text.
std::u16string without_markup(const std::u16string& text) {
  std::u16string result;
  result.reserve(text.size());
  std::size_t position = 0;
  for (;;) {
    const std::size_t open = text.find(u'<', position);
    if (open == std::u16string::npos) {
      result.append(text, position);
      break;
    }
    result.append(text, position, open - position);
    const std::size_t close = text.find(u'>', open + 1);
    if (close == std::u16string::npos) break;
    const std::u16string_view tag = std::u16string_view(text).substr(open + 1, close - open - 1);
    const bool script = tag.starts_with(u"script");
    if (script || tag.starts_with(u"style")) {
      // Goes on to the closing tag by its name, since a script can hold angle brackets that are
      // not markup.
      const std::size_t end_tag = text.find(script ? u"</script" : u"</style", close + 1);
      if (end_tag == std::u16string::npos) break;
      const std::size_t end = text.find(u'>', end_tag);
      if (end == std::u16string::npos) break;
      position = end + 1;
      continue;
    }
    // Prefixes also match longer names, such as "pre" or "html"; collapse_white_space later merges
    // the extra blanks.
    if (starts_with_any(tag, {u"p", u"/p", u"div", u"/div", u"br", u"li", u"/li", u"h", u"/h"})) result.push_back(u' ');
    position = close + 1;
  }
  return result;
}

}  // namespace

std::u16string collapse_white_space(std::u16string_view text) {
  std::u16string result;
  result.reserve(text.size());
  bool in_run = false;
  for (const char16_t c : text) {
    const bool space = platform::is_space(c);
    if (!space) {
      result.push_back(c);
    } else if (!in_run) {
      result.push_back(u' ');
    }
    in_run = space;
  }
  return result;
}

std::u16string page_text(const std::string& body) {
  std::u16string text = utf8_to_wide(body);
  platform::lower_in_place(text);
  text = without_markup(text);
  replace_all(text, u"&nbsp;", u" ");
  replace_all(text, u"&#160;", u" ");
  replace_all(text, u"&mdash;", u"\u2014");
  replace_all(text, u"&ndash;", u"\u2013");
  replace_all(text, u"&laquo;", u"«");
  replace_all(text, u"&raquo;", u"»");
  replace_all(text, u"\u00A0", u" ");
  replace_all(text, u"\u202F", u" ");
  replace_all(text, u"\u200B", u"");
  // Must come last: tags, entities and no-break spaces have all left blanks by now.
  return collapse_white_space(text);
}

std::u16string document_text(const std::string& body) {
  const json answer = parse_json_or_discarded(body);
  const json& document = json_member(answer, "document");
  const json& actual = json_member(document, "is_actual");
  const std::string number = json_text(document, "adoption_number", std::string());
  const std::string content = json_text(document, "text_content", std::string());
  // is_actual has to be a JSON true; the text "true" or the number 1 fails here.
  if (!(actual.is_boolean() && actual.get<bool>()) || json_text(document, "group_number", std::string()) != "G25LA30944M" ||
      json_text(document, "language", std::string()) != "rus" || number != "309-44/3" || content.empty()) {
    fail("Решение о ставке по городу Кызылорде не распознано как действующее.");
  }
  return page_text(number + " " + content);
}

}  // namespace soleprop
