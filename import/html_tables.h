#pragma once
// The tables of an HTML export, read with a forgiving tag scanner.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "import/statement_table.h"

namespace soleprop {

// Every table closed by a closing table tag that holds rows, named "Таблица N".
std::vector<StatementTable> read_html_tables(std::u16string_view text);
// The same handed to `take` one by one as each is closed, which may move it
// away: a file of many tables then holds no more of them than `take` keeps.
void read_html_tables(std::u16string_view text, const std::function<void(StatementTable&)>& take);
// The run with its character references replaced (the five XML names, "nbsp",
// decimal and "#x" hexadecimal references within the basic plane).
std::u16string decode_html_entities(std::u16string_view run);

}  // namespace soleprop
