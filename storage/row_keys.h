#pragma once
// How the book recognises statement rows it already holds: the row signature
// (content fingerprint and its occurrence in the file), the row's place in the
// file and, for bank rows with the bank's reference, the bank key. These texts
// are stored in books and must stay byte-exact from one version to the next.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

struct sqlite3;

namespace soleprop {

struct RowKey {
  std::string signature;     // 64 lower-case hex digits
  std::string original;      // file SHA-256, ":" and the row's location or line
  std::string bank_key;      // 64 lower-case hex digits, or empty
  int bank_occurrence = 0;   // 1-based occurrence of the bank combination, 0 without a bank key
  // Of a row whose texts the file wrote with Excel's escapes, which older
  // versions kept undecoded: the signature they made of it and its bank key
  // (64 hexadecimal digits each, the second only for a bank key), one after
  // the other; empty for every other row. One text keeps a key small.
  std::string as_written;
};

// One key per element of the statement's "rows", in order.
std::vector<RowKey> row_keys(const json& statement, std::string_view source);

// The description as it enters a fingerprint: lower case per UTF-16 unit,
// white space trimmed and folded to one blank, "ß" as "ss", final sigma as sigma.
std::string normalize_description(std::string_view text);

std::string sha256_hex(std::string_view bytes);

// The known-rows test over keys already computed for the statement.
std::vector<bool> known_row_flags(sqlite3* connection, const json& statement, std::string_view source,
                                  const std::vector<RowKey>& keys);

}  // namespace soleprop
