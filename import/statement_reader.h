#pragma once
// The one way into the statement import: the bytes of one file exported by the
// bank (a statement of the current account or a sales report of the POS
// terminals) become the statement record, or one clear refusal.
#include <string>
#include <string_view>

#include "core/json.h"

namespace soleprop {

// kind is "bank" or "pos"; column_settings is null or an object from a field key
// to a column index 0..255 or a heading text. Keeps no state, touches no file.
// Fails with std::runtime_error whose text is the translated message.
json read_statement(std::string_view bytes, std::string_view file_name, std::string_view kind,
                    const json& column_settings);

// The text of a text file: UTF-16 by its byte-order mark or its zero bytes, else
// UTF-8, else CP1251 or CP866, whichever reads more like a statement.
std::u16string decode_text(std::string_view bytes);
enum class CodePage : unsigned { utf8 = 65001, cp1251 = 1251, cp866 = 866 };
// The whole byte string in the code page; empty when the conversion fails
// (UTF-8 is always read strictly).
std::u16string decode_code_page(std::string_view bytes, CodePage code_page);
// Occurrences of the words a statement's headings are made of.
unsigned heading_word_score(std::u16string_view text);

}  // namespace soleprop
