#include "import/row_conversion.h"

#include <array>
#include <initializer_list>
#include <set>
#include <stdexcept>

#include "core/messages.h"
#include "import/operation_date.h"
#include "import/row_classification.h"
#include "import/statement_amount.h"
#include "import/statement_text.h"
#include "platform/regex.h"
#include "platform/text_case.h"

namespace soleprop {
namespace {

std::int64_t magnitude(std::int64_t amount) { return amount < 0 ? -amount : amount; }

bool starts_signed(std::u16string_view cell) {
  if (cell.empty()) return false;
  const char16_t first = cell.front();
  return first == u'-' || first == 0x2212 || first == u'(' || first == 0x2013 || cell.back() == u'-';
}

std::string decimal(std::uint64_t value) { return std::to_string(value); }

// The row text with every date (and a time right after it) put out of the way of
// the number search, so that "Входящий остаток на 01.01.2025 1 000,00" reads 1 000,00.
std::u16string without_dates(std::u16string text) {
  std::size_t from = 0;
  while (const auto found = find_date(text, from)) {
    std::size_t end = found->start + found->length;
    std::size_t after = end;
    while (after < text.size() && text[after] == u' ') ++after;
    std::size_t digits = after;
    while (digits < text.size() && platform::is_ascii_digit(text[digits]) && digits - after < 2) ++digits;
    if (digits > after && digits + 2 < text.size() && text[digits] == u':' &&
        platform::is_ascii_digit(text[digits + 1]) && platform::is_ascii_digit(text[digits + 2])) {
      end = digits + 3;
      if (end + 2 < text.size() && text[end] == u':' && platform::is_ascii_digit(text[end + 1]) &&
          platform::is_ascii_digit(text[end + 2])) {
        end += 3;
      }
    }
    for (std::size_t i = found->start; i < end; ++i) text[i] = u'|';
    from = end;
  }
  return text;
}

void check_currency_after(RowCells cells, std::size_t i) {
  for (std::size_t j = i + 1; j < cells.size(); ++j) {
    const std::u16string value = trim_cell(cells[j]);
    if (!value.empty()) {
      check_currency(value);
      return;
    }
  }
}

// The fields a row is read through, with their columns looked up once.
enum Field : std::size_t {
  date_field, amount_field, incoming_field, outgoing_field, refund_field, type_field, status_field,
  description_field, currency_field, sales_channel_field, channel_field, fee_field, balance_field, point_field,
  id_field, field_count
};
constexpr std::array<std::string_view, field_count> field_keys = {
    "date", "amount", "incoming", "outgoing", "refund_amount", "type", "status", "description",
    "currency", "sales_channel", "channel", "fee", "balance", "point", "id"};

class RowFields {
 public:
  explicit RowFields(const ColumnMap& columns) {
    for (std::size_t f = 0; f < field_count; ++f) {
      const auto found = columns.find(std::string(field_keys[f]));
      column_[f] = found == columns.end() ? std::u16string_view::npos : found->second;
    }
  }
  bool mapped(Field field) const { return column_[field] != std::u16string_view::npos; }
  // The fields read from the column, a bit for each.
  std::uint32_t fields_at(std::size_t column) const {
    std::uint32_t fields = 0;
    for (std::size_t f = 0; f < field_count; ++f) {
      if (column_[f] == column) fields |= std::uint32_t{1} << f;
    }
    return fields;
  }
  // The trimmed cell of the field, empty when it is not mapped or the row is short.
  std::u16string_view cell(RowCells cells, Field field) const {
    const std::size_t column = column_[field];
    return column < cells.size() ? trim_cell_view(cells[column]) : std::u16string_view();
  }

 private:
  std::array<std::size_t, field_count> column_{};
};

constexpr std::uint32_t bits(std::initializer_list<Field> fields) {
  std::uint32_t set = 0;
  for (const Field field : fields) set |= std::uint32_t{1} << field;
  return set;
}

// The fields an operation's amount, kind and channel are read from.
constexpr std::uint32_t money_fields = bits({amount_field, incoming_field, outgoing_field, refund_field, type_field,
                                             status_field, description_field, sales_channel_field, channel_field,
                                             fee_field, balance_field});

struct Money {
  std::int64_t amount = 0;
  std::string_view kind;
  std::string_view channel;
  std::int64_t fee = 0;
  std::optional<std::int64_t> balance;
};

std::string_view kind_name(const std::string& kind) {
  for (const std::string_view known : {"fee", "fee_refund", "settlement", "transfer", "owner_move", "loan", "income",
                                       "refund", "expense", "unknown"}) {
    if (kind == known) return known;
  }
  return "unknown";
}

std::string_view channel_name(const std::string& channel) {
  for (const std::string_view known : {"other_pos", "cash", "installment", "qr", "card", "bank", "unknown"}) {
    if (channel == known) return known;
  }
  return "unknown";
}

json statement_row(std::uint64_t line, std::string date, std::string timestamp, std::int64_t amount,
                   std::u16string_view description, std::u16string_view external_id, std::string_view channel,
                   std::u16string_view point, std::string_view kind, std::int64_t fee,
                   std::optional<std::int64_t> balance, const std::string& account, SettlementDate settlement);

class Conversion {
 public:
  Conversion(StatementTable& table, const HeadingMatch& heading, bool bank)
      : table_(table), heading_(heading), fields_(heading.columns), bank_(bank),
        heading_date_(normalize_heading(fields_.cell(table.rows[heading.row].cells, date_field))) {
    // At most one statement row for each table row under the headings.
    const std::size_t below = table.rows.size() - heading.row - 1;
    rows_.get_ref<json::array_t&>().reserve(below);
    amounts_.reserve(below);
  }

  // Rows above the headings, and summary and currency rows below them, state the
  // statement's own facts; the amounts below tell whether the file signs them.
  // Returns which rows below the headings are summary rows.
  std::vector<bool> read_header_and_signs() {
    const auto& rows = table_.rows;
    const RowCells heading_cells = rows[heading_.row].cells;
    signed_amounts_ = normalize_heading(fields_.cell(heading_cells, amount_field)) == u"сумма со знаком";
    std::vector<bool> summary(rows.size(), false);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i == heading_.row) continue;
      const RowCells cells = rows[i].cells;
      if (i < heading_.row) {
        if (bank_) scan_statement_header(header_, cells, RowNumbers{&rows, i});
        continue;
      }
      const std::u16string_view start = normalized_row_start(cells, scratch_);
      summary[i] = is_summary_row(start);
      if (bank_ && (summary[i] || start.starts_with(u"валюта "))) {
        scan_statement_header(header_, cells, RowNumbers{&rows, i});
      }
    }
    if (signed_amounts_) return summary;
    for (std::size_t i = heading_.row + 1; i < rows.size(); ++i) {
      const std::u16string_view amount = fields_.cell(rows[i].cells, amount_field);
      if (!is_blank_amount(amount) && starts_signed(amount)) {
        signed_amounts_ = true;
        break;
      }
    }
    return summary;
  }

  void convert_row(std::size_t index, bool html) {
    const TableRow row = table_.rows[index];
    // The dates of a row without escapes go into its record; those of one
    // with them are weighed against how older versions read it first.
    const bool escaped = table_.rows.has_escapes(index);
    RowRead read;
    json record;
    try {
      numbers_.index = index;
      if (!read_row(row, nullptr, read)) return;
      record = statement_row(row.line, escaped ? read.date.date : std::move(read.date.date),
                             escaped ? read.date.timestamp : std::move(read.date.timestamp), read.money.amount,
                             read.description, read.external_id, read.money.channel, read.point, read.money.kind,
                             read.money.fee, read.money.balance, account(), std::move(read.settlement));
    } catch (const std::exception& error) {
      throw std::runtime_error(
          format_message("Лист «{0}», строка {1}: {2}.", shown_table_name(table_), row.line, row_failure_text(error)));
    }
    if (read.needs_date) warnings_.push_back("Строка " + decimal(row.line) + ". Укажите дату продаж для сверки POS.");
    if (html) record["location"] = "html:" + table_name() + ":" + decimal(index + 1);
    if (escaped) add_as_written(record, read, index);
    rows_.push_back(std::move(record));
    amounts_.push_back(read.money.amount);
  }

  json finish(std::string_view file_bytes, std::string_view file_name) {
    if (unconfirmed_ != 0) {
      warnings_.push_back("Пропущены неподтверждённые оплаты и отмены: " + decimal(unconfirmed_) + ".");
    }
    for (const auto& status : unclear_statuses_) {
      warnings_.push_back("Уточните операции со статусом «" + file_text_to_utf8(status) + "» в предпросмотре.");
    }
    if (unknown_channel_) {
      warnings_.push_back("У части продаж способ оплаты отсутствует. Уточните его в предпросмотре.");
    }
    if (bank_) check_balances(std::span<const std::int64_t>(amounts_), header_);
    return build_statement(file_bytes, file_name, std::move(rows_), std::move(warnings_), header_);
  }

 private:
  // The header's account as every row stores it; the header is read in full
  // before the first row is converted.
  const std::string& account() {
    if (!account_) account_ = file_text_to_utf8(header_.account);
    return *account_;
  }

  const std::string& table_name() {
    if (!table_name_) table_name_ = file_text_to_utf8(table_.name);
    return *table_name_;
  }

  // What a statement row is made of, its texts views on the table's cells.
  struct RowRead {
    OperationDate date;
    Money money;
    std::u16string_view description;
    std::u16string_view external_id;
    std::u16string_view point;
    SettlementDate settlement;
    bool needs_date = false;
    // Of a row read as written: its date and its money are those of the row
    // read decoded, whose cells for them held no escapes.
    bool same_date = false;
    bool same_money = false;
  };

  // What a row as the file wrote it is read beside: the row read with its
  // texts decoded, and the fields whose cells held escapes (a bit for each).
  struct Decoded {
    const RowRead& read;
    std::uint32_t escaped;
  };

  // A table row read into `read`; false for a row that is no operation.
  // `decoded`: this is the row as the file wrote it before Excel's escapes
  // were decoded, read only for what older versions made of it: it counts
  // nothing for the statement's warnings, and what its escaped fields do not
  // change, or the keys made of it do not take, is not read again.
  bool read_row(const TableRow& row, const Decoded* decoded, RowRead& read) {
    const bool as_written = decoded != nullptr;
    const RowCells cells = row.cells;
    const std::u16string_view date_cell = fields_.cell(cells, date_field);
    const std::u16string_view amount_cell = fields_.cell(cells, amount_field);
    const std::u16string_view refund_cell = fields_.cell(cells, refund_field);
    if (is_blank_amount(amount_cell) && is_blank_amount(fields_.cell(cells, incoming_field)) &&
        is_blank_amount(fields_.cell(cells, outgoing_field)) && is_blank_amount(refund_cell)) {
      return false;
    }
    if (fields_.mapped(date_field) && is_heading(date_cell, heading_date_, scratch_)) return false;
    const std::u16string_view type = fields_.cell(cells, type_field);
    const std::u16string_view status = fields_.cell(cells, status_field);
    read.description = fields_.cell(cells, description_field);
    if (read.description.empty()) read.description = type.empty() ? status : type;
    std::u16string& full = full_;
    full.clear();
    full.append(type).append(u" ").append(status).append(u" ").append(read.description);
    if (!bank_ && is_unconfirmed_status(normalize_text(status.empty() ? type : status))) {
      if (!as_written) ++unconfirmed_;
      return false;
    }
    check_currency(fields_.cell(cells, currency_field));
    read.same_date = as_written && (decoded->escaped & bits({date_field})) == 0;
    if (!read.same_date) read.date = parse_operation_date(date_cell, table_.date1904);
    read.external_id = fields_.cell(cells, id_field);
    read.point = fields_.cell(cells, point_field);
    read.same_money = as_written && (decoded->escaped & money_fields) == 0;
    if (read.same_money) {
      read.money = decoded->read.money;
    } else if (bank_) {
      // The kind of a bank row goes into the keys only with the bank's reference.
      const bool kind_wanted = !as_written || !read.external_id.empty();
      read.money = bank_row(cells, amount_cell, type, read.description, full, kind_wanted);
      if (!kind_wanted) read.money.kind = decoded->read.money.kind;
    } else {
      read.money = pos_row(cells, amount_cell, refund_cell, type, status, full, as_written);
    }
    if (read.money.amount == 0) return false;
    if (read.money.kind == "settlement" && !as_written) read.settlement = settlement_date_of(read.description);
    read.needs_date = read.settlement.settlement_needs_date;
    return true;
  }

  // A row whose cells held Excel's escapes was read by older versions as the
  // file wrote it, and the book keeps its keys as they made them: the members
  // of those keys that it has otherwise as written go with it. A row that
  // they refused, or read as no operation, has none, nor one whose escapes
  // stood only in cells that no field reads.
  void add_as_written(json& record, const RowRead& read, std::size_t index) {
    const TableRow row = table_.rows.as_written(index, written_room_);
    std::uint32_t escaped = 0;
    for (const std::uint8_t column : written_room_.escaped) escaped |= fields_.fields_at(column);
    if (escaped == 0) return;
    const Decoded decoded{read, escaped};
    RowRead written;
    try {
      if (!read_row(row, &decoded, written)) return;
    } catch (const std::exception&) {
      return;
    }
    json differ = json::object();
    try {
      if (!written.same_money) {
        if (written.money.amount != read.money.amount) differ["amount"] = written.money.amount;
        if (written.money.channel != read.money.channel) differ["channel"] = written.money.channel;
        if (written.money.kind != read.money.kind) differ["kind"] = written.money.kind;
      }
      if (!written.same_date) {
        if (written.date.date != read.date.date) differ["date"] = written.date.date;
        if (written.date.timestamp != read.date.timestamp) differ["timestamp"] = written.date.timestamp;
      }
      if (written.description != read.description) differ["description"] = file_text_to_utf8(written.description);
      if (written.external_id != read.external_id) differ["external_id"] = file_text_to_utf8(written.external_id);
      if (written.point != read.point) differ["point"] = file_text_to_utf8(written.point);
    } catch (const std::exception&) {
      return;  // texts that older versions could not have stored either
    }
    if (differ.empty()) return;
    // Room for one member more, not twice the room the record's members take.
    json::object_t& members = record.get_ref<json::object_t&>();
    members.reserve(members.size() + 1);
    record["as_written"] = std::move(differ);
  }

  // `kind_wanted`: false leaves the kind out, unless the amount asks for it.
  Money bank_row(RowCells cells, std::u16string_view amount_cell, std::u16string_view type,
                 std::u16string_view description, const std::u16string& full, bool kind_wanted) const {
    Money money;
    money.channel = "bank";
    std::optional<std::string> kind;
    if (fields_.mapped(incoming_field) || fields_.mapped(outgoing_field)) {
      const std::int64_t in = magnitude(amount(fields_.cell(cells, incoming_field)));
      const std::int64_t out = magnitude(amount(fields_.cell(cells, outgoing_field)));
      if (in != 0 && out != 0) throw std::runtime_error(translate("Сумма одновременно в приходе и расходе"));
      money.amount = in - out;
      if (money.amount == 0 && !is_blank_amount(amount_cell)) {
        throw std::runtime_error(translate("Есть сумма, но колонки прихода и расхода пусты"));
      }
    } else {
      money.amount = amount(amount_cell);
      const int direction = direction_of(type.empty() ? description : type);
      if (direction != 0) {
        if (money.amount < 0 && direction > 0) {
          throw std::runtime_error(translate("Знак суммы противоречит виду операции"));
        }
        money.amount = direction * magnitude(money.amount);
      }
      if (money.amount > 0 && direction == 0 && !signed_amounts_ && !amount_cell.starts_with(u'+')) {
        kind = operation_kind(money.amount, full);
        if (*kind != "settlement" && *kind != "income" && *kind != "fee_refund") {
          throw std::runtime_error(
              translate("У суммы нет знака и направления. Используйте колонки «Дебет» и «Кредит»"));
        }
      }
    }
    if (kind) {
      money.kind = kind_name(*kind);
    } else if (kind_wanted) {
      money.kind = kind_name(operation_kind(money.amount, full));
    }
    const std::u16string_view balance = fields_.cell(cells, balance_field);
    if (!is_blank_amount(balance)) money.balance = amount(balance);
    return money;
  }

  Money pos_row(RowCells cells, std::u16string_view amount_cell,
                std::u16string_view refund_cell, std::u16string_view type, std::u16string_view status,
                const std::u16string& full, bool as_written) {
    Money money;
    const std::int64_t sale = amount(amount_cell);
    const std::int64_t refund = amount(refund_cell);
    const std::u16string padded_type = padded_normalized(type);
    const bool sale_word =
        contains_any(padded_type, {u" продажа ", u" оплата ", u" покупка ", u" сату ", u" sale "});
    const bool is_refund = is_refund_text(padded_type) || (!sale_word && is_refund_text(normalize_text(full))) ||
                           sale < 0 || refund != 0;
    if (refund != 0 && sale != 0 && magnitude(refund) != magnitude(sale)) {
      throw std::runtime_error(translate("В одной строке разные суммы продажи и возврата"));
    }
    if (is_refund) {
      money.amount = -(refund != 0 ? magnitude(refund) : magnitude(sale));
      money.kind = "refund";
    } else {
      money.amount = sale;
      money.kind = "income";
    }
    if (!is_completed_status(normalize_text(status))) {
      if (!as_written) unclear_statuses_.insert(std::u16string(status));
      money.kind = "unknown";
    }
    std::u16string channel_text(fields_.cell(cells, channel_field));
    channel_text.append(u" ").append(fields_.cell(cells, sales_channel_field));
    const std::u16string_view channel = trim_cell_view(channel_text);
    money.channel = channel_name(payment_channel(channel.empty() ? std::u16string_view(full) : channel));
    if (money.channel == "unknown" && !as_written) unknown_channel_ = true;
    money.fee = magnitude(amount(fields_.cell(cells, fee_field)));
    return money;
  }

  // The trimmed text of a field's cell read as an amount: a workbook's long
  // number cell as Excel shows it.
  std::int64_t amount(std::u16string_view text) const { return numbers_.amount(text); }

  StatementTable& table_;
  const HeadingMatch& heading_;
  const RowFields fields_;
  const bool bank_;
  const std::u16string heading_date_;
  StatementHeader header_;
  bool signed_amounts_ = false;
  json rows_ = json::array();
  std::vector<std::int64_t> amounts_;  // of rows_, for the balance check
  std::optional<std::string> account_;
  json warnings_ = json::array();
  std::uint64_t unconfirmed_ = 0;
  std::set<std::u16string> unclear_statuses_;
  bool unknown_channel_ = false;
  std::optional<std::string> table_name_;
  // Working texts that keep their memory from row to row.
  TextNormalizer scratch_;
  std::u16string full_;
  TableRows::Room written_room_;
  // The long number cells of the row being read, and of its cells as written.
  RowNumbers numbers_{&table_.rows};
};

// A row under the headings whose cells are 1, 2, 3 ... (or 0, 1, 2 ...) in column
// order, as Kaspi numbers the columns of its statement: no operation.
bool numbers_the_columns(RowCells cells) {
  std::vector<std::u16string_view> filled;
  for (const std::u16string_view cell : cells) {
    const std::u16string_view text = trim_cell_view(cell);
    if (!text.empty()) filled.push_back(text);
  }
  if (filled.size() < 2 || (filled[0] != u"0" && filled[0] != u"1")) return false;
  const std::size_t first = filled[0] == u"0" ? 0 : 1;
  for (std::size_t i = 0; i < filled.size(); ++i) {
    const std::string expected = std::to_string(first + i);
    if (filled[i] != std::u16string(expected.begin(), expected.end())) return false;
  }
  return true;
}

}  // namespace

void check_currency(std::u16string_view given) {
  const std::u16string text = trim_cell(given);
  if (text.empty() || text == u"₸") return;
  const std::u16string normalized = normalize_text(text);
  if (normalized == u"kzt" || normalized == u"тенге" || normalized == u"398" || normalized == u"тг") return;
  static const platform::Regex tenge(
      u"(?:kzt|398|(?:казахстанский |қазақстандық )?(?:тенге|теңге)|тг)"
      u"(?: (?:kzt|398|(?:казахстанский |қазақстандық )?(?:тенге|теңге)|тг))*");
  if (tenge.match_whole(normalized)) return;
  throw std::runtime_error(
      format_message("Поддерживаются операции в тенге, в файле указана валюта «{0}»", file_text_to_utf8(given)));
}

void scan_statement_header(StatementHeader& header, RowCells cells, RowNumbers numbers) {
  // An empty cell is no label.
  cells.for_each_text([&](std::size_t i, std::u16string_view text) {
    const std::u16string cell = normalize_text(text);
    for (const std::u16string_view label : {u"валюта счета", u"валюта операции", u"валюта"}) {
      if (cell == label) {
        check_currency_after(cells, i);
        break;
      }
      if (cell.size() > label.size() && cell.starts_with(label) && cell[label.size()] == u' ') {
        check_currency(std::u16string_view(cell).substr(label.size() + 1));
        break;
      }
    }
    return true;
  });
  const std::u16string text = row_text(cells);
  const std::u16string normalized = normalize_text(text);
  if (header.account.empty()) {
    static const platform::Regex iban(u"\\bKZ[0-9]{2}[A-Z0-9]{16}\\b", true);
    if (const auto match = iban.search(text)) header.account = change_case(match->group(text, 0), LetterCase::upper);
  }
  for (const std::u16string_view prefix : {u"входящий остаток", u"исходящий остаток", u"начальный остаток",
                                           u"конечный остаток"}) {
    if (!normalized.starts_with(prefix)) continue;
    static const platform::Regex number(u"[-−]?[0-9][0-9.,\\s\\u00a0\\u202f]*");
    const std::u16string searched = without_dates(text);
    if (const auto match = number.search(searched)) {
      const std::int64_t balance =
          amount_found_in_row(cells, numbers, match->groups[0].start, match->group(searched, 0));
      if (normalized.starts_with(u"входящий") || normalized.starts_with(u"начальный")) {
        header.opening = balance;
      } else {
        header.closing = balance;
      }
    }
    break;
  }
}

void check_balances(const json& rows, const StatementHeader& header) {
  if (!header.opening || !header.closing) return;
  std::vector<std::int64_t> amounts;
  amounts.reserve(rows.size());
  for (const auto& row : rows) amounts.push_back(row["amount"].get<std::int64_t>());
  check_balances(std::span<const std::int64_t>(amounts), header);
}

void check_balances(std::span<const std::int64_t> amounts, const StatementHeader& header) {
  if (!header.opening || !header.closing) return;
  std::int64_t total = *header.opening;
  for (const std::int64_t amount : amounts) {
    if (__builtin_add_overflow(total, amount, &total)) {
      throw std::runtime_error(translate("Суммы выписки превышают допустимый диапазон."));
    }
  }
  if (total != *header.closing) {
    throw std::runtime_error(translate(
        "Остатки выписки не сошлись. Проверьте колонки прихода и расхода и загрузите полную выписку."));
  }
}

json build_statement_row(std::uint64_t line, const std::string& date, const std::string& timestamp,
                         std::int64_t amount, std::u16string_view description, std::u16string_view external_id,
                         std::string_view channel, std::u16string_view point, std::string_view kind,
                         std::int64_t fee, std::optional<std::int64_t> balance, std::u16string_view account) {
  SettlementDate settlement;
  if (kind == "settlement") settlement = settlement_date_of(description);
  return statement_row(line, date, timestamp, amount, description, external_id, channel, point, kind, fee, balance,
                       file_text_to_utf8(account), std::move(settlement));
}

namespace {

// A statement row with every member null, in the object's own (sorted) order.
const json& empty_statement_row() {
  static const json row = [] {
    json object = json::object();
    for (const char* member : {"account", "amount", "balance", "channel", "date", "description", "external_id", "fee",
                               "kind", "line", "point", "settlement_date", "settlement_needs_date", "timestamp"}) {
      object[member] = nullptr;
    }
    return object;
  }();
  return row;
}

// Copying the empty row copies its tree as it stands, without a comparison of keys;
// the values then go in member by member.
json statement_row(std::uint64_t line, std::string date, std::string timestamp, std::int64_t amount,
                   std::u16string_view description, std::u16string_view external_id, std::string_view channel,
                   std::u16string_view point, std::string_view kind, std::int64_t fee,
                   std::optional<std::int64_t> balance, const std::string& account, SettlementDate settlement) {
  json row = empty_statement_row();
  auto member = row.get_ref<json::object_t&>().begin();
  const auto put = [&](json value) { (member++)->second = std::move(value); };
  put(account);
  put(amount);
  put(balance ? json(*balance) : json());
  put(channel);
  put(std::move(date));
  put(file_text_to_utf8(description));
  put(file_text_to_utf8(external_id));
  put(fee);
  put(kind);
  put(line);
  put(file_text_to_utf8(point));
  put(std::move(settlement.settlement_date));
  put(settlement.settlement_needs_date);
  put(std::move(timestamp));
  return row;
}

}  // namespace

json convert_rows(std::string_view file_bytes, std::string_view file_name, StatementTable table,
                  const HeadingMatch& heading, bool bank, bool html) {
  Conversion conversion(table, heading, bank);
  const std::vector<bool> summary = conversion.read_header_and_signs();
  for (std::size_t i = heading.row + 1; i < table.rows.size(); ++i) {
    const bool numbering = i == heading.row + 1 && numbers_the_columns(table.rows[i].cells);
    if (!table.rows[i].cells.empty() && !summary[i] && !numbering) conversion.convert_row(i, html);
    // Converted rows are not read again: their memory goes back as the conversion goes.
    table.rows.release_before(i + 1);
  }
  return conversion.finish(file_bytes, file_name);
}

}  // namespace soleprop
