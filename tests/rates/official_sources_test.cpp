/*
 * Checks the way from a downloaded official page to rate values: page_text or document_text turns
 * the body into lower-case text with single blanks, and a parser picks the values out of it, keyed
 * by year. The tests begin with the text step, then run the eight sources of the table from end to
 * end, then feed altered pages to single parsers. A refusal is a std::invalid_argument whose exact
 * Russian text is compared, so rewording a message fails here.
 */
#include "rates/official_sources.h"

#include <gtest/gtest.h>

#include "core/utf_conversion.h"
#include "official_pages.h"
#include "rates/page_text.h"
#include "test_support.h"

namespace soleprop {
namespace {

using testing::thrown_text;

// Gives the page text in UTF-8, so that the expectations can be plain literals.
std::string text_of(const std::string& body) { return wide_to_utf8(page_text(body)); }

TEST(PageText, MarkupEntitiesAndWhiteSpace) {
  // The tags p, br, li, pre and hr part words with a blank, while span and table leave nothing, so
  // the letters around table join to "cd". Script and style go with their content, and an unclosed
  // script takes the rest of the page with it. The amp entity stays as written. White space at
  // either end shrinks to one blank but is not trimmed.
  const std::pair<std::string, std::string> cases[] = {
      {"a<span>b</span>c", "abc"},
      {"a<P>b", "a b"},
      {"a<br/>b", "a b"},
      {"a<LI class=x>b</li>c", "a b c"},
      {"a<pre>b<hr>c<table>d", "a b cd"},
      {"a<script type=\"x\">if (a<b) {}</script>b", "ab"},
      {"a<STYLE>p { x: 1 }</style >b", "ab"},
      {"a<script>unfinished", "a"},
      {"a<div", "a"},
      {"Ставка &amp; МРП", "ставка &amp; мрп"},
      {"4&nbsp;325 &#160; тенге", "4 325 тенге"},
      {"a&mdash;b&ndash;c&laquo;d&raquo;", "a\u2014b\u2013c«d»"},
      {"x\u00A0\u202Fy z\u200Bw", "x y zw"},
      {" \t ПЕРВЫЙ\r\n\n второй ", " первый второй "},
      {"", ""},
  };
  for (const auto& [body, text] : cases) EXPECT_EQ(text_of(body), text) << body;
  // A lone 0xD0 opens a two-byte sequence that never ends, so the body is not UTF-8.
  EXPECT_EQ(thrown_text<std::invalid_argument>([] { page_text("\xD0"); }), "Текст должен быть в UTF-8.");
}

TEST(DocumentText, OnlyTheDecisionInForce) {
  // The adoption number comes first, before the text of the decision.
  EXPECT_EQ(wide_to_utf8(document_text(testing::kyzylorda_answer("<p>Текст</p> <b>решения</b>"))),
            "309-44/3 текст решения");
  const std::string refused = "Решение о ставке по городу Кызылорде не распознано как действующее.";
  json changed = json::parse(testing::kyzylorda_answer("Текст"));
  // Each row spoils one field of an answer that is otherwise accepted. The string "true" is not
  // taken for the boolean.
  const std::pair<const char*, json> changes[] = {
      {"is_actual", "true"}, {"group_number", "G25LA30945M"}, {"language", "kaz"},
      {"adoption_number", "309-44/4"}, {"text_content", ""},
  };
  for (const auto& [key, value] : changes) {
    json answer = changed;
    answer["document"][key] = value;
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] { document_text(answer.dump()); }), refused) << key;
  }
  // An answer not in force, a body that is not JSON and an empty one end in the same refusal, so
  // no error of the JSON library reaches the caller.
  for (const std::string& body : {testing::kyzylorda_answer("Текст", false), std::string("<html>not json"), std::string()}) {
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] { document_text(body); }), refused) << body;
  }
}

TEST(OfficialSources, TableOrderAndEveryPage) {
  const auto& sources = official_sources();
  const char* titles[] = {"МРП и МЗП", "Базовая ставка СНР", "Решение по городу Кызылорде", "Ставка по городу Астане",
                          "Ставки ИПН и базовый вычет", "Социальный вычет при инвалидности", "Социальные платежи ИП",
                          "Ставки ОСМС за работников"};
  // The index ties a title, a source and its sample page together, so reordering the table needs
  // the same change in the sample pages.
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(sources[i].title);
    EXPECT_EQ(sources[i].title, titles[i]);
    EXPECT_TRUE(sources[i].address.starts_with("https://"));
    const json values = sources[i].parser(sources[i].extractor(testing::official_page(i)));
    EXPECT_EQ(values, json({{"2026", testing::official_page_values(i)}}));
  }
  EXPECT_TRUE(sources[2].address.ends_with("/api/documents/by-ngr/G25LA30944M?language=rus"));
}

json mrp_page(const std::string& body) { return parse_mrp_mzp(page_text(body)); }

// Takes the numbers as text, so that a test can pass blanks between digits, values out of range
// and ones too long for a 32-bit integer.
std::string mrp_heading(const std::string& year, const std::string& mrp, const std::string& mzp) {
  return "<h3>Минимальные расчетные показатели на " + year + " год :</h3><p>показатель (МРП) - " + mrp +
         " тенге, зарплата (МЗП) - " + mzp + " тенге</p>";
}

TEST(ParseMrpMzp, YearsAndBounds) {
  EXPECT_EQ(mrp_page(mrp_heading("2026", "4 325", "85 000") + mrp_heading("2027", "4 500", "90 000")),
            json({{"2026", {{"mrp", 4325}, {"mzp", 85000}}}, {"2027", {{"mrp", 4500}, {"mzp", 90000}}}}));
  // A later heading of the same year wins; out-of-range values are skipped.
  EXPECT_EQ(mrp_page(mrp_heading("2026", "4 000", "80 000") + mrp_heading("2026", "4 325", "85 000") +
                     mrp_heading("2028", "400", "90 000")),
            json({{"2026", {{"mrp", 4325}, {"mzp", 85000}}}}));
  const std::string refused = "На странице портала не распознаны показатели за 2026 год.";
  // Each body leaves 2026 without a usable pair: a value out of range, another year only, a number
  // of eleven digits, or no heading. One bad value drops its whole year, and a page without 2026
  // is refused.
  for (const std::string& body : {mrp_heading("2026", "400", "85 000"), mrp_heading("2026", "4 325", "9 999"),
                                 mrp_heading("2025", "4 325", "85 000"), mrp_heading("2026", "99999999999", "85 000"),
                                 std::string("<p>нет заголовков</p>")}) {
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] { mrp_page(body); }), refused) << body;
  }
  // The values of a year stand within 2,000 characters after its heading.
  const std::string far = "<h3>Минимальные расчетные показатели на 2026 год:</h3>" + std::string(2000, 'x') +
                          "<p>(МРП) - 4 325 тенге (МЗП) - 85 000 тенге</p>";
  // The 2,000 letters alone use up the window, so both values fall outside it.
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { mrp_page(far); }), refused);
}

// Pages of the largest size a download may have, made of one heading or one
// entity repeated, are read whole: each heading with its own window, each
// entity in its place.
TEST(LargestPages, EveryHeadingAndEveryEntity) {
  // A heading takes a little under 200 bytes, so the loop makes some ten thousand of them, and the
  // two added after it keep the page below 2,000,000 bytes.
  std::string page;
  while (page.size() < 1'999'000 - 200) page += mrp_heading("2026", "4 000", "80 000");
  // The last heading of 2026 has to win over all those before it, which shows that the page was
  // read to its end.
  page += mrp_heading("2026", "4 325", "85 000") + mrp_heading("2027", "4 500", "90 000");
  EXPECT_EQ(mrp_page(page),
            json({{"2026", {{"mrp", 4325}, {"mzp", 85000}}}, {"2027", {{"mrp", 4500}, {"mzp", 90000}}}}));

  // The entities are replaced one after the other, so one that the removal of
  // a zero-width space makes at the end stays as it is.
  std::string entities = "<p>2026 год</p>";
  // The blank of the closing p and that of the first nbsp entity merge into one, so this start has
  // no blank at its end.
  std::u16string expected = u" 2026 год";
  while (entities.size() < 1'999'000) {
    entities += "&nbsp;&laquo;&nb\u200Bsp;";
    expected += u" «&nbsp;";
  }
  EXPECT_EQ(page_text(entities), expected);
}

TEST(PageParsers, RefusalsAndNormalisedValues) {
  const auto refusal = [](json (*parser)(const std::u16string&), const std::string& body) {
    return thrown_text<std::invalid_argument>([&] { parser(page_text(body)); });
  };
  // The first page names 2026 but not the simplified declaration, the second the declaration but
  // not the year. Each is refused for what it lacks.
  EXPECT_EQ(refusal(&parse_snr_rate, "<p>В 2026 году ставка в размере 4 процентов</p>"), "Не найден текст о ставке СНР.");
  EXPECT_EQ(refusal(&parse_snr_rate, "<p>по упрощенной декларации: статьей 726 ставки в размере 4 процентов</p>"),
            "Не найден раздел с действующими ставками за 2026 год.");
  // A rate of 10 is recognised and then refused as a value; a page with no number after the city,
  // as in the last of these three checks, is refused as not recognised.
  EXPECT_EQ(refusal(&parse_astana_rate, "2026 год: ставка налога по городу Астана составляет 10 %"),
            "Некорректное значение: ИПН по СНР, %.");
  EXPECT_EQ(parse_astana_rate(page_text("2026 год: ставка налога по городу Астана составляет 3,5 %")),
            json({{"2026", {{"astana", "3.5"}}}}));
  EXPECT_EQ(refusal(&parse_astana_rate, "2026 год: ставка налога по городу Астана не изменилась"),
            "На официальной странице не распознано поле «astana».");

  std::string without_high = testing::official_page(4);
  // The count 5 is in bytes: two for "с", one for the blank and two for the next "с". The cut thus
  // falls between letters and the page stays valid UTF-8. Were the phrase not in the page, find
  // would give npos and replace would throw.
  without_high.replace(without_high.find("с суммы превышения"), 5, "свыше");
  EXPECT_EQ(refusal(&parse_income_tax_rates, without_high),
            "На официальной странице не распознано поле «ИПН работника сверх порога, %».");

  // The answer is built as one in force, and only its text tells of the repeal; that is enough for
  // a refusal.
  const std::string repealed =
      testing::kyzylorda_answer("в городе Кызылорда с 4 (четырех) процентов до 2 с 01.01.2026. Утратило силу решением");
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { parse_kyzylorda_decision(document_text(repealed)); }),
            "Решение о ставке по городу Кызылорде не распознано как действующее.");

  std::string caps = testing::official_page(7);
  caps.replace(caps.find("от 40 МЗП"), std::string("от 40 МЗП").size(), "от 0 МЗП");
  // The parser accepts a cap of 0. Whether the values of a year fit together is checked later,
  // when the rules are refreshed.
  EXPECT_EQ(parse_osms_caps(page_text(caps))["2026"]["oosms_max_mzp"], 0);
}

TEST(RegexCapture, FirstGroupWithoutBlanks) {
  // The group also takes the blank before the last word, and blanks are removed from the result.
  // An optional group that took no part and a pattern that did not match both give an empty
  // string, so a caller cannot tell them apart.
  EXPECT_EQ(regex_capture(u"мрп 4 325 тенге", u"мрп (\\d[\\d ]*)тенге"), "4325");
  EXPECT_EQ(regex_capture(u"мрп", u"мрп(\\d+)?"), "");
  EXPECT_EQ(regex_capture(u"abc", u"x(y)"), "");
}

}  // namespace
}  // namespace soleprop
