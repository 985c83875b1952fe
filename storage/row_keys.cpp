#include "storage/row_keys.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "core/json_readers.h"
#include "core/text_functions.h"
#include "core/utf_conversion.h"
#include "platform/crypto.h"
#include "platform/text_case.h"
#include "platform/utf.h"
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

// The members of a statement row that its keys are made of, found in one walk
// over the row's members and not copied. A text that is missing or of another
// type reads as the empty text and an integer as json_integer reads it, as the
// readers of records do.
struct RowFields {
  const std::string* external_id;
  const std::string* account;
  const std::string* date;
  const std::string* kind;
  const std::string* point;
  const std::string* description;
  const std::string* timestamp;
  const std::string* channel;
  const std::string* location = nullptr;  // only when the row has a text "location"
  std::int64_t amount = 0;
  std::int64_t line = 0;
  const json* as_written = nullptr;  // the members the row has otherwise as the file wrote it
};

std::int64_t integer_value(const json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    return number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? 0
               : static_cast<std::int64_t>(number);
  }
  return value.is_number_integer() ? value.get<std::int64_t>() : 0;
}

RowFields read_fields(const json& row) {
  static const std::string none;
  RowFields fields{&none, &none, &none, &none, &none, &none, &none, &none};
  if (!row.is_object()) return fields;
  const std::pair<const char*, const std::string**> texts[] = {
      {"external_id", &fields.external_id}, {"account", &fields.account},         {"date", &fields.date},
      {"kind", &fields.kind},               {"point", &fields.point},             {"description", &fields.description},
      {"timestamp", &fields.timestamp},     {"channel", &fields.channel},         {"location", &fields.location}};
  for (auto member = row.begin(); member != row.end(); ++member) {
    const std::string& name = member.key();
    const json& value = member.value();
    if (name == "amount") {
      fields.amount = integer_value(value);
    } else if (name == "line") {
      fields.line = integer_value(value);
    } else if (name == "as_written") {
      if (value.is_object()) fields.as_written = &value;
    } else if (value.is_string()) {
      for (const auto& [text_name, place] : texts) {
        if (name == text_name) {
          *place = &value.get_ref<const std::string&>();
          break;
        }
      }
    }
  }
  return fields;
}

// The fields of a row as the file wrote it, before Excel's escapes were
// decoded: its members as written in place of its own.
RowFields written_fields(RowFields fields) {
  const json& written = *fields.as_written;
  const std::pair<const char*, const std::string**> texts[] = {
      {"external_id", &fields.external_id}, {"date", &fields.date},           {"kind", &fields.kind},
      {"point", &fields.point},             {"description", &fields.description}, {"timestamp", &fields.timestamp},
      {"channel", &fields.channel}};
  for (auto member = written.begin(); member != written.end(); ++member) {
    if (member.key() == "amount") {
      fields.amount = integer_value(member.value());
      continue;
    }
    if (!member.value().is_string()) continue;
    for (const auto& [text_name, place] : texts) {
      if (member.key() == text_name) *place = &member.value().get_ref<const std::string&>();
    }
  }
  fields.as_written = nullptr;
  return fields;
}

std::string place_of(const RowFields& fields) {
  return fields.location != nullptr ? *fields.location : std::to_string(fields.line);
}

json fingerprint(const RowFields& fields, std::string_view source) {
  if (!fields.external_id->empty()) {
    return json::array({std::string(source), *fields.account, *fields.external_id, *fields.date, *fields.kind,
                        fields.amount, *fields.point});
  }
  return json::array({std::string(source), *fields.account, first_non_empty(*fields.timestamp, *fields.date),
                      fields.amount, normalize_description(*fields.description), *fields.point, *fields.channel});
}

json bank_combination(const RowFields& fields) {
  return json::array({*fields.account, *fields.external_id, *fields.date, fields.amount});
}

// The compact JSON text of an array of texts and integers, written straight
// into one string. Only texts that the JSON library writes as they stand
// (valid UTF-8 without quotes, backslashes or control characters) are taken;
// for an array holding any other text `plain` turns false and the caller has
// the library write it, with its escapes and its failure on invalid UTF-8.
class PlainArrayText {
 public:
  PlainArrayText() {
    text_.reserve(192);
    text_ += '[';
  }

  PlainArrayText& add(std::string_view value) {
    if (!plain_) return *this;
    bool ascii = true;
    for (const char c : value) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == '"' || byte == '\\') {
        plain_ = false;
        return *this;
      }
      if (byte >= 0x80) ascii = false;
    }
    if (!ascii && !platform::is_valid_utf8(value)) {
      plain_ = false;
      return *this;
    }
    separate();
    text_ += '"';
    text_ += value;
    text_ += '"';
    return *this;
  }

  PlainArrayText& add(std::int64_t value) {
    if (!plain_) return *this;
    separate();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text_.append(digits, static_cast<std::size_t>(end - digits));
    return *this;
  }

  bool plain() const { return plain_; }

  std::string take() {
    text_ += ']';
    return std::move(text_);
  }

 private:
  void separate() {
    if (text_.size() > 1) text_ += ',';
  }

  std::string text_;
  bool plain_ = true;
};

// The JSON text of the row's fingerprint, byte for byte what the JSON library
// writes for `fingerprint`, without building the array for ordinary rows.
std::string fingerprint_text(const RowFields& fields, std::string_view source) {
  PlainArrayText text;
  if (!fields.external_id->empty()) {
    text.add(source)
        .add(*fields.account)
        .add(*fields.external_id)
        .add(*fields.date)
        .add(*fields.kind)
        .add(fields.amount)
        .add(*fields.point);
  } else {
    const std::string description = normalize_description(*fields.description);
    text.add(source)
        .add(*fields.account)
        .add(fields.timestamp->empty() ? *fields.date : *fields.timestamp)
        .add(fields.amount)
        .add(description)
        .add(*fields.point)
        .add(*fields.channel);
  }
  return text.plain() ? text.take() : fingerprint(fields, source).dump();
}

std::string bank_combination_text(const RowFields& fields) {
  PlainArrayText text;
  text.add(*fields.account).add(*fields.external_id).add(*fields.date).add(fields.amount);
  return text.plain() ? text.take() : bank_combination(fields).dump();
}

// The hash of the JSON text of [value, occurrence], from the value's own text:
// the compact text of the pair is the two texts joined by a comma in brackets.
// `pair` is the caller's buffer, kept from one row to the next.
std::string occurrence_hash(const std::string& value_text, int occurrence, std::string& pair) {
  pair.clear();
  pair += '[';
  pair += value_text;
  pair += ',';
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, occurrence).ptr;
  pair.append(digits, static_cast<std::size_t>(end - digits));
  pair += ']';
  return sha256_hex(pair);
}

// Finds the texts that occur more than once among texts given by their hashes,
// in order, and calls `rekey(place, text, occurrence)` for every occurrence
// after the first. `text_at(place)` builds a text again; only places whose hash
// is shared are rebuilt, and different texts may share a hash.
template <typename TextAt, typename Rekey>
void repeat_occurrences(const std::vector<std::size_t>& hashes, const TextAt& text_at, const Rekey& rekey) {
  std::vector<std::pair<std::size_t, std::size_t>> order;
  order.reserve(hashes.size());
  for (std::size_t i = 0; i < hashes.size(); ++i) order.emplace_back(hashes[i], i);
  std::sort(order.begin(), order.end());
  for (std::size_t start = 0; start < order.size();) {
    std::size_t end = start + 1;
    while (end < order.size() && order[end].first == order[start].first) ++end;
    if (end - start > 1) {
      // The places of one hash, in order.
      std::unordered_map<std::string, int> seen;
      for (std::size_t k = start; k < end; ++k) {
        const std::size_t place = order[k].second;
        std::string text = text_at(place);
        const int occurrence = ++seen[text];
        if (occurrence > 1) rekey(place, text, occurrence);
      }
    }
    start = end;
  }
}

// The places of the keys in the order of their signatures. The known-rows
// test asks in this order: the signature index is then walked from one end to
// the other instead of at random, which keeps a large book's pages in SQLite's
// page cache. Each row's answer goes to its own place, so the order changes no
// result. The first eight characters of the signatures are enough for that.
std::vector<std::size_t> signature_order(const std::vector<RowKey>& keys) {
  std::vector<std::pair<std::uint64_t, std::size_t>> sorted;
  sorted.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::uint64_t leading = 0;
    const std::string& signature = keys[i].signature;
    for (std::size_t c = 0; c < 8; ++c) {
      leading = (leading << 8) | (c < signature.size() ? static_cast<unsigned char>(signature[c]) : 0U);
    }
    sorted.emplace_back(leading, i);
  }
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::size_t> order;
  order.reserve(sorted.size());
  for (const auto& [leading, i] : sorted) order.push_back(i);
  return order;
}

// Taken out of row order, the keys' texts lie scattered in memory: ask the
// processor for those of the rows a little ahead while SQLite works.
void prefetch_ahead(const std::vector<RowKey>& keys, const std::vector<std::size_t>& order, std::size_t k) {
  if (k + 16 < order.size()) __builtin_prefetch(&keys[order[k + 16]]);
  if (k + 8 < order.size()) {
    const RowKey& ahead = keys[order[k + 8]];
    __builtin_prefetch(ahead.signature.data());
    __builtin_prefetch(ahead.original.data());
    __builtin_prefetch(ahead.bank_key.data());
  }
}

// The keys older versions made of the rows whose texts held Excel's escapes,
// from every row as they read it, each text counted among those. As in
// row_keys, only the texts' hashes are kept.
void add_written_keys(const std::vector<const json*>& rows, std::string_view source, std::vector<RowKey>& keys) {
  // A row's fields as older versions read it.
  const auto written_at = [&](std::size_t i) {
    const RowFields fields = read_fields(*rows[i]);
    return fields.as_written ? written_fields(fields) : fields;
  };
  const std::hash<std::string> hash;
  std::vector<std::size_t> print_hashes(rows.size());
  std::vector<std::size_t> combination_hashes;
  std::vector<std::size_t> bank_rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RowFields fields = written_at(i);
    print_hashes[i] = hash(fingerprint_text(fields, source));
    if (source == "bank" && !fields.external_id->empty()) {
      combination_hashes.push_back(hash(bank_combination_text(fields)));
      bank_rows.push_back(i);
    }
  }
  std::vector<int> occurrences(rows.size(), 1);
  std::vector<int> bank_occurrences(bank_rows.size(), 1);
  repeat_occurrences(
      print_hashes, [&](std::size_t i) { return fingerprint_text(written_at(i), source); },
      [&](std::size_t i, const std::string&, int occurrence) { occurrences[i] = occurrence; });
  repeat_occurrences(
      combination_hashes, [&](std::size_t j) { return bank_combination_text(written_at(bank_rows[j])); },
      [&](std::size_t j, const std::string&, int occurrence) { bank_occurrences[j] = occurrence; });
  std::string pair;
  std::size_t j = 0;  // the next of bank_rows
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bool bank = j < bank_rows.size() && bank_rows[j] == i;
    if (read_fields(*rows[i]).as_written != nullptr) {
      const RowFields fields = written_at(i);
      RowKey& key = keys[i];
      key.as_written = occurrence_hash(fingerprint_text(fields, source), occurrences[i], pair);
      if (bank) key.as_written += occurrence_hash(bank_combination_text(fields), bank_occurrences[j], pair);
    }
    if (bank) ++j;
  }
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  if (!platform::sha256_available()) throw std::runtime_error(translate("Не удалось открыть алгоритм проверки файла."));
  const auto digest = platform::sha256(bytes);
  if (!digest) throw std::runtime_error(translate("Не удалось проверить файл."));
  return to_hex(*digest);
}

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
  const bool bank = source == "bank";
  std::vector<const json*> row_list;
  for (const json& row : rows) row_list.push_back(&row);

  // Every row is first keyed as the first occurrence of its texts, which most
  // rows are; only the texts' hashes are kept, not the texts.
  std::vector<RowKey> keys(row_list.size());
  std::vector<std::size_t> print_hashes(row_list.size());
  std::vector<std::size_t> combination_hashes;
  std::vector<std::size_t> bank_rows;
  const std::hash<std::string> hash;
  std::string pair;
  bool written = false;  // some row holds texts as the file wrote them
  for (std::size_t i = 0; i < row_list.size(); ++i) {
    const json& row = *row_list[i];
    const RowFields fields = read_fields(row);
    written = written || fields.as_written != nullptr;
    RowKey& key = keys[i];
    const std::string print = fingerprint_text(fields, source);
    print_hashes[i] = hash(print);
    key.signature = occurrence_hash(print, 1, pair);
    key.original = prefix + place_of(fields);
    if (bank && !fields.external_id->empty()) {
      const std::string combination = bank_combination_text(fields);
      combination_hashes.push_back(hash(combination));
      bank_rows.push_back(i);
      key.bank_occurrence = 1;
      key.bank_key = occurrence_hash(combination, 1, pair);
    }
  }

  // Then the rows whose text occurred before are keyed again with their count.
  repeat_occurrences(print_hashes,
                     [&](std::size_t i) { return fingerprint_text(read_fields(*row_list[i]), source); },
                     [&](std::size_t i, const std::string& print, int occurrence) {
                       keys[i].signature = occurrence_hash(print, occurrence, pair);
                     });
  repeat_occurrences(combination_hashes,
                     [&](std::size_t j) {
                       return bank_combination_text(read_fields(*row_list[bank_rows[j]]));
                     },
                     [&](std::size_t j, const std::string& combination, int occurrence) {
                       RowKey& key = keys[bank_rows[j]];
                       key.bank_occurrence = occurrence;
                       key.bank_key = occurrence_hash(combination, occurrence, pair);
                     });
  if (written) add_written_keys(row_list, source, keys);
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
  std::vector<bool> known(keys.size(), false);
  // A book without operations and bank keys cannot know a row through the
  // query: it is not asked once per row then (the first import of a book).
  if (unmapped.empty() && !Query(connection, "SELECT 1 FROM operations LIMIT 1").step() &&
      !Query(connection, "SELECT 1 FROM tamerix_bank_keys LIMIT 1").step()) {
    reading.end();
    return known;
  }
  Query find(connection,
             "SELECT 1 FROM operations WHERE signature=? OR original=? "
             "UNION ALL SELECT 1 FROM tamerix_bank_keys WHERE key=? LIMIT 1");
  const std::vector<std::size_t> order = signature_order(keys);
  std::string pair;
  for (std::size_t k = 0; k < order.size(); ++k) {
    prefetch_ahead(keys, order, k);
    const std::size_t i = order[k];
    const RowKey& key = keys[i];
    find.reset();
    find.bind_text(1, key.signature).bind_text(2, key.original).bind_text(3, key.bank_key);
    bool found = find.step();
    if (!found && !key.as_written.empty()) {
      // A row older versions stored as the file wrote it.
      const std::string_view written(key.as_written);
      find.reset();
      find.bind_text(1, written.substr(0, 64)).bind_text(2, key.original).bind_text(3, written.substr(64));
      found = find.step();
    }
    if (!found && !key.bank_key.empty() && !unmapped.empty()) {
      const json& row = rows.at(i);
      for (const char* kind : legacy_kinds) {
        const json legacy = json::array({std::string(source), text_of(row, "account"), text_of(row, "external_id"),
                                         text_of(row, "date"), kind, json_integer(row, "amount", 0),
                                         text_of(row, "point")});
        if (unmapped.count(occurrence_hash(legacy.dump(), key.bank_occurrence, pair)) != 0) {
          found = true;
          break;
        }
      }
    }
    known[i] = found;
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
