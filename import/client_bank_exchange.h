#pragma once
// The 1C client-bank exchange text: an account section with the account and the
// period's balances, and one document section per payment.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace soleprop {

using ExchangeSection = std::map<std::u16string, std::u16string>;  // lower-case key -> value

// `text` is the whole decoded file; bytes and name go into the statement as they are.
json read_client_bank_exchange(std::string_view file_bytes, std::string_view file_name, std::u16string_view text);

std::u16string field_or_empty(const ExchangeSection& section, std::u16string_view key);
// The first value that is not empty among the keys, in their order.
std::u16string first_field(const ExchangeSection& section, std::initializer_list<std::u16string_view> keys);
// The key's value, upper-cased, equals the account.
bool field_is_account(const ExchangeSection& section, std::u16string_view key, std::u16string_view account);

}  // namespace soleprop
