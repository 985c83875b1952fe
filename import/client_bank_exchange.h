#pragma once
// The 1C client-bank exchange text: an account section with the account and the
// period's balances, and one document section per payment.
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/json.h"

namespace soleprop {

// The keys a section's values are read by (lower case, "ё" as "е").
enum class ExchangeKey : std::size_t {
  account,            // "расчсчет"
  opening,            // "начальныйостаток"
  closing,            // "конечныйостаток"
  currency,           // "валюта"
  received_sum,       // "суммаприход"
  paid_sum,           // "суммарасход"
  sum,                // "сумма"
  received_date,      // "датапоступило"
  written_date,       // "датасписано"
  operation_date,     // "датаоперации"
  date,               // "дата"
  document_date,      // "датадокумента"
  receiver_account,   // "получательсчет"
  receiver_current,   // "получательрасчсчет"
  receiver_iik,       // "получательиик"
  payer_account,      // "плательщиксчет"
  payer_current,      // "плательщикрасчсчет"
  payer_iik,          // "плательщикиик"
  purpose,            // "назначениеплатежа"
  purpose_1,          // "назначениеплатежа1"
  number,             // "номер"
  document_number,    // "номердокумента"
  count
};

// The values of one section under the keys the reader gives a meaning to (a
// repeated key keeps its last value); views on the decoded file text.
using ExchangeSection = std::array<std::u16string_view, static_cast<std::size_t>(ExchangeKey::count)>;

// `text` is the whole decoded file; bytes and name go into the statement as they are.
json read_client_bank_exchange(std::string_view file_bytes, std::string_view file_name, std::u16string_view text);

std::u16string_view field_or_empty(const ExchangeSection& section, ExchangeKey key);
// The first value that is not empty among the keys, in their order.
std::u16string_view first_field(const ExchangeSection& section, std::initializer_list<ExchangeKey> keys);
// The key's value, upper-cased, equals the account.
bool field_is_account(const ExchangeSection& section, ExchangeKey key, std::u16string_view account);

}  // namespace soleprop
