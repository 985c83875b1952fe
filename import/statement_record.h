#pragma once
// The statement record that every read ends in, and the file's own facts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace soleprop {

struct StatementHeader {
  std::optional<std::int64_t> opening;  // tiyn
  std::optional<std::int64_t> closing;  // tiyn
  std::u16string account;               // upper case once set
};

// 64 lower-case hexadecimal digits of the SHA-256 of the bytes.
std::string statement_sha256(std::string_view bytes);
json build_statement(std::string_view bytes, std::string_view file_name, json rows, json warnings,
                     const StatementHeader& balances);

}  // namespace soleprop
