// The settings table: one JSON value per key, each write audited.
#include <string>

#include "core/json_parsing.h"
#include "storage/database.h"
#include "storage/sqlite_access.h"

namespace soleprop {

json Database::settings() const {
  json values = json::object();
  Query query(connection_, "SELECT id,value FROM settings");
  while (query.step()) values[query.column_text(0)] = parse_json(query.column_text(1));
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
    {
      Query stored(connection_, "SELECT value FROM settings WHERE id=?");
      stored.bind_text(1, key);
      if (stored.step()) before = stored.column_text(0);
    }
    json value = new_value;
    // A profile written without the proprietor's periods keeps the stored ones.
    if (key == "profile" && !before.empty()) {
      const json stored_profile = parse_json(before);
      for (const char* member : {"benefits", "disability"}) {
        const bool given = value.is_object() && value.contains(member);
        if (!given && stored_profile.is_object() && stored_profile.contains(member) && value.is_object()) {
          value[member] = stored_profile[member];
        }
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
