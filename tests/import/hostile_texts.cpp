/*
 * Makes text files that are costly to read for their size. Each kind is a head, a unit repeated as
 * often as fits, and a tail, put together by filled; tiny_rows and exchange encode these parts
 * before they are measured, so the size counts final bytes. hostile_text picks the parts for a
 * kind and hostile_text_name gives its label. The output depends on nothing but the kind and the
 * size, so a failing file can be made again.
 */
#include "import/hostile_texts.h"

#include <algorithm>

#include "core/utf_conversion.h"
#include "statement_fixtures.h"
#include "test_support.h"

namespace soleprop::testing {
namespace {

enum class Encoding { utf8, utf16, cp1251, cp866 };

// The bytes of a UTF-8 text in the encoding (UTF-16 little-endian, no byte-order mark).
std::string encoded(const std::string& utf8, Encoding encoding) {
  switch (encoding) {
    case Encoding::utf8: return utf8;
    case Encoding::utf16: return utf16_bytes(utf8_to_wide(utf8), true);
    case Encoding::cp1251: return single_byte(utf8, false);
    case Encoding::cp866: return single_byte(utf8, true);
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new encoding lacks its case.
  return utf8;
}

// head, then the unit as many times as fit in `size` bytes beside the tail (and
// at most `most` times), then the tail.
std::string filled(const std::string& head, const std::string& unit, const std::string& tail, std::size_t size,
                   std::size_t most = static_cast<std::size_t>(-1)) {
  // Sizes are unsigned, so the difference is taken only when there is room; otherwise it would
  // wrap to a huge count. A size too small for head and tail yields just those two, which is then
  // longer than asked.
  const std::size_t room = size > head.size() + tail.size() ? size - head.size() - tail.size() : 0;
  // The unit must not be empty, as its length divides. Only whole units are added: for
  // tiny_rows_utf8 at 1,024 bytes the heading takes 33, leaving 991, which holds 70 rows of 14
  // bytes and gives a file of 1,013.
  const std::size_t times = std::min(room / unit.size(), most);
  std::string bytes;
  bytes.reserve(head.size() + times * unit.size() + tail.size());
  bytes += head;
  for (std::size_t i = 0; i < times; ++i) bytes += unit;
  return bytes + tail;
}

std::string repeated(const std::string& unit, std::size_t times) {
  std::string text;
  text.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

const std::string tiny_heading = "Дата;Дебет;Кредит\n";
const std::string tiny_row = "01.01.2025;1;\n";
const std::string html_head = "<html><head><meta charset=\"utf-8\"></head><body>\n";
const std::string html_tail = "</body></html>\n";
const std::string exchange_head = "1CClientBankExchange\r\nВерсияФормата=1.03\r\nКодировка=Windows\r\n";
const std::string exchange_tail = "КонецФайла\r\n";

std::string tiny_rows(Encoding encoding, std::size_t size) {
  // The mark goes into the head, so it stands once at the start and is counted in the size.
  const std::string mark = encoding == Encoding::utf16 ? "\xFF\xFE" : "";
  return filled(mark + encoded(tiny_heading, encoding), encoded(tiny_row, encoding), "", size);
}

// A 1C file in Windows-1251, as the bank writes one.
std::string exchange(const std::string& head, const std::string& unit, const std::string& tail, std::size_t size) {
  // All three parts are encoded first. A Cyrillic letter takes two bytes in UTF-8 and one in
  // Windows-1251, so measuring the UTF-8 text would leave the file well short of its size.
  return filled(encoded(exchange_head + head, Encoding::cp1251), encoded(unit, Encoding::cp1251),
                encoded(tail + exchange_tail, Encoding::cp1251), size);
}

}  // namespace

// The labels are spelled out because they do not all follow the enumerators: far_cells is
// "far-text-cells".
std::string hostile_text_name(HostileText kind) {
  switch (kind) {
    case HostileText::tiny_rows_utf8: return "tiny-rows-utf8";
    case HostileText::tiny_rows_utf16: return "tiny-rows-utf16";
    case HostileText::tiny_rows_cp1251: return "tiny-rows-cp1251";
    case HostileText::tiny_rows_cp866: return "tiny-rows-cp866";
    case HostileText::rows_at_limit: return "rows-at-limit";
    case HostileText::empty_lines: return "empty-lines";
    case HostileText::empty_cells: return "empty-cells";
    case HostileText::thousands_of_columns: return "thousands-of-columns";
    case HostileText::far_cells: return "far-text-cells";
    case HostileText::endless_quote: return "endless-quote";
    case HostileText::huge_cell: return "huge-cell";
    case HostileText::html_tiny_rows: return "html-tiny-rows";
    case HostileText::many_tables: return "many-tables";
    case HostileText::many_row_tables: return "many-row-tables";
    case HostileText::many_heading_tables: return "many-heading-tables";
    case HostileText::wide_tables: return "wide-tables";
    case HostileText::unclosed_tags: return "unclosed-tags";
    case HostileText::huge_tag: return "huge-tag";
    case HostileText::huge_html_cell: return "huge-html-cell";
    case HostileText::bare_sections: return "bare-sections";
    case HostileText::bare_account_sections: return "bare-account-sections";
    case HostileText::tiny_documents: return "tiny-documents";
    case HostileText::zero_sum_documents: return "zero-sum-documents";
    case HostileText::key_lines: return "key-lines";
    case HostileText::huge_purpose: return "huge-purpose";
  }
  return "unknown";
}

std::string hostile_text(HostileText kind, std::size_t size) {
  switch (kind) {
    case HostileText::tiny_rows_utf8: return tiny_rows(Encoding::utf8, size);
    case HostileText::tiny_rows_utf16: return tiny_rows(Encoding::utf16, size);
    case HostileText::tiny_rows_cp1251: return tiny_rows(Encoding::cp1251, size);
    case HostileText::tiny_rows_cp866: return tiny_rows(Encoding::cp866, size);
    // With the heading this makes 1,048,576 rows, text_row_limit. The file stops growing at
    // 14,680,083 bytes, however large a size is asked for.
    case HostileText::rows_at_limit: return filled(tiny_heading, tiny_row, "", size, 1'048'575);
    case HostileText::empty_lines: return filled(tiny_heading, "\n", "", size);
    case HostileText::empty_cells: return filled(tiny_heading, ";;;;;;;;\r\n", "", size);
    case HostileText::thousands_of_columns: {
      // 4,000 columns in a large file, fewer in a small one, so that it still has rows.
      const std::size_t more = std::min<std::size_t>(3997, size / 64);
      return filled("Дата;Дебет;Кредит" + repeated(";Столбец", more) + "\n",
                    "01.01.2025;1;" + repeated(";x", more) + "\n", "", size);
    }
    // Two delimiters after the date and debit and 253 more put the x in cell 256, the last one the
    // delimited reader keeps.
    case HostileText::far_cells: return filled(tiny_heading, "01.01.2025;1;" + repeated(";", 253) + "x\n", "", size);
    // Inside an open quote a doubled quote stands for one quote character, so no unit closes the
    // cell, and its delimiters and line ends are text too.
    case HostileText::endless_quote: return filled(tiny_heading + "01.01.2025;1;\"", "\"\";\n", "", size);
    case HostileText::huge_cell:
      return filled("Дата;Дебет;Кредит;Назначение платежа\n01.01.2025;1;;", "оплата ", "\n", size);
    case HostileText::html_tiny_rows:
      return filled(html_head + "<table><tr><td>Дата</td><td>Сумма</td></tr>\n", "<tr><td>01.01.2025</td><td>-1</td></tr>\n",
                    "</table>" + html_tail, size);
    case HostileText::many_tables:
      return filled(html_head, "<table><tr><td>x</td></tr></table>\n", html_tail, size);
    case HostileText::many_row_tables: return filled(html_head, "<table><tr></tr></table>", html_tail, size);
    case HostileText::many_heading_tables:
      return filled(html_head, "<table><tr><th>Дата</th><th>Сумма</th></tr></table>\n", html_tail, size);
    case HostileText::wide_tables: {
      // Tables of 160 rows in a large file, of fewer in a small one, so that it still has several.
      const std::size_t rows = std::clamp<std::size_t>(size / 20'000, 1, 160);
      return filled(html_head, "<table>" + repeated("<tr>" + repeated("<td>x</td>", 256) + "</tr>\n", rows) + "</table>\n",
                    html_tail, size);
    }
    case HostileText::unclosed_tags:
      // The tail stops in the middle of a tag, so the text ends before a closing bracket is found.
      return filled(html_head + "<table>", "<tr><td>01.01.2025</td><td>-1</td>\n", "<td", size);
    case HostileText::huge_tag:
      return filled(html_head + "<table", " class=\"x\"", "><tr><td>x</td></tr></table>" + html_tail, size);
    // Each unit carries a character reference, so the cell's text has to be decoded all the way
    // through and not just copied.
    case HostileText::huge_html_cell:
      return filled(html_head +
                        "<table><tr><td>Дата</td><td>Сумма</td><td>Назначение</td></tr>\n"
                        "<tr><td>01.01.2025</td><td>-1</td><td>",
                    "оплата&amp;", "</td></tr></table>" + html_tail, size);
    case HostileText::bare_sections: return exchange("", "СекцияДокумент\r\nКонецДокумента\r\n", "", size);
    case HostileText::bare_account_sections: return exchange("", "СекцияРасчСчет\r\nКонецРасчСчет\r\n", "", size);
    case HostileText::tiny_documents:
      return exchange("", "СекцияДокумент\r\nСумма=-1\r\nДата=01.01.2025\r\nКонецДокумента\r\n", "", size);
    case HostileText::zero_sum_documents:
      return exchange("", "СекцияДокумент\r\nСумма=0\r\nКонецДокумента\r\n", "", size);
    // One letter and a line feed are two bytes in Windows-1251, with no equals sign and so no
    // value.
    case HostileText::key_lines: return exchange("", "Х\n", "", size);
    case HostileText::huge_purpose:
      // The document is opened in the head and closed in the tail: only the purpose grows with the
      // size, and the file stays well formed.
      return exchange("СекцияДокумент=Платежное поручение\r\nСумма=-1\r\nДата=01.01.2025\r\nНазначениеПлатежа=",
                      "оплата ", "\r\nКонецДокумента\r\n", size);
  }
  return {};
}

}  // namespace soleprop::testing
