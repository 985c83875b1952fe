// The settings table: one JSON value per key, each write audited.
#include <algorithm>
#include <string>

#include "storage/database.h"
#include "storage/sqlite_access.h"
#include "storage/stored_records.h"

namespace soleprop {

json Database::settings(std::vector<std::string>* damaged) const {
  json values = json::object();
  Query query(connection_, "SELECT id,value FROM settings");
  while (query.step()) {
    std::string key = query.column_text(0);
    json value = stored_setting(key, query.column_view(1));
    if (value.is_discarded()) {
      // Left out, as if never written; the caller names it.
      if (damaged != nullptr) damaged->push_back(std::move(key));
      continue;
    }
    values[std::move(key)] = std::move(value);
  }
  if (damaged != nullptr) std::sort(damaged->begin(), damaged->end());
  return values;
}

void Database::write_settings(const json& values) {
  Transaction transaction(connection_);
  store_settings(values);
  transaction.commit();
}

void Database::update_settings(const std::function<json(const json&)>& change) {
  Transaction transaction(connection_);
  const json patch = change(settings());
  store_settings(patch);
  transaction.commit();
}

void Database::store_settings(const json& values) {
  for (const auto& [key, new_value] : values.items()) {
    std::string before;
    json stored_value;  // null when the key has no row
    {
      Query stored(connection_, "SELECT value FROM settings WHERE id=?");
      stored.bind_text(1, key);
      if (stored.step()) {
        before = stored.column_text(0);
        // Only an empty object (which may stand for a damaged value) and
        // the profile's periods need what is stored.
        if (new_value.is_object() && (new_value.empty() || key == "profile")) stored_value = stored_setting(key, before);
      }
    }
    // A damaged value reads as absent, and so as an empty object: writing
    // that back would lose its text though nothing was asked of it. Any
    // other value replaces it, the old text kept in the audit row.
    if (stored_value.is_discarded() && new_value.is_object() && new_value.empty()) continue;
    json value = new_value;
    // A profile written without the proprietor's periods keeps the stored ones.
    if (key == "profile" && value.is_object() && stored_value.is_object()) {
      for (const char* member : {"benefits", "disability"}) {
        if (!value.contains(member) && stored_value.contains(member)) value[member] = stored_value[member];
      }
    }
    const std::string after = value.dump();
    Query write(connection_, "INSERT OR REPLACE INTO settings VALUES(?,?)");
    write.bind_text(1, key).bind_text(2, after);
    write.step();
    write_audit(connection_, key, before, after);
  }
}

}  // namespace soleprop
