/*
 * Turns the book's JSON texts into values and keeps damage apart from other failures. The readers
 * only report damage, as nullopt for a record and as a discarded value for a setting, and leave
 * the consequence to the caller. The refusing functions then stop the work by throwing a message
 * that names the record, while a damaged setting can be skipped and named in a message. The labels
 * serve both the messages and the check of a setting's shape.
 */
#include "storage/stored_records.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "core/json_parsing.h"
#include "core/messages.h"
#include "storage/payload_reader.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

// The settings keys the program writes, each an object, with the label that
// names it in a message; empty for a key of some other program.
std::string setting_label(std::string_view key) {
  if (key == "profile") return translate("Реквизиты ИП");
  if (key == "points") return translate("Торговые точки");
  if (key == "point_rates") return translate("Местные ставки торговых точек");
  if (key == "point_rate_reasons") return translate("Основания местных ставок");
  if (key == "overrides") return translate("Ручные ставки");
  if (key == "rate_reasons") return translate("Основания ручных значений");
  if (key == "owner") return translate("Платежи ИП за себя");
  return {};
}

}  // namespace

std::optional<json> stored_record(std::string_view text, std::size_t spare_members) {
  json record;
  try {
    record = read_payload(text, spare_members);
  } catch (const std::bad_alloc&) {
    // std::bad_alloc is itself a std::exception, so this clause has to come first; otherwise a
    // lack of memory would pass for a damaged record.
    throw;
  } catch (const std::exception&) {
    return std::nullopt;  // the parser's refusal, of whatever kind
  }
  if (!record.is_object()) return std::nullopt;
  return record;
}

json stored_setting(std::string_view key, std::string_view text) {
  json value = parse_json_or_discarded(text);
  const bool book_key = !setting_label(key).empty();
  // A label marks the key as the book's own, so a key missing from setting_label gets no shape
  // check. The text 5 is discarded under "owner" but returned as 5 under an unlabelled key.
  if (book_key && !value.is_discarded() && !value.is_object() && !value.is_null()) {
    return json(json::value_t::discarded);
  }
  return value;
}

void refuse_damaged_record(std::string_view table, std::int64_t id) {
  if (table == "operations") {
    throw std::runtime_error(format_message(
        "Запись операции № {0} (таблица {1}) в базе данных повреждена и не читается. Исправьте её в программе, "
        "которой её меняли, или восстановите базу из резервной копии.",
        id, table));
  }
  // Every table name other than "operations" ends here, with "employees" fixed in the text.
  throw std::runtime_error(format_message(
      "Карточка сотрудника № {0} (таблица {1}) в базе данных повреждена и не читается. Исправьте её в программе, "
      "которой её меняли, или восстановите базу из резервной копии.",
      id, "employees"));
}

void refuse_damaged_accrual(std::int64_t employee, std::string_view month) {
  throw std::runtime_error(format_message(
      "Начисление сотрудника № {0} за {1} (таблица {2}) в базе данных повреждено и не читается. Исправьте его в "
      "программе, которой его меняли, или восстановите базу из резервной копии.",
      employee, month, "payroll"));
}

std::string damaged_setting_message(std::string_view key) {
  const std::string label = setting_label(key);
  if (label.empty()) {
    return format_message("Настройка «{0}» в базе данных повреждена, и программа её не учитывает.", key);
  }
  // Database::store_settings keeps this promise: it puts the old text in the audit row, though an
  // empty object does not replace a damaged value.
  return format_message(
      "Настройка «{0}» ({1}) в базе данных повреждена, и программа её не учитывает. Сохраните эти данные заново: "
      "новая запись заменит повреждённую, а прежний текст останется в журнале изменений базы.",
      key, label);
}

bool setting_feeds_figures(std::string_view key) {
  return key == "profile" || key == "points" || key == "point_rates" || key == "overrides" || key == "owner";
}

}  // namespace soleprop
