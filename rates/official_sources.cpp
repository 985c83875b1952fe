/*
 * Lists the official pages that rates are read from and turns the text of each into values. Each
 * table entry joins an address with its parser and the function that extracts the text. A parser
 * returns an object from year to rate values, the shape effective_rules looks up by year, or
 * fails. Most go through recognize_fields, which is all or nothing: a missing section or a single
 * unrecognised field rejects the page, so a half-read page yields no values. The patterns are
 * written in lower case and follow the wording of the pages closely.
 */
#include "rates/official_sources.h"

#include <charconv>
#include <cstdint>

#include "core/messages.h"
#include "core/utf_conversion.h"
#include "platform/regex.h"
#include "rates/builtin_rules.h"
#include "rates/page_text.h"
#include "rates/rules_validation.h"

namespace soleprop {
namespace {

constexpr std::string_view government_portal = "https://www.gov.kz";
constexpr std::string_view legal_acts_service = "https://adilet.zan.kz";

std::string address(std::string_view site, std::string_view path) { return std::string(site) + std::string(path); }

// A whole decimal number that fits 32 bits, else -1.
std::int64_t whole_number(const std::string& digits) {
  // from_chars stops at the first character that is no digit, so the end must be compared too:
  // "4325" gives 4325, while "4325 ", an empty text and a number beyond 32 bits give -1. The
  // callers' lower bounds then reject the -1.
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return -1;
  return value;
}

std::string field_label(std::string_view key) {
  // The city keys have no entry in rate_labels, where at() would throw, so they are shown as they
  // stand.
  if (key == "astana" || key == "kyzylorda") return std::string(key);
  return i18n::translate(rate_labels.at(std::string(key)).get<std::string>());
}

}  // namespace

const std::array<OfficialSource, 8>& official_sources() {
  // Built on the first call rather than at program start, and the returned reference stays valid
  // afterwards.
  static const std::array<OfficialSource, 8> sources = {{
      {"МРП и МЗП", address(government_portal, "/article/17157?lang=ru"), &parse_mrp_mzp, &page_text},
      {"Базовая ставка СНР", address(government_portal, "/org/kgd-vko/press/news/details/1288957?lang=ru"),
       &parse_snr_rate, &page_text},
      {"Решение по городу Кызылорде", address(legal_acts_service, "/api/documents/by-ngr/G25LA30944M?language=rus"),
       &parse_kyzylorda_decision, &document_text},
      {"Ставка по городу Астане", address(government_portal, "/org/astana/press/news/details/1156395?lang=ru"),
       &parse_astana_rate, &page_text},
      {"Ставки ИПН и базовый вычет", address(government_portal, "/org/kgd-vko/press/news/details/1337268?lang=ru"),
       &parse_income_tax_rates, &page_text},
      {"Социальный вычет при инвалидности",
       address(government_portal, "/org/kgd-sko/press/news/details/1323431?lang=ru"), &parse_disability_deduction,
       &page_text},
      {"Социальные платежи ИП", address(government_portal, "/org/kgd-ulytau/press/news/details/1335360?lang=ru"),
       &parse_social_rates, &page_text},
      {"Ставки ОСМС за работников", address(government_portal, "/org/minfin/press/article/details/235407?lang=ru"),
       &parse_osms_caps, &page_text},
  }};
  return sources;
}

namespace {

std::string first_group(const platform::Regex& pattern, std::u16string_view text) {
  const auto match = pattern.search(text);
  if (!match) return {};
  std::string value = wide_to_utf8(match->group(text, 1));
  // Removes the blanks that group digits and the one the pattern takes in before the unit: "4 325
  // " becomes "4325". Without this whole_number would return -1.
  std::erase(value, ' ');
  return value;
}

}  // namespace

// Compiles the pattern on every call, which suits a field looked up once in a page; parse_mrp_mzp
// repeats its searches for each heading and keeps compiled patterns instead.
std::string regex_capture(const std::u16string& text, std::u16string_view pattern) {
  return first_group(platform::Regex(pattern), text);
}

json recognize_fields(const std::u16string& text, std::u16string_view section, std::span<const FieldPattern> fields) {
  // The values are filed under 2026 whatever else the page says, so the section pattern has to
  // show first that the page is the expected one.
  if (!platform::Regex(section).contains(text)) fail("Не найден раздел с действующими ставками за 2026 год.");
  json values = json::object();
  for (const FieldPattern& field : fields) {
    const std::string value = regex_capture(text, field.pattern);
    if (value.empty()) fail(format_message("На официальной странице не распознано поле «{0}».", field_label(field.key)));
    const bool city = field.key == "astana" || field.key == "kyzylorda";
    // A city's value is a replacement for the snr rate and is checked as one, just as
    // local_rate_of does when it reads the value back. A value that fails the check rejects the
    // page.
    values[std::string(field.key)] = check_rate_value(city ? "snr" : field.key, value);
  }
  // The double braces make an object with the member "2026"; with single ones the result would be
  // an array of two elements.
  return json{{"2026", std::move(values)}};
}

json parse_mrp_mzp(const std::u16string& text) {
  // Compiled once: a page may repeat its headings thousands of times.
  static const platform::Regex heading(u"минимальные расч[её]тные показатели на (20\\d{2}) год\\s*:");
  static const platform::Regex mrp_value(u"\\(мрп\\).{0,350}?[-–—]\\s*(\\d[\\d ]*)\\s*тенге");
  static const platform::Regex mzp_value(u"\\(мзп\\).{0,100}?[-–—]\\s*(\\d[\\d ]*)\\s*тенге");
  const std::vector<platform::RegexMatch> headings = heading.search_all(text);
  json result = json::object();
  for (std::size_t i = 0; i < headings.size(); ++i) {
    const auto& whole = headings[i].groups[0];
    const std::size_t start = whole.start + whole.length;
    const std::size_t end = i + 1 < headings.size() ? headings[i + 1].groups[0].start : text.size();
    // Each year is searched only between its own heading and the next one, and at most 2000 units
    // far. Otherwise a year without a readable МЗП would take the figure of the year after it.
    const std::u16string_view window = std::u16string_view(text).substr(start, std::min<std::size_t>(end - start, 2000));
    const std::int64_t mrp = whole_number(first_group(mrp_value, window));
    const std::int64_t mzp = whole_number(first_group(mzp_value, window));
    const std::string year = wide_to_utf8(headings[i].group(text, 1));
    // Both years have four digits, so comparing them as text gives the right order. A year is
    // stored only when both figures lie within bounds, as 4325 and 85000 do; if a year's heading
    // is repeated, the last valid pair wins.
    if (year >= "2026" && mrp >= 500 && mrp <= 100'000 && mzp >= 10'000 && mzp <= 2'000'000) {
      result[year] = {{"mrp", mrp}, {"mzp", mzp}};
    }
  }
  // Later years are a bonus, but 2026 itself is required.
  if (!result.contains("2026")) fail("На странице портала не распознаны показатели за 2026 год.");
  return result;
}

json parse_snr_rate(const std::u16string& text) {
  // An exact search: letter case and "е" against "ё" both matter.
  if (text.find(u"упрощенной декларации") == std::u16string::npos) fail("Не найден текст о ставке СНР.");
  // The gap after the article number is bounded and lazy, so the nearest following rate is taken.
  // Stopping at "процент" covers every ending of the word.
  static constexpr FieldPattern fields[] = {
      {"snr", u"стать[её]й 726.{0,430}?ставки в размере\\s+(\\d+(?:[.,]\\d+)?)\\s+процент"}};
  return recognize_fields(text, u"\\b2026\\b", fields);
}

json parse_kyzylorda_decision(const std::u16string& text) {
  // The decision must carry its own number and must not be marked as repealed; a repealed text
  // would otherwise still match the pattern below.
  if (text.find(u"309-44/3") == std::u16string::npos || text.find(u"утратило силу решением") != std::u16string::npos ||
      text.find(u"утративший силу") != std::u16string::npos) {
    fail("Решение о ставке по городу Кызылорде не распознано как действующее.");
  }
  // The sentence names the old rate and then the new one, and only the figure after "до" is
  // captured: "с 4 (четырех) процентов до 2" gives 2.
  static constexpr FieldPattern fields[] = {
      {"kyzylorda", u"в городе кызылорда с \\d\\s*\\([^)]{1,30}\\)\\s*процентов\\s+до\\s+(\\d+(?:[.,]\\d+)?)"}};
  return recognize_fields(text, u"01\\.01\\.2026|с 1 января 2026 года", fields);
}

json parse_astana_rate(const std::u16string& text) {
  static constexpr FieldPattern fields[] = {
      {"astana", u"ставка налога по городу астана составляет\\s+(\\d+(?:[.,]\\d+)?)\\s*%"}};
  return recognize_fields(text, u"2026 год", fields);
}

json parse_income_tax_rates(const std::u16string& text) {
  // The same phrase feeds two fields: "до 8500 мрп годового облагаемого дохода – 10%" gives iit 10
  // and iit_threshold_mrp 8500. If its wording changes, both are lost and the page is refused.
  static constexpr FieldPattern fields[] = {
      {"iit", u"до \\d[\\d ]*мрп годового облагаемого дохода\\s*[-–—]\\s*(\\d+(?:[.,]\\d+)?)\\s*%"},
      {"iit_high", u"с суммы превышения \\d[\\d ]*мрп\\s*[-–—]\\s*(\\d+(?:[.,]\\d+)?)\\s*%"},
      {"iit_threshold_mrp", u"до (\\d[\\d ]*)мрп годового облагаемого дохода"},
      {"deduction_month_mrp", u"базовый налоговый вычет в размере (\\d[\\d ]*)мрп за каждый календарный месяц"},
      {"deduction_year_mrp", u"но не более (\\d[\\d ]*)мрп за календарный год"},
  };
  return recognize_fields(text, u"с 1 января 2026 года.{0,150}новый налоговый кодекс", fields);
}

json parse_disability_deduction(const std::u16string& text) {
  // The figure stands before the words that tell the groups apart, so each pattern runs on to the
  // group: "882-кратный размер мрп – для лиц с инвалидностью третьей группы" gives 882 for
  // disability_3_year_mrp.
  static constexpr FieldPattern fields[] = {
      {"disability_12_year_mrp",
       u"(\\d[\\d ]*)-кратный размер мрп\\s*[-–—]\\s*для лиц с инвалидностью первой и второй групп"},
      {"disability_3_year_mrp", u"(\\d[\\d ]*)-кратный размер мрп\\s*[-–—]\\s*для лиц с инвалидностью третьей группы"},
  };
  return recognize_fields(text, u"04 ноября 2026", fields);
}

json parse_social_rates(const std::u16string& text) {
  // The closing bracket keeps "(опв)" from matching "(опвр)". The ВОСМС line yields both the rate
  // and its base: "(восмс) – 5% от 1,4 мзп" gives 5 and "1,4", with the comma passed on to
  // check_rate_value.
  static constexpr FieldPattern fields[] = {
      {"opv", u"\\(опв\\)\\s*[-–—]\\s*(\\d+(?:[.,]\\d+)?)\\s*%"},
      {"opvr", u"\\(опвр\\)\\s*[-–—]\\s*(\\d+(?:[.,]\\d+)?)\\s*%"},
      {"so", u"\\(со\\)\\s*[-–—]\\s*(\\d+(?:[.,]\\d+)?)\\s*%"},
      {"owner_vosms", u"\\(восмс\\)\\s*[-–—]\\s*(\\d+(?:[.,]\\d+)?)\\s*%"},
      {"owner_vosms_mzp", u"\\(восмс\\)\\s*[-–—]\\s*\\d+(?:[.,]\\d+)?\\s*%\\s+от\\s+(\\d+(?:[.,]\\d+)?)\\s*мзп"},
  };
  return recognize_fields(text, u"в 2026 году индивидуальные предприниматели уплачивают за себя", fields);
}

json parse_osms_caps(const std::u16string& text) {
  // The year is part of each pattern, because the section below only identifies the fund.
  // "отчислений" leads to the employer's fields and "взноса" to the worker's: "отчислений в 2026
  // году – 3% от 40 мзп" gives oosms 3 and oosms_max_mzp 40.
  static constexpr FieldPattern fields[] = {
      {"oosms", u"максимально возможный размер отчислений в 2026 году\\s*[-–—]\\s*(\\d+(?:[.,]\\d+)?)\\s*%"},
      {"vosms", u"максимально возможный размер взноса в 2026 году\\s*[-–—]\\s*(\\d+(?:[.,]\\d+)?)\\s*%"},
      {"oosms_max_mzp",
       u"максимально возможный размер отчислений в 2026 году\\s*[-–—]\\s*\\d+(?:[.,]\\d+)?\\s*% от (\\d+)\\s*мзп"},
      {"vosms_max_mzp",
       u"максимально возможный размер взноса в 2026 году\\s*[-–—]\\s*\\d+(?:[.,]\\d+)?\\s*% от (\\d+)\\s*мзп"},
  };
  return recognize_fields(text, u"нао.{0,5}фонд социального медицинского страхования", fields);
}

}  // namespace soleprop
