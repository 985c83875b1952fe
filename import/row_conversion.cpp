#include "import/row_conversion.h"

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

void check_currency_after(const std::vector<std::u16string>& cells, std::size_t i) {
  for (std::size_t j = i + 1; j < cells.size(); ++j) {
    const std::u16string value = trim_cell(cells[j]);
    if (!value.empty()) {
      check_currency(value);
      return;
    }
  }
}

struct Conversion {
  Conversion(const StatementTable& table, const HeadingMatch& heading, bool bank)
      : table(table), heading(heading), bank(bank) {}

  const StatementTable& table;
  const HeadingMatch& heading;
  bool bank;
  StatementHeader header;
  bool signed_amounts = false;
  json rows = json::array();
  json warnings = json::array();
  std::uint64_t unconfirmed = 0;
  std::set<std::u16string> unclear_statuses;
  bool unknown_channel = false;
  std::optional<std::string> name_utf8;

  std::u16string field(const std::vector<std::u16string>& cells, std::string_view key) const {
    return cell_text(cells, heading.columns, key);
  }

  struct Money {
    std::int64_t amount = 0;
    std::string kind;
    std::string channel;
    std::int64_t fee = 0;
    std::optional<std::int64_t> balance;
  };

  Money bank_row(const std::vector<std::u16string>& cells, const std::u16string& amount_cell,
                 const std::u16string& type, const std::u16string& description, const std::u16string& full) const {
    Money money;
    money.channel = "bank";
    const auto& columns = heading.columns;
    std::optional<std::string> kind;
    if (columns.contains("incoming") || columns.contains("outgoing")) {
      const std::int64_t in = magnitude(parse_amount(field(cells, "incoming")));
      const std::int64_t out = magnitude(parse_amount(field(cells, "outgoing")));
      if (in != 0 && out != 0) throw std::runtime_error(translate("Сумма одновременно в приходе и расходе"));
      money.amount = in - out;
      if (money.amount == 0 && !is_blank_amount(amount_cell)) {
        throw std::runtime_error(translate("Есть сумма, но колонки прихода и расхода пусты"));
      }
    } else {
      money.amount = parse_amount(amount_cell);
      const int direction = direction_of(type.empty() ? description : type);
      if (direction != 0) {
        if (money.amount < 0 && direction > 0) {
          throw std::runtime_error(translate("Знак суммы противоречит виду операции"));
        }
        money.amount = direction * magnitude(money.amount);
      }
      if (money.amount > 0 && direction == 0 && !signed_amounts && !amount_cell.starts_with(u'+')) {
        kind = operation_kind(money.amount, full);
        if (*kind != "settlement" && *kind != "income" && *kind != "fee_refund") {
          throw std::runtime_error(
              translate("У суммы нет знака и направления. Используйте колонки «Дебет» и «Кредит»"));
        }
      }
    }
    money.kind = kind ? std::move(*kind) : operation_kind(money.amount, full);
    const std::u16string balance = field(cells, "balance");
    if (!is_blank_amount(balance)) money.balance = parse_amount(balance);
    return money;
  }

  Money pos_row(const std::vector<std::u16string>& cells, const std::u16string& amount_cell,
                const std::u16string& refund_cell, const std::u16string& type, const std::u16string& status,
                const std::u16string& full) {
    Money money;
    const std::int64_t sale = parse_amount(amount_cell);
    const std::int64_t refund = parse_amount(refund_cell);
    const std::u16string padded_type = u" " + normalize_text(type) + u" ";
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
      unclear_statuses.insert(status);
      money.kind = "unknown";
    }
    const std::u16string channel_text = trim_cell(field(cells, "channel") + u" " + field(cells, "sales_channel"));
    money.channel = payment_channel(channel_text.empty() ? full : channel_text);
    if (money.channel == "unknown") unknown_channel = true;
    money.fee = magnitude(parse_amount(field(cells, "fee")));
    return money;
  }

  // Rows above the headings, and summary and currency rows below them, state the
  // statement's own facts; the amounts below tell whether the file signs them.
  void read_header_and_signs(std::vector<bool>& summary) {
    const auto& rows = table.rows;
    const auto& heading_cells = rows[heading.row].cells;
    signed_amounts = normalize_heading(field(heading_cells, "amount")) == u"сумма со знаком";
    summary.assign(rows.size(), false);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i == heading.row) continue;
      const auto& cells = rows[i].cells;
      if (i < heading.row) {
        if (bank) scan_statement_header(header, cells);
        continue;
      }
      const std::u16string normalized = normalize_text(row_text(cells));
      summary[i] = is_summary_row(normalized);
      if (bank && (summary[i] || normalized.starts_with(u"валюта "))) scan_statement_header(header, cells);
    }
    if (signed_amounts) return;
    for (std::size_t i = heading.row + 1; i < rows.size(); ++i) {
      const std::u16string amount = field(rows[i].cells, "amount");
      if (!is_blank_amount(amount) && starts_signed(amount)) {
        signed_amounts = true;
        return;
      }
    }
  }

  const std::string& table_name() {
    if (!name_utf8) name_utf8 = file_text_to_utf8(table.name);
    return *name_utf8;
  }

  void convert_row(std::size_t index, bool html) {
    const TableRow& row = table.rows[index];
    const auto& cells = row.cells;
    const std::u16string date_cell = field(cells, "date");
    const std::u16string amount_cell = field(cells, "amount");
    const std::u16string refund_cell = field(cells, "refund_amount");
    if (is_blank_amount(amount_cell) && is_blank_amount(field(cells, "incoming")) &&
        is_blank_amount(field(cells, "outgoing")) && is_blank_amount(refund_cell)) {
      return;
    }
    if (heading.columns.contains("date") &&
        normalize_heading(date_cell) == normalize_heading(field(table.rows[heading.row].cells, "date"))) {
      return;
    }
    try {
      const std::u16string type = field(cells, "type");
      const std::u16string status = field(cells, "status");
      std::u16string description = field(cells, "description");
      if (description.empty()) description = type.empty() ? status : type;
      const std::u16string full = type + u" " + status + u" " + description;
      if (!bank && is_unconfirmed_status(normalize_text(status.empty() ? type : status))) {
        ++unconfirmed;
        return;
      }
      check_currency(field(cells, "currency"));
      const OperationDate date = parse_operation_date(date_cell, table.date1904);
      const Money money =
          bank ? bank_row(cells, amount_cell, type, description, full) : pos_row(cells, amount_cell, refund_cell, type, status, full);
      if (money.amount == 0) return;
      json record = build_statement_row(row.line, date.date, date.timestamp, money.amount, description,
                                        field(cells, "id"), money.channel, field(cells, "point"), money.kind,
                                        money.fee, money.balance, header.account);
      if (record["settlement_needs_date"].get<bool>()) {
        warnings.push_back("Строка " + decimal(row.line) + ". Укажите дату продаж для сверки POS.");
      }
      if (html) record["location"] = "html:" + table_name() + ":" + decimal(index + 1);
      rows.push_back(std::move(record));
    } catch (const std::exception& error) {
      throw std::runtime_error(format_message("Лист «{0}», строка {1}: {2}.", table_name(), row.line, error.what()));
    }
  }
};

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

void scan_statement_header(StatementHeader& header, const std::vector<std::u16string>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::u16string cell = normalize_text(cells[i]);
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
  }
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
      const std::int64_t balance = parse_amount(match->group(searched, 0));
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
  std::int64_t total = *header.opening;
  for (const auto& row : rows) {
    if (__builtin_add_overflow(total, row["amount"].get<std::int64_t>(), &total)) {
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
  json row = json::object();
  row["line"] = line;
  row["date"] = date;
  row["amount"] = amount;
  row["description"] = file_text_to_utf8(description);
  row["external_id"] = file_text_to_utf8(external_id);
  row["channel"] = std::string(channel);
  row["point"] = file_text_to_utf8(point);
  row["kind"] = std::string(kind);
  row["fee"] = fee;
  row["balance"] = balance ? json(*balance) : json();
  row["settlement_date"] = std::move(settlement.settlement_date);
  row["settlement_needs_date"] = settlement.settlement_needs_date;
  row["timestamp"] = timestamp;
  row["account"] = file_text_to_utf8(account);
  return row;
}

json convert_rows(std::string_view file_bytes, std::string_view file_name, const StatementTable& table,
                  const HeadingMatch& heading, bool bank, bool html) {
  Conversion conversion(table, heading, bank);
  std::vector<bool> summary;
  conversion.read_header_and_signs(summary);
  for (std::size_t i = heading.row + 1; i < table.rows.size(); ++i) {
    if (table.rows[i].cells.empty() || summary[i]) continue;
    conversion.convert_row(i, html);
  }
  json& warnings = conversion.warnings;
  if (conversion.unconfirmed != 0) {
    warnings.push_back("Пропущены неподтверждённые оплаты и отмены: " + decimal(conversion.unconfirmed) + ".");
  }
  for (const auto& status : conversion.unclear_statuses) {
    warnings.push_back("Уточните операции со статусом «" + file_text_to_utf8(status) + "» в предпросмотре.");
  }
  if (conversion.unknown_channel) {
    warnings.push_back("У части продаж способ оплаты отсутствует. Уточните его в предпросмотре.");
  }
  if (bank) check_balances(conversion.rows, conversion.header);
  return build_statement(file_bytes, file_name, std::move(conversion.rows), std::move(warnings), conversion.header);
}

}  // namespace soleprop
