// The commands that store records: operations, employee cards, monthly
// accruals and the taxation method of a month.
#include <stdexcept>

#include "core/application.h"
#include "core/application_rules.h"
#include "core/json_readers.h"
#include "core/operation_rules.h"
#include "core/text_functions.h"
#include "tax/benefit_periods.h"
#include "tax/money_parsing.h"
#include "tax/period_checks.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

// An empty text fails here too, so a caller to whom the number is optional tests for empty first.
bool twelve_digits(const std::string& text) { return text.size() == 12 && all_digits(text); }

// The length is tested first, so both indexes exist. Small letters are refused: the caller raises
// them with upper_ascii beforehand.
bool two_latin_capitals(const std::string& text) {
  return text.size() == 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'A' && text[1] <= 'Z';
}

// Changes only the bytes a to z, whatever the locale. The bytes of a Cyrillic letter pass through
// untouched, so a code typed in Cyrillic still fails two_latin_capitals.
std::string upper_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The employee of an accrual: a JSON integer or a text of decimal digits. A
// number with a fraction or a flag names no employee and is refused rather
// than cut to some other card's id.
std::int64_t employee_id(const json& payload) {
  // A missing member reads as the integer 0 and passes the type test below; the search among the
  // cards in write_payroll then decides whether such an employee exists.
  const json member = json_value(payload, "employee", 0);
  if (member.is_string()) return parse_int(member.get<std::string>());
  if (!member.is_number_integer()) throw std::runtime_error(translate("Укажите целое число."));
  return json_integer(json{{"id", member}}, "id", -1);
}

}  // namespace

// An id that is missing or 0 means a new operation; any other id must belong to a stored one,
// which the record then replaces. The payload is normalized before the book is asked for the
// stored operation, so bad input fails first.
json Application::write_operation(const json& payload) {
  const std::int64_t id = json_integer(payload, "id", 0);
  json record = normalize_operation(payload, nullptr);
  if (id != 0) {
    const std::optional<json> stored = book.operation(id);
    // An edit of an operation that is gone is refused instead of being saved as a new one.
    if (!stored) throw std::runtime_error(translate("Операция не найдена."));
    // An imported operation keeps what its file said.
    if (json_text(*stored, "source", "") != "manual") {
      // The stored values win over those of the payload. A key that the stored operation lacks
      // keeps its normalized value, passed as the default.
      for (const char* key : {"file", "line", "fee", "settlement_needs_date", "amount", "movement"}) {
        record[key] = json_value(*stored, key, record[key]);
      }
      // The settlement date of an imported operation may be changed, but only by a payload that
      // names it. An empty date counts as named and is not replaced by the stored one.
      if (!payload.contains("settlement_date")) record["settlement_date"] = json_text(*stored, "settlement_date", "");
    }
  }
  const bool select = json_flag(payload, "select_bank_copy", false);
  return json{{"id", book.save("operations", record, id, select)}};
}

// Every check comes before the save, so a refused card leaves the book as it was. Only the name is
// required: the other texts may be empty and are checked when they are not.
json Application::write_employee(const json& payload) {
  const std::string name = text_field(payload, "name", 240);
  const std::string iin = text_field(payload, "iin", 240);
  const std::string birth = text_field(payload, "birth", 240);
  if (name.empty()) throw std::runtime_error(translate("Укажите имя сотрудника."));
  if (!iin.empty() && !twelve_digits(iin)) {
    throw std::runtime_error(translate("ИИН сотрудника должен содержать 12 цифр."));
  }
  if (!birth.empty()) check_date(birth);
  const std::string citizenship = upper_ascii(text_field(payload, "citizenship", 240));
  if (!citizenship.empty() && !two_latin_capitals(citizenship)) {
    throw std::runtime_error(translate("Введите двухбуквенный код страны гражданства."));
  }
  // Citizenship decides first, and the flag can only add to it. "RU" gives true even when the flag
  // is false; an empty citizenship gives true only with the flag; "KZ" with the flag is a
  // contradiction and is refused.
  bool foreign_worker = !citizenship.empty() && citizenship != "KZ";
  if (json_flag(payload, "foreign_worker", false)) {
    if (citizenship == "KZ") {
      throw std::runtime_error(translate("Проверьте гражданство и признак иностранного работника."));
    }
    foreign_worker = true;
  }
  json record = {{"name", name},
                 {"iin", iin},
                 {"birth", birth},
                 {"point", text_field(payload, "point", 240)},
                 {"salary", money(payload, "salary")},
                 {"foreign_worker", foreign_worker},
                 {"citizenship", citizenship}};
  // Without the member the key stays out of the record, so that "not given" differs from "given
  // empty".
  if (payload.contains("benefits")) record["benefits"] = check_pension(payload["benefits"], true);
  if (payload.contains("disability")) record["disability"] = check_disability(payload["disability"], true);
  const std::int64_t id = json_integer(payload, "id", 0);
  return json{{"id", book.save("employees", record, id, false)}};
}

// The choice is stored as a flag, true for "unified". Since other words are refused before the
// store, false can only mean "regular".
json Application::write_payroll_method(const json& payload) {
  const std::string month = text_field(payload, "month", 240);
  const std::string method = text_field(payload, "method", 240);
  // The result is not used: the call stands here so that a failure to read the month or to find
  // its rules comes before anything is stored.
  rules_for(*this, month_range(month).first, book.settings());
  if (method != "regular" && method != "unified") {
    throw std::runtime_error(translate("Выберите порядок обложения зарплаты."));
  }
  book.set_payroll_method(month, method == "unified");
  return json::object();
}

// Stores what one employee earned in one month. The steps build on each other: the card, the
// exemptions and the assessment date give the benefit periods, and the periods decide whether the
// gross has to be divided. The accrual is saved last, after every check.
json Application::write_payroll(const json& payload) {
  const std::string month = text_field(payload, "month", 240);
  rules_for(*this, month_range(month).first, book.settings());

  const std::int64_t employee = employee_id(payload);
  const json employees = book.list("employees");
  // The search by id serves the cards as well as operations. The iterator points into `employees`,
  // which must therefore live, unchanged, as long as `card` is used.
  const auto card = find_operation_by_id(employees, employee);
  if (card == employees.end()) throw std::runtime_error(translate("Выберите сотрудника."));

  const std::int64_t gross = money(payload, "gross");
  const std::int64_t extra = money(payload, "extra");
  if (gross < 0 || extra < 0) throw std::runtime_error(translate("Начисление и вычет должны быть неотрицательными."));
  const std::string paid_date = text_field(payload, "paid_date", 240);
  if (!paid_date.empty()) check_date(paid_date);
  const json exemptions = read_exemptions(payload, {"opv", "opvr", "so", "vosms", "oosms", "oppv", "iit"});
  const std::string assessed_on = text_field(payload, "assessed_on", 240);
  const bool oppv = json_flag(payload, "oppv", false);

  const json periods = benefit_periods(*card, month, assessed_on, exemptions, json_text(*card, "birth", ""), oppv);
  const json split = json_value(payload, "benefit_split", nullptr);
  // A gross of 0 or a single period leaves nothing to divide: a split sent then is neither checked
  // nor stored. With two periods and a gross of 300000, the split is required, and a missing one
  // reaches the check as null.
  const bool split_applies = gross != 0 && periods.size() > 1;
  if (split_applies && !benefit_split_matches(periods, split, gross)) {
    throw std::runtime_error(translate("Суммы заработка по периодам льготы должны в сумме равняться начислению."));
  }

  json record = {{"gross", gross},
                 {"basic", json_flag(payload, "basic", false)},
                 {"extra", extra},
                 {"paid_date", paid_date},
                 {"oppv", oppv},
                 {"unified", json_flag(payload, "unified", false)},
                 {"exemptions", exemptions}};
  // The two optional keys are written only when they carry something, so an accrual without them
  // has no empty members.
  if (!assessed_on.empty()) record["assessed_on"] = assessed_on;
  if (split_applies) record["benefit_split"] = split;
  book.save_accrual(employee, month, record, text_field(payload, "previous_month", 240));
  return json::object();
}

}  // namespace soleprop
