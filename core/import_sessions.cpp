// Import previews kept in memory between the preview of a statement file and
// the commit of the rows the user chose.
#include <stdexcept>

#include "core/application.h"
#include "core/parallel_parts.h"
#include "core/json_readers.h"
#include "core/operation_rules.h"
#include "core/text_functions.h"
#include "core/utf_conversion.h"
#include "import/statement_reader.h"
#include "platform/crypto.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

constexpr auto session_lifetime = std::chrono::minutes(30);
constexpr std::size_t session_limit = 5;

// The file-name part of a path as Windows reads it: after the last "\" or "/".
std::string file_name_part(std::string_view path) {
  const std::u16string wide = to_wide(path);
  const std::size_t slash = wide.find_last_of(u"\\/");
  return from_wide(slash == std::u16string::npos ? std::u16string_view(wide)
                                                 : std::u16string_view(wide).substr(slash + 1));
}

// Members a preview row gets besides the statement's: its duplicate flag, and
// the tick the import page puts beside it.
constexpr std::size_t preview_row_members = 2;

// A copy of the statement whose rows carry their duplicate flags. Each row is
// made with room for its added members: adding one to a copy made to the size
// of the original would move its members into twice the room, which for a
// statement of a million rows is hundreds of megabytes.
json preview_of(const json& statement, const json& known) {
  json preview = json::object();
  for (const auto& [name, value] : statement.items()) {
    if (name != "rows") preview[name] = value;
  }
  const json& rows = statement.at("rows");
  json copies = json::array();
  copies.get_ref<json::array_t&>().reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    json row = json::object();
    json::object_t& members = row.get_ref<json::object_t&>();
    members.reserve(rows[i].size() + preview_row_members);
    for (const auto& [name, value] : rows[i].items()) members.emplace(name, value);
    if (i < known.size()) row["duplicate"] = known[i];
    copies.push_back(std::move(row));
  }
  preview["rows"] = std::move(copies);
  return preview;
}

}  // namespace

bool all_flags_true(const json& flags) {
  for (const json& flag : flags) {
    if (!flag.get<bool>()) return false;
  }
  return true;
}

json Application::preview_import(std::string content, std::string_view file_name, std::string source,
                                 const json& column_settings) {
  const ActionThreads action;
  if (source != "bank" && source != "pos") throw std::runtime_error(translate("Укажите выписку счёта или отчёт POS."));
  json statement = read_statement(content, file_name_part(file_name), source, column_settings);
  const json known = book.known_rows(statement, source);
  if (book.imported(json_text(statement, "sha256", "")) && all_flags_true(known)) {
    throw std::runtime_error(translate("Все строки этого файла уже загружены."));
  }

  const auto now = clock();
  std::erase_if(import_sessions, [&](const auto& entry) { return now - entry.second.created > session_lifetime; });
  if (import_sessions.size() >= session_limit) {
    auto oldest = import_sessions.begin();
    for (auto it = import_sessions.begin(); it != import_sessions.end(); ++it) {
      if (it->second.created < oldest->second.created) oldest = it;
    }
    import_sessions.erase(oldest);
  }
  const std::optional<std::string> bytes = platform::random_bytes(24);
  if (!bytes) throw std::runtime_error(translate("Не удалось открыть локальный сеанс."));
  const std::string key = to_hex(*bytes);

  json preview = preview_of(statement, known);
  // A row that names a known place by its address shows that place's name,
  // and is stored under it.
  KnownPlaces(book.settings()).name_places(preview.at("rows"));
  preview["key"] = key;
  import_sessions[key] = ImportSession{std::move(statement), std::move(source), std::move(content), now};
  return preview;
}

json Application::commit_import(const json& payload) {
  const auto found = import_sessions.find(text_field(payload, "key", 240));
  if (found == import_sessions.end()) throw std::runtime_error(translate("Обновите предпросмотр файла."));
  const ImportSession& session = found->second;
  const json& rows = session.statement.at("rows");
  // The edits are read where they stand, one for every row of a large file;
  // a missing or null "rows" counts as no edits, which fits a file without rows.
  const json& edits = json_member(payload, "rows");
  if (edits.is_null() ? !rows.empty() : (!edits.is_array() || edits.size() != rows.size())) {
    throw std::runtime_error(translate("Состав файла изменился. Загрузите его заново."));
  }

  json payloads = json::array();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const json& row = rows[i];
    const json& edit = edits[i];
    if (edit.is_null()) {
      payloads.push_back(nullptr);
      continue;
    }
    std::string account = "bank";
    if (session.source != "bank") {
      account = json_text(edit, "channel", json_text(row, "channel", "")) == "cash" ? "cash" : "none";
    }
    json merged = {{"description", json_text(row, "description", "")},
                   {"document", json_text(row, "external_id", "")},
                   {"point", json_text(row, "point", "")},
                   {"kind", json_text(row, "kind", "")},
                   {"file", json_text(session.statement, "name", "")},
                   {"account", account}};
    merged.update(edit);
    payloads.push_back(normalize_operation(merged, row));
  }
  const int added = book.import(session.statement, session.source, session.content, payloads);
  import_sessions.erase(found);
  return json{{"added", added}};
}

}  // namespace soleprop
