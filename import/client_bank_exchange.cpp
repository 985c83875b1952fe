/*
 * Reads the exchange text in two passes. The first walks the lines and gathers the values of
 * account and document sections as views on the text; the second merges the account sections into
 * the statement header and turns each kept document into a row. Rows wait for the end of the text
 * because the account, which can decide whether a payment came in or went out, may stand after the
 * documents. Money received is positive in a row and money paid is negative. A failure in any
 * document stops the whole import with an error naming its line.
 */
#include "import/client_bank_exchange.h"

#include <deque>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "core/messages.h"
#include "import/operation_date.h"
#include "import/row_classification.h"
#include "import/row_conversion.h"
#include "import/statement_amount.h"
#include "import/statement_record.h"
#include "import/statement_table.h"
#include "import/statement_text.h"
#include "platform/text_case.h"

namespace soleprop {
namespace {

using namespace std::string_view_literals;
using Key = ExchangeKey;

// The line is the one that opens the section; error messages name it, and the row is built with
// it.
struct ExchangeDocument {
  std::uint64_t line = 0;
  ExchangeSection fields{};
};

// The documents of a file, kept from their sections until the rows are made,
// and let go one by one as they become rows.
class KeptDocuments {
 public:
  // A document without a sum of any kind makes no row and fails nothing: it is
  // not kept, and does not count against the rows a statement may have.
  void add(const ExchangeDocument& document) {
    const ExchangeSection& fields = document.fields;
    // Only empty texts count as missing here. A sum written as "0" keeps the document, and
    // document_row drops it later.
    if (field_or_empty(fields, Key::received_sum).empty() && field_or_empty(fields, Key::paid_sum).empty() &&
        field_or_empty(fields, Key::sum).empty()) {
      return;
    }
    // Tested before the insertion, so exactly text_row_limit documents fit and the next one is
    // refused.
    if (documents_.size() == text_row_limit) refuse_too_many_rows();
    documents_.push_back(document);
  }
  std::size_t size() const { return documents_.size(); }
  bool empty() const { return documents_.empty(); }
  const ExchangeDocument& front() const { return documents_.front(); }
  void pop_front() { documents_.pop_front(); }

 private:
  // A deque can give back storage as its front is popped, so the documents shrink while the rows
  // grow.
  std::deque<ExchangeDocument> documents_;
};

// What an account section holds that the reader gives a meaning to.
struct AccountValues {
  // Three views are kept in place of a whole ExchangeSection, which holds one for each of its 22
  // keys.
  std::u16string_view account;
  std::u16string_view opening;
  std::u16string_view closing;
};

// Drops the sign, so a paid sum written as 500 or as -500 means the same.
std::int64_t magnitude(std::int64_t amount) { return amount < 0 ? -amount : amount; }

// Expects a key already folded by exchange_key, since the table holds only lower-case spellings
// with "е". Its views point at string literals, so the static table never dangles.
std::optional<Key> known_key(std::u16string_view key) {
  static const std::unordered_map<std::u16string_view, Key> keys = {
      {u"расчсчет", Key::account},
      {u"начальныйостаток", Key::opening},
      {u"конечныйостаток", Key::closing},
      {u"валюта", Key::currency},
      {u"суммаприход", Key::received_sum},
      {u"суммарасход", Key::paid_sum},
      {u"сумма", Key::sum},
      {u"датапоступило", Key::received_date},
      {u"датасписано", Key::written_date},
      {u"датаоперации", Key::operation_date},
      {u"дата", Key::date},
      {u"датадокумента", Key::document_date},
      {u"получательсчет", Key::receiver_account},
      {u"получательрасчсчет", Key::receiver_current},
      {u"получательиик", Key::receiver_iik},
      {u"плательщиксчет", Key::payer_account},
      {u"плательщикрасчсчет", Key::payer_current},
      {u"плательщикиик", Key::payer_iik},
      {u"назначениеплатежа", Key::purpose},
      {u"назначениеплатежа1", Key::purpose_1},
      {u"номер", Key::number},
      {u"номердокумента", Key::document_number},
  };
  const auto found = keys.find(key);
  if (found == keys.end()) return std::nullopt;
  return found->second;
}

// The key of a line: trimmed, lower case, "ё" as "е", into a reused buffer.
void exchange_key(std::u16string_view text, std::u16string& key) {
  key.assign(trim_cell_view(text));
  for (char16_t& c : key) c = folded_unit(c);
}

// Takes the direction from the separate received and paid sums, or else from the general sum with
// the help of dates, accounts and sign. Returns null when there is no amount at all, and throws
// when the direction stays unknown. The account must be upper-case, or empty if the file names
// none.
json document_row(const ExchangeDocument& document, std::u16string_view account) {
  const ExchangeSection& fields = document.fields;
  check_currency(field_or_empty(fields, Key::currency));
  const std::int64_t in = magnitude(parse_amount(field_or_empty(fields, Key::received_sum)));
  const std::int64_t out = magnitude(parse_amount(field_or_empty(fields, Key::paid_sum)));
  if (in != 0 && out != 0) throw std::runtime_error(translate("Одновременно указаны приход и расход"));
  std::int64_t amount = in - out;
  // Two sums that are both non-zero were refused above, so equality here means that both are zero.
  // With 0 received and 500 paid this branch is skipped and the amount stays -500.
  if (in == out) {
    const std::int64_t sum = parse_amount(field_or_empty(fields, Key::sum));
    if (sum == 0) return nullptr;
    const bool received = !field_or_empty(fields, Key::received_date).empty();
    const bool written = !field_or_empty(fields, Key::written_date).empty();
    const auto any_is_account = [&](std::initializer_list<Key> keys) {
      // Without this test an empty account would equal every empty field, and a document without
      // account numbers would seem to match.
      if (account.empty()) return false;
      for (const Key key : keys) {
        if (field_is_account(fields, key, account)) return true;
      }
      return false;
    };
    const bool to_us = any_is_account({Key::receiver_account, Key::receiver_current, Key::receiver_iik});
    const bool from_us = any_is_account({Key::payer_account, Key::payer_current, Key::payer_iik});
    // A single filled date settles the direction: a sum of 700 with only the written-off date
    // becomes -700. Both dates or neither say nothing, and the accounts are asked next.
    if (received != written) {
      amount = received ? magnitude(sum) : -magnitude(sum);
    } else if (to_us != from_us) {
      // Reached when exactly one side of the payment holds the account; a match on both sides
      // decides nothing.
      amount = to_us ? magnitude(sum) : -magnitude(sum);
    } else if (sum < 0) {
      // A minus sign marks money paid. A positive sum proves nothing by itself, so it is refused
      // below.
      amount = sum;
    } else {
      throw std::runtime_error(translate("Неизвестно, был ли платёж приходом или расходом"));
    }
  }
  std::u16string_view date_text = field_or_empty(fields, Key::operation_date);
  // The amount has to be settled before the date, because its sign picks the field: -700 looks at
  // the written-off date, 700 at the received one.
  if (date_text.empty()) date_text = field_or_empty(fields, amount <= 0 ? Key::written_date : Key::received_date);
  if (date_text.empty()) date_text = first_field(fields, {Key::date, Key::document_date});
  const OperationDate date = parse_operation_date(date_text, false);
  const std::u16string_view description = first_field(fields, {Key::purpose, Key::purpose_1});
  const std::u16string_view number = first_field(fields, {Key::number, Key::document_number});
  return build_statement_row(document.line, date.date, date.timestamp, amount, description, number, "bank", u"",
                             operation_kind(amount, description), 0, std::nullopt, account);
}

}  // namespace

// A missing key and a key with an empty value look the same to callers: both give an empty view.
std::u16string_view field_or_empty(const ExchangeSection& section, ExchangeKey key) {
  return section[static_cast<std::size_t>(key)];
}

std::u16string_view first_field(const ExchangeSection& section, std::initializer_list<ExchangeKey> keys) {
  for (const ExchangeKey key : keys) {
    if (!field_or_empty(section, key).empty()) return field_or_empty(section, key);
  }
  return {};
}

// Only the field is upper-cased, so the account must come in upper case already. The equal lengths
// checked first keep account[i] in range, and comparing unit by unit needs no copy.
bool field_is_account(const ExchangeSection& section, ExchangeKey key, std::u16string_view account) {
  const std::u16string_view value = field_or_empty(section, key);
  if (value.size() != account.size()) return false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (platform::upper_unit(value[i]) != account[i]) return false;
  }
  return true;
}

// The sections hold views on `text`, so its characters must stay in place until the rows are
// built.
json read_client_bank_exchange(std::string_view file_bytes, std::string_view file_name, std::u16string_view text) {
  // Account sections without any of their values are left out: they would change nothing.
  std::vector<AccountValues> accounts;
  // Set by the first account section that closes, even one without values; after that, account
  // lines outside a section are ignored.
  bool account_section_closed = false;
  KeptDocuments documents;
  std::optional<ExchangeSection> open_account;
  std::optional<ExchangeDocument> open_document;
  std::uint64_t line_number = 0;
  std::u16string key;
  std::size_t at = 0;
  const auto close_account = [&](const ExchangeSection& section) {
    account_section_closed = true;
    const AccountValues values{field_or_empty(section, Key::account), field_or_empty(section, Key::opening),
                               field_or_empty(section, Key::closing)};
    if (!values.account.empty() || !values.opening.empty() || !values.closing.empty()) accounts.push_back(values);
  };
  // The position may equal the size, which reads the empty line after a final line feed; size + 1
  // ends the loop. For "a\n" it goes 0, 2, 3.
  while (at <= text.size()) {
    ++line_number;
    const std::size_t feed = text.find(u'\n', at);
    const std::u16string_view line =
        trim_cell_view(text.substr(at, feed == std::u16string_view::npos ? std::u16string_view::npos : feed - at));
    at = feed == std::u16string_view::npos ? text.size() + 1 : feed + 1;

    const std::size_t equals = line.find(u'=');
    // Without "=" the whole line becomes the key, which is how bare section markers are
    // recognised. Only the first "=" splits, so a value may contain more of them.
    exchange_key(line.substr(0, equals), key);
    const std::u16string_view value =
        equals == std::u16string_view::npos ? std::u16string_view() : trim_cell_view(line.substr(equals + 1));

    // Runs before the section logic, so a currency line is checked wherever it stands, even
    // outside any section.
    if (key == u"валюта"sv || key == u"валютасчета"sv || key == u"валютаоперации"sv) check_currency(value);
    if (key == u"секциядокумент"sv) {
      if (open_document) {
        throw std::runtime_error(format_message("Строка {0}: предыдущая секция документа 1С не закрыта.", line_number));
      }
      open_document = ExchangeDocument{line_number, {}};
    } else if (key == u"конецдокумента"sv) {
      // An end marker with no open document is passed over.
      if (open_document) {
        documents.add(*open_document);
        open_document.reset();
      }
    } else if (key == u"секциярасчсчет"sv) {
      open_account = ExchangeSection{};
    } else if (key == u"конецрасчсчет"sv) {
      if (open_account) {
        close_account(*open_account);
        open_account.reset();
      }
    } else if (equals != std::u16string_view::npos) {
      const std::optional<Key> known = known_key(key);
      if (!known) continue;  // a key the reader gives no meaning to
      const auto index = static_cast<std::size_t>(*known);
      // An open document takes the value first, so nothing inside it can alter an account section
      // that is also open.
      if (open_document) {
        open_document->fields[index] = value;
      } else if (open_account) {
        (*open_account)[index] = value;
      } else if (*known == Key::account && !account_section_closed) {
        // An account line outside any section, before the first one has closed, is treated as a
        // section of its own. Closing it sets the flag, so a second such line is not read.
        ExchangeSection section{};
        section[index] = value;
        close_account(section);
      }
    }
  }
  if (open_document) {
    throw std::runtime_error(format_message("Строка {0}: секция документа 1С не закрыта.", open_document->line));
  }

  StatementHeader header;
  for (const AccountValues& section : accounts) {
    // Upper case makes differently typed spellings of one account equal here, and is the form
    // field_is_account needs.
    const std::u16string account = change_case(section.account, LetterCase::upper);
    if (!account.empty()) {
      if (!header.account.empty() && header.account != account) {
        throw std::runtime_error(
            translate("Файл 1С содержит несколько счетов. Выгрузите выписку каждого счёта отдельно."));
      }
      header.account = account;
    }
    if (!section.opening.empty()) header.opening = parse_amount(section.opening);
    if (!section.closing.empty()) header.closing = parse_amount(section.closing);
  }

  json rows = json::array();
  // Reserves through the underlying array, since the json type offers no reserve. The size is an
  // upper bound, as documents without an amount add no row.
  rows.get_ref<json::array_t&>().reserve(documents.size());
  for (; !documents.empty(); documents.pop_front()) {
    // The reference stays valid through the handler below, because pop_front runs only after the
    // loop body.
    const ExchangeDocument& document = documents.front();
    try {
      json row = document_row(document, header.account);
      if (!row.is_null()) rows.push_back(std::move(row));
    } catch (const std::exception& error) {
      throw std::runtime_error(format_message("Файл 1С, строка {0}: {1}.", document.line, row_failure_text(error)));
    }
  }
  // Has to come before the next statement, which moves the rows away.
  check_balances(rows, header);
  return build_statement(file_bytes, file_name, std::move(rows), json::array(), header);
}

}  // namespace soleprop
