#include "storage/row_keys.h"

#include <array>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "core/json_readers.h"
#include "core/text_functions.h"
#include "core/utf_conversion.h"
#include "platform/crypto.h"
#include "platform/text_case.h"
#include "storage/database.h"
#include "storage/sqlite_access.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

// The operation kinds that older versions put in the signature of a bank row.
constexpr std::array<const char*, 10> legacy_kinds = {"income",     "unknown", "expense",  "fee",  "fee_refund",
                                                      "settlement", "refund",  "transfer", "loan", "owner_move"};

bool is_white_space(char16_t c) {
  return (c >= 0x0009 && c <= 0x000D) || (c >= 0x001C && c <= 0x0020) || c == 0x0085 || c == 0x00A0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string text_of(const json& row, std::string_view key) { return json_text(row, key, ""); }

std::string place_of(const json& row) {
  const auto location = row.find("location");
  if (location != row.end() && location->is_string()) return location->get<std::string>();
  return std::to_string(json_integer(row, "line", 0));
}

json fingerprint(const json& row, std::string_view source) {
  const std::string external_id = text_of(row, "external_id");
  const std::int64_t amount = json_integer(row, "amount", 0);
  if (!external_id.empty()) {
    return json::array({std::string(source), text_of(row, "account"), external_id, text_of(row, "date"),
                        text_of(row, "kind"), amount, text_of(row, "point")});
  }
  return json::array({std::string(source), text_of(row, "account"),
                      first_non_empty(text_of(row, "timestamp"), text_of(row, "date")), amount,
                      normalize_description(text_of(row, "description")), text_of(row, "point"),
                      text_of(row, "channel")});
}

// The hash of the JSON text of [value, occurrence], from the value's own text:
// the compact text of the pair is the two texts joined by a comma in brackets.
std::string occurrence_hash(const std::string& value_text, int occurrence) {
  std::string pair;
  pair.reserve(value_text.size() + 16);
  pair += '[';
  pair += value_text;
  pair += ',';
  pair += std::to_string(occurrence);
  pair += ']';
  return sha256_hex(pair);
}

}  // namespace

std::string sha256_hex(std::string_view bytes) { return to_hex(platform::sha256(bytes)); }

std::string normalize_description(std::string_view text) {
  std::u16string units = to_wide(text);
  if (!units.empty()) platform::lower_in_place(units);
  std::u16string output;
  output.reserve(units.size());
  bool pending_blank = false;
  for (const char16_t c : units) {
    if (is_white_space(c)) {
      pending_blank = !output.empty();
      continue;
    }
    if (pending_blank) {
      output.push_back(u' ');
      pending_blank = false;
    }
    if (c == 0x00DF || c == 0x1E9E) {
      output += u"ss";
    } else if (c == 0x03C2) {
      output.push_back(0x03C3);
    } else {
      output.push_back(c);
    }
  }
  return from_wide(output);
}

std::vector<RowKey> row_keys(const json& statement, std::string_view source) {
  const json& rows = statement.at("rows");
  const std::string prefix = json_text(statement, "sha256", "") + ":";
  std::unordered_map<std::string, int> fingerprints;
  std::unordered_map<std::string, int> combinations;
  fingerprints.reserve(rows.size());
  combinations.reserve(rows.size());
  std::vector<RowKey> keys;
  keys.reserve(rows.size());
  for (const json& row : rows) {
    RowKey key;
    const std::string print = fingerprint(row, source).dump();
    const int n = ++fingerprints[print];
    key.signature = occurrence_hash(print, n);
    key.original = prefix + place_of(row);
    const std::string external_id = text_of(row, "external_id");
    if (source == "bank" && !external_id.empty()) {
      const std::string combination =
          json::array({text_of(row, "account"), external_id, text_of(row, "date"), json_integer(row, "amount", 0)})
              .dump();
      const int m = ++combinations[combination];
      key.bank_key = occurrence_hash(combination, m);
      key.bank_occurrence = m;
    }
    keys.push_back(std::move(key));
  }
  return keys;
}

std::vector<bool> known_row_flags(sqlite3* connection, const json& statement, std::string_view source,
                                  const std::vector<RowKey>& keys) {
  // One read transaction around the look-ups when the caller has none: they
  // then see one state of the book, and SQLite takes its file lock once
  // instead of once per row.
  ReadTransaction reading(connection);
  {
    Query stored(connection, "SELECT source FROM imports WHERE hash=?");
    stored.bind_text(1, json_text(statement, "sha256", ""));
    if (stored.step() && stored.column_text(0) != source) {
      throw std::runtime_error(translate("Этот файл уже загружен как другой вид выписки."));
    }
  }
  std::unordered_set<std::string> unmapped;
  if (source == "bank") {
    Query legacy(connection, "SELECT signature FROM tamerix_unmapped_signatures");
    while (legacy.step()) unmapped.insert(legacy.column_text(0));
  }
  const json& rows = statement.at("rows");
  Query find(connection,
             "SELECT 1 FROM operations WHERE signature=? OR original=? "
             "UNION ALL SELECT 1 FROM tamerix_bank_keys WHERE key=? LIMIT 1");
  std::vector<bool> known;
  known.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const RowKey& key = keys[i];
    find.reset();
    find.bind_text(1, key.signature).bind_text(2, key.original).bind_text(3, key.bank_key);
    bool found = find.step();
    if (!found && !key.bank_key.empty() && !unmapped.empty()) {
      const json& row = rows.at(i);
      for (const char* kind : legacy_kinds) {
        const json legacy = json::array({std::string(source), text_of(row, "account"), text_of(row, "external_id"),
                                         text_of(row, "date"), kind, json_integer(row, "amount", 0),
                                         text_of(row, "point")});
        if (unmapped.count(occurrence_hash(legacy.dump(), key.bank_occurrence)) != 0) {
          found = true;
          break;
        }
      }
    }
    known.push_back(found);
  }
  reading.end();
  return known;
}

bool Database::imported(std::string_view sha256) const {
  Query query(connection_, "SELECT 1 FROM imports WHERE hash=?");
  query.bind_text(1, sha256);
  return query.step();
}

json Database::known_rows(const json& statement, std::string_view source) const {
  const std::vector<bool> flags = known_row_flags(connection_, statement, source, row_keys(statement, source));
  json result = json::array();
  for (const bool flag : flags) result.push_back(flag);
  return result;
}

}  // namespace soleprop
