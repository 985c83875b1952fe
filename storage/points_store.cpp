/*
 * Saves a point of sale together with its rate for one year, and carries a change of its name
 * through the places that refer to it. A point has no table of its own here: its name is a key in
 * the settings objects for points, rates and reasons, and a text in the profile and in operation
 * and employee records. save_point reads the settings, alters copies of them, rewrites the records
 * on a rename, and stores the changed settings last, all inside one transaction. A name already in
 * use is refused, since two points merged under one name could not be told apart again.
 */
#include "storage/points_store.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json_readers.h"
#include "storage/database.h"
#include "storage/sqlite_access.h"
#include "storage/stored_records.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

[[noreturn]] void name_taken() { throw std::runtime_error(translate("Такое название точки уже используется.")); }

// A string, number or flag does not count as empty, whatever its value.
bool empty_record(const json& record) {
  return record.is_null() || ((record.is_object() || record.is_array()) && record.empty());
}

json object_or_empty(const json& settings, std::string_view key) {
  json value = json_value(settings, key, json::object());
  return value.is_null() ? json::object() : value;
}

// Gives the new point name to every record of the table that names the old one.
void rename_in_records(sqlite3* connection, const std::string& table, const std::string& from,
                       const std::string& to) {
  struct Named {
    std::int64_t id;
    std::string payload;
    json record;
  };
  // The rows are collected first and updated after the scan, so the query never steps over a table
  // being changed. It also means that a record already holding the new name refuses the rename
  // before any row of this table is written.
  std::vector<Named> renamed;
  {
    // A damaged record may name either point: it refuses the change.
    Query rows(connection, "SELECT id,payload FROM " + table + " ORDER BY id");
    while (rows.step()) {
      const std::int64_t id = rows.column_int64(0);
      std::optional<json> record = stored_record(rows.column_view(1));
      if (!record) refuse_damaged_record(table, id);
      const std::string point = json_text(*record, "point", "");
      if (point == to) name_taken();
      if (point == from) renamed.push_back({id, rows.column_text(1), std::move(*record)});
    }
  }
  for (Named& row : renamed) {
    json& record = row.record;
    record["point"] = to;
    const std::string after = record.dump();
    Query update(connection, "UPDATE " + table + " SET payload=? WHERE id=?");
    update.bind_text(1, after).bind_int64(2, row.id);
    update.step();
    write_audit(connection, table + ":" + std::to_string(row.id), row.payload, after);
  }
}

}  // namespace

// A point may have a rate and no entry among the points, so the rates of every year are searched
// too. The reasons are not consulted.
bool point_name_used(const json& points, const json& point_rates, std::string_view name) {
  const std::string key(name);
  if (points.is_object() && points.contains(key)) return true;
  if (!point_rates.is_object()) return false;
  for (const auto& [year, rates] : point_rates.items()) {
    if (rates.is_object() && rates.contains(key)) return true;
  }
  return false;
}

void rename_member(json& object, std::string_view from, std::string_view to) {
  if (!object.is_object()) return;
  const auto found = object.find(std::string(from));
  if (found == object.end()) return;
  // The value is moved out before the erase, which ends the life of the member, and the insertion
  // comes last because it may move the other members. A value already under the new name would be
  // replaced, so callers check the name first.
  json value = std::move(*found);
  object.erase(found);
  object[std::string(to)] = std::move(value);
}

// Without previous_name the data is saved under the name with no check; an empty one means a new
// point, and any other is the name the point had when its card was opened. An empty rate removes
// the year's rate and its reason.
void Database::save_point(std::string_view name, std::string_view year, std::string_view rate,
                          std::string_view reason, const json& record,
                          const std::optional<std::string>& previous_name) {
  Transaction transaction(connection_);
  std::vector<std::string> damaged;
  const json current = settings(&damaged);
  json points = object_or_empty(current, "points");
  json rates = object_or_empty(current, "point_rates");
  json reasons = object_or_empty(current, "point_rate_reasons");
  const std::string point(name);
  const std::string year_key(year);
  json changed = json::object();

  if (previous_name) {
    // The old name is found nowhere, so the point was renamed or removed after the card was
    // opened.
    if (!previous_name->empty() && !point_name_used(points, rates, *previous_name)) {
      throw std::runtime_error(translate("Точка уже была изменена. Откройте её карточку заново."));
    }
    // For a new point the previous name is empty and differs from the name given, so this check
    // covers adding as well as renaming.
    if (point != *previous_name && point_name_used(points, rates, point)) name_taken();
  }

  if (previous_name && !previous_name->empty() && *previous_name != point) {
    json profile = json_value(current, "profile", json::object());
    const std::string own_point = json_text(profile, "point", "");
    // The profile's own point is not among the keys that point_name_used searches, so it is
    // compared separately.
    if (own_point == point) name_taken();
    if (own_point == *previous_name) {
      profile["point"] = point;
      changed["profile"] = profile;
    }
    rename_member(points, *previous_name, point);
    // Both tables are keyed by year first and by point name second, so the name is replaced within
    // each year.
    for (json* by_year : {&rates, &reasons}) {
      for (auto& [key, names] : by_year->items()) rename_member(names, *previous_name, point);
    }
    // Every operation is read again at the next reading.
    forget_operations();
    rename_in_records(connection_, "operations", *previous_name, point);
    rename_in_records(connection_, "employees", *previous_name, point);
  }

  // A new point with neither details nor a rate would leave its name nowhere, so it gets an empty
  // entry among the points.
  const bool new_point_without_rate = previous_name && previous_name->empty() && rate.empty();
  if (!empty_record(record) || new_point_without_rate) {
    json requisites = json_value(points, point, json::object());
    if (!requisites.is_object()) requisites = json::object();
    if (record.is_object()) {
      // The given members are laid over the stored ones; those the record does not mention keep
      // their values.
      for (const auto& [key, value] : record.items()) requisites[key] = value;
    }
    points[point] = std::move(requisites);
  }

  json year_rates = json_value(rates, year_key, json::object());
  json year_reasons = json_value(reasons, year_key, json::object());
  if (!year_rates.is_object()) year_rates = json::object();
  if (!year_reasons.is_object()) year_reasons = json::object();
  if (!rate.empty()) {
    year_rates[point] = std::string(rate);
    year_reasons[point] = std::string(reason);
  } else {
    // Rate and reason go together, so no reason stays behind for a rate that is gone. Erasing an
    // absent name does nothing.
    year_rates.erase(point);
    year_reasons.erase(point);
  }
  rates[year_key] = std::move(year_rates);
  reasons[year_key] = std::move(year_reasons);

  // A damaged table of rates read as empty: only a rate set now is written
  // over it, a removal or a change of name having found nothing in it.
  for (auto [key, value] : {std::pair{"point_rate_reasons", &reasons}, std::pair{"point_rates", &rates}}) {
    // The binary search needs the damaged names in sorted order.
    if (!rate.empty() || !std::binary_search(damaged.begin(), damaged.end(), key)) changed[key] = std::move(*value);
  }
  changed["points"] = std::move(points);
  store_settings(changed);
  transaction.commit();
}

}  // namespace soleprop
