/*
 * Computes the lines of a half-year declaration and renders them as an upload document or a
 * preview page. form_910 checks the period, rounds the tax lines, rebuilds the taxable one from
 * the rounded figures and collects the proprietor's monthly payments; both modes receive these
 * same values. The export then refuses data with refund warnings or a negative base, resolves each
 * place's address and adds the table of places. The preview skips those refusals and shows the
 * warnings as notes, so a draft can be seen before its data is ready for upload.
 */
#include "declarations/form_910.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <vector>

#include "core/json_readers.h"
#include "core/messages.h"
#include "core/text_functions.h"
#include "core/utf_conversion.h"
#include "declarations/deadlines.h"
#include "declarations/declaration_html.h"
#include "declarations/month_values.h"
#include "declarations/upload_document.h"
#include "platform/regex.h"
#include "tax/money_arithmetic.h"

namespace soleprop {
namespace {

constexpr const char* main_place = "Основное место";

// "910.00." and the line number, from a "_001" style code.
std::string line_code(std::string_view prefix, std::string_view code) {
  return std::string(prefix) + std::string(code.substr(1));
}

// The largest double needs 309 digits before the point, plus a sign, the point and six decimals,
// which fits in 400 characters. to_chars ignores the locale, so the decimal separator is a point
// on any system.
std::string fixed_six(double value) {
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0.000000");
}

bool has_nonzero_amount(const json& entry) {
  for (const char* key : {"income", "taxable", "tax", "reduction"}) {
    if (integer_at(entry, key) != 0) return true;
  }
  return false;
}

// The month values of the proprietor's lines over the six months of the half-year.
std::vector<json> owner_values(const json& owner_months, int year, int first_month) {
  std::map<std::string, const json*> by_month;
  if (owner_months.is_array()) {
    for (const json& record : owner_months) {
      // Records are indexed by month key, and a later record for the same month replaces an
      // earlier one. The map holds pointers into owner_months, which must outlive it.
      by_month[month_of(record, "month", year, json_text(record, "date", ""))] = &record;
    }
  }
  std::vector<json> result;
  for (const TaxLine& line : owner_lines) {
    std::vector<std::int64_t> tiyn;
    for (int m = first_month; m < first_month + 6; ++m) {
      const auto found = by_month.find(month_key(year, m));
      static const json no_record;
      const json& record = found == by_month.end() ? no_record : *found->second;
      std::int64_t value = integer_at(record, line.key);
      // Line `_007` has two possible bases and takes the larger: with opv_base 8,500,000 and
      // opvr_base 0 it becomes 8,500,000.
      if (std::string_view(line.code) == "_007") {
        value = std::max(integer_at(record, "opv_base"), integer_at(record, "opvr_base"));
      }
      tiyn.push_back(value);
    }
    result.push_back(month_values(tiyn));
  }
  return result;
}

// The list must not be empty, which form_910 checks before the call. An item that is no string is
// given as its JSON text.
std::string first_text(const json& list) {
  const json& first = list.front();
  return first.is_string() ? first.get<std::string>() : first.dump();
}

// The place rows of 910.01 with their total row first; empty when no place has amounts.
json place_table(const json& profile, const json& by_point) {
  json rows = json::array();
  std::int64_t income = 0, reduction = 0, taxable = 0, tax = 0;
  double shares = 0;
  if (by_point.is_array()) {
    for (const json& entry : by_point) {
      // A place whose four amounts are all zero gets no row, so its address is not required
      // either.
      if (!has_nonzero_amount(entry)) continue;
      const json place = point_address(profile, json_text(entry, "point", ""));
      const std::string unit = trim(json_text(place, "unit", ""));
      // The length is measured in UTF-16 units because a Cyrillic letter takes two bytes in UTF-8:
      // "12а" is three units but four bytes.
      if (utf8_to_wide(unit).size() > 7) fail("Для 910.01 номер офиса или квартиры может содержать до 7 символов.");
      // Each row is rounded before it is added, so the total row matches the sum of the rows in
      // the document.
      const std::int64_t row_income = form_amount(entry, "form_income", "income");
      const std::int64_t row_reduction = form_amount(entry, "form_reduction", "reduction");
      const std::int64_t row_taxable = form_amount(entry, "form_taxable", "taxable");
      const std::int64_t row_tax = round_tenge(integer_at(entry, "tax"));
      const double share = scaled_number(json_member(entry, "share"), 100);
      income = add_amounts(income, row_income);
      reduction = add_amounts(reduction, row_reduction);
      taxable = add_amounts(taxable, row_taxable);
      tax = add_amounts(tax, row_tax);
      shares += share;
      const int n = static_cast<int>(rows.size());
      json row = json::object();
      // Number 000001 is kept for the total row, so the first place gets "000002" in A while its
      // index is 1.
      row["A"] = zero_padded(n + 2, 6);
      row["B"] = export_digits(place, "ugd", "УГД точки", 4, false);
      row["C"] = export_text(place, "city", "город точки", 14);
      row["D"] = export_text(place, "street", "улица точки", 14);
      row["E"] = export_text(place, "house", "номер дома точки", 7);
      row["F"] = unit;
      row["G"] = scaled_number(json_member(entry, "rate"), 1);
      row["H"] = row_income;
      row["I"] = share;
      row["J"] = row_reduction;
      row["K"] = json{{"value", row_taxable}, {"manual", false}};
      row["L"] = row_tax;
      row["index"] = static_cast<std::uint64_t>(n + 1);
      rows.push_back(std::move(row));
    }
  }
  if (rows.empty()) return rows;
  json total = json::object();
  total["A"] = "000001";
  for (const char* key : {"B", "C", "D", "E", "F"}) total[key] = "";
  total["G"] = nullptr;
  total["H"] = income;
  // Rounding again removes the binary residue of adding doubles. Three shares of 33.33 give 99.99,
  // not 100, because the shares themselves are not adjusted.
  total["I"] = std::round(shares * 100) / 100;
  total["J"] = reduction;
  total["K"] = json{{"value", taxable}, {"manual", false}};
  total["L"] = tax;
  total["index"] = 0;
  rows.insert(rows.begin(), std::move(total));
  return rows;
}

std::string export_910(const json& profile, int year, int half, const json& tax, const json& calculated,
                       const std::vector<json>& social) {
  json common = json::object();
  common["_11"] = export_digits(profile, "akim_bin", "БИН аппарата акима", 12, true);
  common["selectedApplications"] = json::array();
  common["isShowTis"] = false;
  common["_4"] = "IP";
  common["_5"] = false;
  common["_8"] = "A";
  json blanks = json::object();
  for (const char* key : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"}) blanks[key] = "";
  common["_10"] = std::move(blanks);

  json payments = json::object();
  // social has one item for each entry of owner_lines in the same order, as owner_values builds
  // it.
  for (std::size_t i = 0; i < std::size(owner_lines); ++i) payments[owner_lines[i].code] = social[i];
  // The reference is taken after the loop has stored the lines, since adding members to payments
  // could move this one.
  json& vosms = payments["_010"];
  vosms["_once"] = false;
  for (const char* key : {"II", "III", "IV", "V", "VI"}) vosms[std::string("_once_") + key] = false;

  json content = json::object();
  content["type"] = "fno910";
  content["taxpayerResponsibility"] = taxpayer_responsibility(profile);
  content["calculatedTax"] = calculated;
  content["calculatedSocialPaymentForIP"] = std::move(payments);

  json places = place_table(profile, json_member(tax, "by_point"));
  if (!places.empty()) {
    // The total row is not a place and is not counted. The size is taken before the table is moved
    // into the content.
    const std::size_t count = places.size() - 1;
    content["application_01"] = json{{"_3", static_cast<std::uint64_t>(count)},
                                     {"table", std::move(places)},
                                     {"_001", calculated["_002"]}};
    common["selectedApplications"].push_back("application_01");
  }
  content["commonInfo"] = std::move(common);

  json document = upload_document(profile, true, year, half, std::move(content));
  // These members belong to the finished document beside its content, so they are added after
  // upload_document has built it.
  document["snrTypes"] = json::array({"SNR_SIMPLIFIED_DECLARATION"});
  document["creatorNameEn"] = "";
  return upload_text(document);
}

std::string preview_910(const json& profile, int year, int half, const json& tax, const json& calculated,
                        const std::vector<json>& social, FormPreview* copy_out) {
  const int first_month = 6 * half - 5;
  FormPreview preview;
  preview.title = "Форма 910.00";
  preview.period = format_message("{0}-е полугодие {1}", half, year);
  // For the first half of 2026 the filing date moves from Saturday, 15 August, to "17.08.2026",
  // and the payment date is "25.08.2026".
  preview.filing_due = due_date(year, 6 * half, 15);
  preview.payment_due = due_date(year, 6 * half, 25);
  const json& warnings = json_member(tax, "warnings");
  if (warnings.is_array()) {
    for (const json& warning : warnings) {
      // Items that are not strings are skipped.
      if (warning.is_string()) preview.notes.push_back(translate_message(warning.get<std::string>()));
    }
  }

  PreviewTable& main = preview.main_table;
  main.kind = 1;
  main.title = "910.00 · Расчёт налога";
  main.header = {"Строка", "Показатель", "Сумма, ₸"};
  for (const TaxLine& line : tax_lines) {
    main.rows.push_back({line_code("910.00.", line.code), line.label, group_thousands(integer_at(calculated, line.code))});
  }
  main.highlighted_row = 3;
  main.left_columns = 2;
  // The headline comes from the last entry of tax_lines, so changing the order of that table
  // changes the figure shown.
  preview.total_label = main.rows.back()[1];
  preview.total_value = main.rows.back()[2];

  PreviewTable payments;
  payments.kind = 2;
  payments.title = "910.00 · Социальные платежи ИП";
  payments.header = sheet_header(first_month, 6);
  for (std::size_t i = 0; i < std::size(owner_lines); ++i) {
    payments.rows.push_back(sheet_row(line_code("910.00.", owner_lines[i].code), owner_lines[i].label, social[i], 6));
  }
  payments.highlighted_row = -1;
  payments.left_columns = 2;
  preview.sheets.push_back(std::move(payments));

  PreviewTable places;
  places.kind = 4;
  places.title = "910.01 · Места деятельности";
  places.header = {"Место", "Доход", "Ставка, %", "Уменьшение", "База", "ИПН"};
  const json& by_point = json_member(tax, "by_point");
  // Unlike place_table, the preview lists places with zero amounts too and does not look up
  // addresses, so an incomplete address does not stop it.
  if (by_point.is_array()) {
    for (const json& entry : by_point) {
      places.rows.push_back({json_nonempty_text(entry, "point", translate(main_place)),
                             group_thousands(form_amount(entry, "form_income", "income")),
                             fixed_six(scaled_number(json_member(entry, "rate"), 1)),
                             group_thousands(form_amount(entry, "form_reduction", "reduction")),
                             group_thousands(form_amount(entry, "form_taxable", "taxable")),
                             group_thousands(round_tenge(integer_at(entry, "tax")))});
    }
  }
  places.highlighted_row = -1;
  places.left_columns = 2;
  preview.sheets.push_back(std::move(places));

  std::string html;
  declaration_html(&html, profile, std::move(preview), form_910_link, copy_out);
  return html;
}

}  // namespace

// Returns a copy of the place's data with street, house and unit taken from the free-form address
// where they are missing. The profile itself is not changed.
json point_address(const json& profile, const std::string& name) {
  json place = json_member(json_member(profile, "points"), name);
  if (place.is_null()) {
    // The profile's own address stands in for a point without a record just when the name is
    // empty, equals the profile's point or city, or is the main place. Another name stops the
    // export, as its address would be wrong.
    if (name.empty() || name == json_text(profile, "point", "") || name == json_text(profile, "city", "") ||
        name == main_place) {
      place = profile;
    } else {
      fail(format_message("Для точки «{0}» заполните город, улицу, дом и код УГД перед выгрузкой 910.00.", name));
    }
  }
  const std::u16string address = utf8_to_wide(json_text(place, "address", ""));
  if (address.empty() || (!json_text(place, "street", "").empty() && !json_text(place, "house", "").empty())) {
    return place;
  }
  // For "ул. Садовая, д. 10, кв. 5" the groups are "ул. Садовая", "10" and "5"; street_word then
  // reduces the street to "Садовая". House and unit may have up to seven characters, and an
  // address of another shape is left as it is.
  static const platform::Regex parts(
      u"(.+?)[,;]\\s*(?:д(?:ом)?\\.?\\s*)?([^,;\\s]{1,7})(?:[,;]\\s*(?:кв\\.?|оф\\.?|офис)\\s*([^\\s]{1,7}))?", true);
  static const platform::Regex street_word(u"^(ул(?:ица)?|пр(?:оспект)?|мкр(?:орайон)?)\\.?\\s+", true);
  const auto match = parts.match_whole(address);
  if (!match) return place;
  if (json_text(place, "street", "").empty()) {
    std::u16string street(match->group(address, 1));
    // The pattern is anchored at the start, so the length of the match is exactly what has to be
    // cut from the front.
    if (const auto word = street_word.search(street)) street.erase(0, word->groups[0].length);
    place["street"] = wide_to_utf8(street);
  }
  if (json_text(place, "house", "").empty()) place["house"] = wide_to_utf8(match->group(address, 2));
  if (json_text(place, "unit", "").empty()) place["unit"] = wide_to_utf8(match->group(address, 3));
  return place;
}

// A value under form_key wins even when it is zero and is used as it stands; the fallback is in
// tiyn and still has to be rounded.
std::int64_t form_amount(const json& entry, std::string_view form_key, std::string_view fallback_key) {
  if (entry.is_object() && entry.contains(form_key)) return integer_at(entry, form_key);
  return round_tenge(integer_at(entry, fallback_key));
}

// Rounds to two decimals after scaling: 0.3333 with factor 100 gives 33.33. Infinity and NaN
// become 0, since JSON has no numbers for them.
double scaled_number(const json& value, double factor) {
  const double x = number_value(value) * factor;
  if (!std::isfinite(x)) return 0;
  return std::round(x * 100) / 100;
}

bool any_negative_taxable(const json& items) {
  // Accepts a list or an object of places, going through the values of the latter; anything else
  // has no negative base.
  if (!items.is_array() && !items.is_object()) return false;
  return std::any_of(items.begin(), items.end(), [](const json& item) { return integer_at(item, "taxable") < 0; });
}

// Passes its arguments to the overload below and returns `out`, which must not be null. If that
// call throws, the old text in `out` remains.
std::string* form_910(std::string* out, const json& profile, int year, int half, const json& tax,
                      const json& owner_months, bool export_json, FormPreview* preview) {
  *out = form_910(profile, year, half, tax, owner_months, export_json, preview);
  return out;
}

std::string form_910(const json& profile, int year, int half, const json& tax, const json& owner_months,
                     bool export_json, FormPreview* preview) {
  check_form_period(year, half, 2);
  const int first_month = 6 * half - 5;
  json calculated = json::object();
  std::int64_t values[std::size(tax_lines)];
  for (std::size_t i = 0; i < std::size(tax_lines); ++i) values[i] = round_tenge(integer_at(tax, tax_lines[i].key));
  // The third line is recomputed from the two rounded lines, so the subtraction holds on the form
  // itself, and it does not fall below zero: 100 less 130 gives 0.
  values[2] = std::max<std::int64_t>(subtract_amounts(values[0], values[1]), 0);
  for (std::size_t i = 0; i < std::size(tax_lines); ++i) calculated[tax_lines[i].code] = values[i];
  const std::vector<json> social = owner_values(owner_months, year, first_month);

  // The preview returns before the two refusals below, which therefore apply to the export alone.
  if (!export_json) return preview_910(profile, year, half, tax, calculated, social, preview);
  const json& refunds = json_member(tax, "refund_warnings");
  if (refunds.is_array() && !refunds.empty()) fail(first_text(refunds));
  if (any_negative_taxable(json_member(tax, "by_point"))) {
    fail("По месту деятельности получена отрицательная база. Уточните точку и дату исходной реализации в возвратах.");
  }
  return export_910(profile, year, half, tax, calculated, social);
}

}  // namespace soleprop
