#include "import/client_bank_exchange.h"

#include <optional>
#include <stdexcept>

#include "core/messages.h"
#include "import/operation_date.h"
#include "import/row_classification.h"
#include "import/row_conversion.h"
#include "import/statement_amount.h"
#include "import/statement_record.h"
#include "import/statement_text.h"

namespace soleprop {
namespace {

struct ExchangeDocument {
  std::uint64_t line = 0;
  ExchangeSection fields;
};

std::int64_t magnitude(std::int64_t amount) { return amount < 0 ? -amount : amount; }

std::u16string exchange_key(std::u16string_view text) {
  std::u16string key = change_case(trim_cell(text), LetterCase::lower);
  for (char16_t& c : key) {
    if (c == u'ё') c = u'е';
  }
  return key;
}

json document_row(const ExchangeDocument& document, const std::u16string& account) {
  const ExchangeSection& fields = document.fields;
  check_currency(field_or_empty(fields, u"валюта"));
  const std::int64_t in = magnitude(parse_amount(field_or_empty(fields, u"суммаприход")));
  const std::int64_t out = magnitude(parse_amount(field_or_empty(fields, u"суммарасход")));
  if (in != 0 && out != 0) throw std::runtime_error(translate("Одновременно указаны приход и расход"));
  std::int64_t amount = in - out;
  if (in == out) {
    const std::int64_t sum = parse_amount(field_or_empty(fields, u"сумма"));
    if (sum == 0) return nullptr;
    const bool received = !field_or_empty(fields, u"датапоступило").empty();
    const bool written = !field_or_empty(fields, u"датасписано").empty();
    const auto any_is_account = [&](std::initializer_list<std::u16string_view> keys) {
      if (account.empty()) return false;
      for (const auto key : keys) {
        if (field_is_account(fields, key, account)) return true;
      }
      return false;
    };
    const bool to_us = any_is_account({u"получательсчет", u"получательрасчсчет", u"получательиик"});
    const bool from_us = any_is_account({u"плательщиксчет", u"плательщикрасчсчет", u"плательщикиик"});
    if (received != written) {
      amount = received ? magnitude(sum) : -magnitude(sum);
    } else if (to_us != from_us) {
      amount = to_us ? magnitude(sum) : -magnitude(sum);
    } else if (sum < 0) {
      amount = sum;
    } else {
      throw std::runtime_error(translate("Неизвестно, был ли платёж приходом или расходом"));
    }
  }
  std::u16string date_text = field_or_empty(fields, u"датаоперации");
  if (date_text.empty()) date_text = field_or_empty(fields, amount <= 0 ? u"датасписано" : u"датапоступило");
  if (date_text.empty()) date_text = first_field(fields, {u"дата", u"датадокумента"});
  const OperationDate date = parse_operation_date(date_text, false);
  const std::u16string description = first_field(fields, {u"назначениеплатежа", u"назначениеплатежа1"});
  const std::u16string number = first_field(fields, {u"номер", u"номердокумента"});
  return build_statement_row(document.line, date.date, date.timestamp, amount, description, number, "bank", u"",
                             operation_kind(amount, description), 0, std::nullopt, account);
}

}  // namespace

std::u16string field_or_empty(const ExchangeSection& section, std::u16string_view key) {
  const auto found = section.find(std::u16string(key));
  return found == section.end() ? std::u16string() : found->second;
}

std::u16string first_field(const ExchangeSection& section, std::initializer_list<std::u16string_view> keys) {
  for (const auto key : keys) {
    std::u16string value = field_or_empty(section, key);
    if (!value.empty()) return value;
  }
  return {};
}

bool field_is_account(const ExchangeSection& section, std::u16string_view key, std::u16string_view account) {
  return change_case(field_or_empty(section, key), LetterCase::upper) == account;
}

json read_client_bank_exchange(std::string_view file_bytes, std::string_view file_name, std::u16string_view text) {
  std::vector<ExchangeSection> accounts;
  std::vector<ExchangeDocument> documents;
  std::optional<ExchangeSection> open_account;
  std::optional<ExchangeDocument> open_document;
  std::uint64_t line_number = 0;
  std::size_t at = 0;
  while (at <= text.size()) {
    ++line_number;
    const std::size_t feed = text.find(u'\n', at);
    const std::u16string line =
        trim_cell(text.substr(at, feed == std::u16string_view::npos ? std::u16string_view::npos : feed - at));
    at = feed == std::u16string_view::npos ? text.size() + 1 : feed + 1;

    const std::size_t equals = line.find(u'=');
    const std::u16string key = exchange_key(std::u16string_view(line).substr(0, equals));
    const std::u16string value =
        equals == std::u16string::npos ? std::u16string() : trim_cell(std::u16string_view(line).substr(equals + 1));

    if (key == u"валюта" || key == u"валютасчета" || key == u"валютаоперации") check_currency(value);
    if (key == u"секциядокумент") {
      if (open_document) {
        throw std::runtime_error(format_message("Строка {0}: предыдущая секция документа 1С не закрыта.", line_number));
      }
      open_document = ExchangeDocument{line_number, {}};
    } else if (key == u"конецдокумента") {
      if (open_document) {
        documents.push_back(std::move(*open_document));
        open_document.reset();
      }
    } else if (key == u"секциярасчсчет") {
      open_account = ExchangeSection{};
    } else if (key == u"конецрасчсчет") {
      if (open_account) {
        accounts.push_back(std::move(*open_account));
        open_account.reset();
      }
    } else if (equals != std::u16string::npos) {
      if (open_document) {
        open_document->fields[key] = value;
      } else if (open_account) {
        (*open_account)[key] = value;
      } else if (key == u"расчсчет" && accounts.empty()) {
        accounts.push_back(ExchangeSection{{key, value}});
      }
    }
  }
  if (open_document) {
    throw std::runtime_error(format_message("Строка {0}: секция документа 1С не закрыта.", open_document->line));
  }

  StatementHeader header;
  for (const auto& section : accounts) {
    const std::u16string account = change_case(field_or_empty(section, u"расчсчет"), LetterCase::upper);
    if (!account.empty()) {
      if (!header.account.empty() && header.account != account) {
        throw std::runtime_error(
            translate("Файл 1С содержит несколько счетов. Выгрузите выписку каждого счёта отдельно."));
      }
      header.account = account;
    }
    const std::u16string opening = field_or_empty(section, u"начальныйостаток");
    if (!opening.empty()) header.opening = parse_amount(opening);
    const std::u16string closing = field_or_empty(section, u"конечныйостаток");
    if (!closing.empty()) header.closing = parse_amount(closing);
  }

  json rows = json::array();
  for (const auto& document : documents) {
    try {
      json row = document_row(document, header.account);
      if (!row.is_null()) rows.push_back(std::move(row));
    } catch (const std::exception& error) {
      throw std::runtime_error(format_message("Файл 1С, строка {0}: {1}.", document.line, error.what()));
    }
  }
  check_balances(rows, header);
  return build_statement(file_bytes, file_name, std::move(rows), json::array(), header);
}

}  // namespace soleprop
