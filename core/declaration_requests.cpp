// Declarations of a period: form 910 of a half-year and form 200 of a quarter.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/application.h"
#include "core/parallel_parts.h"
#include "core/application_rules.h"
#include "core/json_readers.h"
#include "core/record_failure.h"
#include "core/text_functions.h"
#include "declarations/form_200.h"
#include "declarations/form_910.h"
#include "storage/stored_records.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

[[noreturn]] void refuse(const std::string& message) { throw std::runtime_error(message); }

// The refusals of form 910 that rest on the data of the half-year; the facts
// of the operations tell most of them without their records.
void check_half_year(const Application::Numbers& numbers, const std::vector<OperationFacts>& facts,
                     const std::string& from, const std::string& to, bool export_json) {
  // A pending repeat stops only an export; a preview still shows the figures.
  if (export_json && json_flag(numbers.tax, "pending_bank_copy", false)) {
    refuse(translate(
        "В старой базе обнаружены повторы банковской операции. Она учтена один раз. В журнале «На проверке» выберите "
        "экземпляр для учёта."));
  }
  // A month carrying "base_error" stops the preview as well as the export, and the first such
  // month gives the message.
  for (const json& month : numbers.owner) {
    if (month.contains("base_error")) refuse(json_text(month, "base_error", ""));
  }
  const json& regime_warnings = json_member(numbers.tax, "regime_warnings");
  if (export_json && regime_warnings.is_array() && !regime_warnings.empty()) {
    // Only the first warning is told; one that is no text refuses with an empty message.
    refuse(regime_warnings.front().is_string() ? regime_warnings.front().get<std::string>() : std::string());
  }
  std::vector<std::int64_t> unmatched;
  for (const json& id : numbers.unmatched) {
    if (id.is_number_integer()) unmatched.push_back(id.get<std::int64_t>());
  }
  std::sort(unmatched.begin(), unmatched.end());
  const FactDate first = fact_date(from);
  const FactDate last = fact_date(to);
  for (std::size_t i = 0; i < numbers.operations.size(); ++i) {
    // Facts are not indexed as the operations are: places[i] is the index of the facts of
    // operation i.
    const OperationFacts& f = facts[numbers.places.at(i)];
    if (f.bank_repeat()) continue;
    // A date that is no plain date is read from the record.
    const json* record = f.regular ? nullptr : &numbers.operations[i];
    const bool moved = date_within(fact_date(f.movement, record, "movement"), first, last);
    // Either date puts an operation of unknown kind into the half-year, while the POS check below
    // goes by the movement date alone. Dated 20 June and moved 2 July, an unknown operation stops
    // both half-years, an unmatched one only the second.
    const bool in_half_year = moved || date_within(fact_date(f.date, record, "date"), first, last);
    if (in_half_year && f.kind == FactKind::unknown) {
      refuse(translate("Сначала уточните назначения операций за отчётный период."));
    }
    if (moved && std::binary_search(unmatched.begin(), unmatched.end(), f.id)) {
      refuse(translate("Есть зачисления POS без подтверждённых продаж. Загрузите отчёт POS или уточните назначение."));
    }
  }
}

}  // namespace

// Turns the period into dates, has the figures calculated for them from the settings, and hands
// the figures to the builder of the form. A refusal leaves as an exception.
std::string Application::declaration(std::string_view form, int year, int period, bool export_json, bool initial,
                                     FormPreview* preview, std::function<bool(const std::string&)> confirm) {
  const ActionThreads action;
  int first_month = 0;
  int last_month = 0;
  if (form == "910" && (period == 1 || period == 2)) {
    // Period 1 gives months 1 to 6, period 2 months 7 to 12; for form 200 below, quarter 3 gives 7
    // to 9.
    first_month = 6 * period - 5;
    last_month = 6 * period;
  } else if (form == "200" && period >= 1 && period <= 4) {
    first_month = 3 * period - 2;
    last_month = 3 * period;
  } else {
    refuse(translate("Неверный отчётный период."));
  }
  const std::string from = month_range(format_month(year, first_month)).first;
  const std::string to = month_range(format_month(year, last_month)).second;

  std::vector<std::string> damaged;
  const json settings = book.settings(&damaged);
  // A form built without a setting the user made would show other figures than theirs.
  for (const std::string& key : damaged) {
    if (setting_feeds_figures(key)) refuse(damaged_setting_message(key));
  }
  json profile = json_value(settings, "profile", json::object());
  // The forms get the profile but not the settings, so the points travel inside this local copy.
  profile["points"] = json_value(settings, "points", json::object());
  if (initial) profile["declaration_type"] = "PRIORITY";

  Numbers numbers = calculated(settings, installed_rules(*this), from, to);
  // The operations read go back to the book for the next figures, whatever the answer.
  struct KeepOperations {
    Database& book;
    json& operations;
    // Runs on a throw as well as on a return. `numbers` is declared before `keep` and so outlives
    // it, which the references need.
    ~KeepOperations() { book.keep_operations(std::move(operations)); }
  } keep{book, numbers.operations};
  // Form 200 takes its figures from the payroll alone, so the half-year checks and the rate
  // question below are not for it.
  if (form == "200") {
    try {
      return form_200(profile, year, period, numbers.payroll, export_json, preview);
    } catch (const RecordFailure& failure) {
      refuse_record(failure);
    }
  }

  check_half_year(numbers, book.operation_facts(), from, to, export_json);
  std::string text = form_910(profile, year, period, numbers.tax, numbers.owner, export_json, preview);
  const json& rate_warnings = json_member(numbers.tax, "rate_warnings");
  if (export_json && rate_warnings.is_array() && !rate_warnings.empty()) {
    std::string message;
    for (const json& warning : rate_warnings) message += (warning.is_string() ? warning.get<std::string>() : "") + "\n";
    message += translate("Укажите ставку и основание в настройках или подтвердите общую ставку для этой декларации.");
    // No callback counts as a no. The warnings then reach the caller as the refusal's text.
    if (!confirm || !confirm(message)) refuse(message);
  }
  return text;
}

}  // namespace soleprop
