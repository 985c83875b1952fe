#include "import/statement_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/member_name.h"
#include "core/messages.h"
#include "import/client_bank_exchange.h"
#include "import/compound_file.h"
#include "import/delimited_text.h"
#include "import/heading_row.h"
#include "import/html_tables.h"
#include "import/row_conversion.h"
#include "import/statement_record.h"
#include "import/statement_table.h"
#include "import/statement_text.h"
#include "import/xlsx_workbook.h"
#include "platform/code_pages.h"
#include "platform/process_allocator.h"
#include "platform/utf.h"

namespace soleprop {
namespace {

constexpr std::size_t largest_file = 0x3000000;  // 48 MiB
constexpr std::size_t head_units = 4096;
constexpr std::size_t zero_byte_window = 128;
constexpr std::size_t zero_bytes_of_utf16 = 12;
constexpr std::size_t heading_search_rows = 160;

[[noreturn]] void refuse(const std::string& message) { throw std::runtime_error(message); }

bool blank_byte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_pdf(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size() && blank_byte(bytes[at])) ++at;
  return bytes.substr(at).starts_with("%PDF");
}

bool is_compound_document(std::string_view bytes) { return bytes.starts_with("\xD0\xCF\x11\xE0"); }

void check_column_settings(const json& settings) {
  if (settings.is_null()) return;
  if (!settings.is_object()) refuse(translate("Некорректные настройки колонок."));
  const auto& fields = heading_synonyms();
  for (const auto& [field, value] : settings.items()) {
    const bool column = (value.is_number_unsigned() && value.get<std::uint64_t>() <= 255) ||
                        (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() >= 0 &&
                         value.get<std::int64_t>() <= 255);
    if (!fields.contains(field) || !(column || value.is_string())) {
      refuse(format_message("Некорректное сопоставление столбца «{0}».", field));
    }
  }
}

std::u16string utf16_units(std::string_view bytes, bool little_endian) {
  if (bytes.size() % 2 != 0) refuse(translate("Файл UTF-16 обрезан."));
  std::u16string text(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto first = static_cast<unsigned char>(bytes[2 * i]);
    const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    text[i] = little_endian ? static_cast<char16_t>(first | (second << 8)) : static_cast<char16_t>((first << 8) | second);
  }
  return text;
}

// The head of a text, as its format is told from: trimmed, lower case, "ё" as "е".
std::u16string format_head(std::u16string_view text) {
  std::u16string head = change_case(trim_cell(text.substr(0, head_units)), LetterCase::lower);
  std::replace(head.begin(), head.end(), u'ё', u'е');
  return head;
}

struct ChosenTable {
  StatementTable table;
  HeadingMatch heading;
};

// The delimiter whose heading row has the most cells, among those with which the
// whole text parses; a tie goes to the one tried first.
// `text` is UTF-16, or UTF-8 read as the text it decodes to.
template <typename Text>
std::optional<ChosenTable> delimited_table(Text text, bool bank, const json& settings) {
  constexpr std::array<char16_t, 4> candidates = {u';', u'\t', u',', u'|'};
  // Which candidates occur, in one pass over the text.
  std::array<bool, candidates.size()> occurs{};
  for (const auto c : text) {
    for (std::size_t k = 0; k < candidates.size(); ++k) occurs[k] |= c == candidates[k];
  }
  // `head` reads the first rows with a delimiter, or nothing.
  const auto best_of = [&](const auto& head) {
    std::optional<char16_t> best;
    std::size_t best_cells = 0;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      if (!occurs[k]) continue;
      const char16_t delimiter = candidates[k];
      const std::optional<StatementTable> rows = head(delimiter);
      if (!rows) continue;
      const HeadingMatch match = find_heading_row(*rows, bank, settings);
      if (!match.found) continue;
      const std::size_t cells = rows->rows[match.row].cells.size();
      if (cells > best_cells) {
        best_cells = cells;
        best = delimiter;
      }
    }
    return best;
  };
  // The first rows alone tell the best delimiter when the whole text then parses
  // with it: every delimiter with which it parses is among those they allow.
  // Else each is tried on the whole text.
  std::optional<char16_t> best =
      best_of([&](char16_t delimiter) { return read_delimited_head(text, delimiter, heading_search_rows); });
  std::optional<StatementTable> table;
  if (best) table = read_delimited_text(text, *best);
  if (!table) {
    best = best_of([&](char16_t delimiter) { return read_delimited_text(text, delimiter, heading_search_rows); });
    if (!best) return std::nullopt;
    table = read_delimited_text(text, *best);
  }
  HeadingMatch match = find_heading_row(*table, bank, settings);
  return ChosenTable{std::move(*table), std::move(match)};
}

// Of the tables of a workbook or an HTML file, taken one after another, the one
// that has a heading row: a second one is refused. A worksheet that several
// sheet entries name is as many sheets with that row.
void choose_headed_table(std::optional<ChosenTable>& chosen, StatementTable& table, bool bank, const json& settings) {
  HeadingMatch match = find_heading_row(table, bank, settings);
  if (!match.found) return;
  if (chosen || table.sheet_entries > 1) {
    refuse(translate("Найдено несколько листов с операциями. Сохраните нужный лист в отдельный файл."));
  }
  chosen = ChosenTable{std::move(table), std::move(match)};
}

std::optional<ChosenTable> only_table_with_headings(std::vector<StatementTable> tables, bool bank,
                                                    const json& settings) {
  std::optional<ChosenTable> chosen;
  for (StatementTable& table : tables) choose_headed_table(chosen, table, bank, settings);
  return chosen;
}

}  // namespace

std::u16string decode_code_page(std::string_view bytes, CodePage code_page) {
  if (bytes.empty()) return {};
  switch (code_page) {
    case CodePage::utf8: {
      auto text = platform::utf8_to_utf16(bytes);
      return text ? std::move(*text) : std::u16string();
    }
    case CodePage::cp1251:
      return platform::decode_cp1251(bytes);
    case CodePage::cp866:
      return platform::decode_cp866(bytes);
  }
  return {};
}

namespace {

constexpr std::u16string_view score_words[] = {u"дата", u"операци", u"сумма", u"секция", u"назначен", u"отчет"};

// Whether a folded unit begins one of the words.
bool starts_score_word(char16_t folded) {
  return folded == u'д' || folded == u'о' || folded == u'с' || folded == u'н';
}

// heading_word_score of a text given unit by unit: `folded_at(i)` is the i-th
// unit in lower case with "ё" as "е", and `may_start(i)` tells cheaply whether
// it begins a word. Each word counts where it starts, and a word found resumes
// its own search after its end, so that occurrences never overlap: the count
// that repeated searches of each word give.
template <typename FoldedAt, typename MayStart>
unsigned word_score(std::size_t size, FoldedAt folded_at, MayStart may_start) {
  const auto& words = score_words;
  std::array<std::size_t, std::size(words)> resume{};
  unsigned score = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (!may_start(i)) continue;
    const char16_t first = folded_at(i);
    for (std::size_t w = 0; w < std::size(words); ++w) {
      const std::u16string_view word = words[w];
      if (word[0] != first || i < resume[w] || size - i < word.size()) continue;
      std::size_t k = 1;
      while (k < word.size() && folded_at(i + k) == word[k]) ++k;
      if (k == word.size()) {
        ++score;
        resume[w] = i + word.size();
      }
    }
  }
  return score;
}

// The score of the text that a single-byte code page makes of the bytes, without
// decoding them (each byte is one unit, folded through a table of all 256).
unsigned code_page_score(std::string_view bytes, CodePage code_page) {
  struct Tables {
    std::array<char16_t, 256> folded{};
    std::array<bool, 256> starts{};
  };
  const auto tables_of = [](CodePage page) {
    Tables tables;
    for (std::size_t b = 0; b < tables.folded.size(); ++b) {
      const char byte = static_cast<char>(b);
      tables.folded[b] = folded_unit(decode_code_page(std::string_view(&byte, 1), page)[0]);
      tables.starts[b] = starts_score_word(tables.folded[b]);
    }
    return tables;
  };
  static const Tables cp1251 = tables_of(CodePage::cp1251);
  static const Tables cp866 = tables_of(CodePage::cp866);
  const Tables& tables = code_page == CodePage::cp866 ? cp866 : cp1251;
  const auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  return word_score(
      bytes.size(), [&](std::size_t i) { return tables.folded[byte_at(i)]; },
      [&](std::size_t i) { return tables.starts[byte_at(i)]; });
}

}  // namespace

unsigned heading_word_score(std::u16string_view text) {
  const auto folded_at = [&](std::size_t i) { return folded_unit(text[i]); };
  return word_score(text.size(), folded_at, [&](std::size_t i) { return starts_score_word(folded_at(i)); });
}

namespace {

struct Utf16Form {
  bool little_endian = true;
  std::size_t mark = 0;  // bytes of the byte-order mark
};

// UTF-16 by its byte-order mark or its zero bytes.
std::optional<Utf16Form> utf16_form(std::string_view bytes) {
  if (bytes.size() < 2) return std::nullopt;
  if (bytes.starts_with("\xFF\xFE")) return Utf16Form{true, 2};
  if (bytes.starts_with("\xFE\xFF")) return Utf16Form{false, 2};
  // Without a byte-order mark, UTF-16 shows by its zero bytes: the high bytes of
  // ASCII characters, at odd offsets in little-endian and at even ones in big-endian.
  const std::string_view window = bytes.substr(0, zero_byte_window);
  std::size_t even_zeros = 0;
  std::size_t odd_zeros = 0;
  for (std::size_t i = 0; i < window.size(); ++i) {
    if (window[i] == '\0') ++(i % 2 == 0 ? even_zeros : odd_zeros);
  }
  if (even_zeros + odd_zeros > zero_bytes_of_utf16) return Utf16Form{odd_zeros >= even_zeros, 0};
  return std::nullopt;
}

std::string_view without_utf8_mark(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return bytes;
}

// The bytes of a text file that is UTF-8 as decode_text reads it, without its
// byte-order mark; nothing for any other text.
std::optional<std::string_view> utf8_text(std::string_view bytes) {
  if (utf16_form(bytes)) return std::nullopt;
  bytes = without_utf8_mark(bytes);
  if (!platform::is_valid_utf8(bytes)) return std::nullopt;
  return bytes;
}

// At least the first head_units units of the UTF-8 text, decoded.
std::u16string utf8_head(std::string_view utf8) {
  // A character takes at most three bytes per unit.
  std::size_t cut = std::min(utf8.size(), 3 * head_units + 4);
  while (cut < utf8.size() && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
  return decode_code_page(utf8.substr(0, cut), CodePage::utf8);
}

}  // namespace

std::u16string decode_text(std::string_view bytes) {
  if (bytes.empty()) return {};
  if (const auto form = utf16_form(bytes)) return utf16_units(bytes.substr(form->mark), form->little_endian);
  bytes = without_utf8_mark(bytes);
  if (bytes.empty()) return {};
  std::u16string text = decode_code_page(bytes, CodePage::utf8);
  if (!text.empty()) return text;
  // Of CP1251 and CP866, the one whose text reads more like a statement; a tie is CP1251.
  const bool cp866 = code_page_score(bytes, CodePage::cp866) > code_page_score(bytes, CodePage::cp1251);
  return decode_code_page(bytes, cp866 ? CodePage::cp866 : CodePage::cp1251);
}

namespace {

// Before the statement's own blocks are taken, what the first read of a
// process or a thread makes to keep (the digest provider's state and this
// thread's digest context, the table of the records' member names) is made
// beside what the process made before, and the memory that earlier work freed
// goes back to the system. Made among the statement's blocks, at the first
// record or at the digest of the end, what is kept would keep the allocator
// from giving their memory back once the statement is dropped, tens of
// megabytes of it; and a read that found the freed memory of the last one still
// held would take fresh memory beside it. A file under a megabyte is left as
// it is: it makes few records, and what would be made for it costs more than
// it saves. A digest that fails here fails again, and is refused, where the
// statement takes it.
void prepare_memory(std::string_view bytes) {
  if (bytes.size() < (std::size_t{1} << 20)) return;
  try {
    statement_sha256({});
  } catch (const std::runtime_error&) {
  }
  shared_member_name("date");
  platform::give_back_free_memory();
}

}  // namespace

json read_statement(std::string_view bytes, std::string_view file_name, std::string_view kind,
                    const json& column_settings) {
  if (kind != "bank" && kind != "pos") refuse(translate("Укажите вид файла: выписка по счёту или отчёт продаж POS."));
  if (bytes.empty()) refuse(translate("Файл пуст."));
  if (bytes.size() > largest_file) refuse(translate("В файле больше 48 МБ. Выгрузите более короткий период."));
  if (is_pdf(bytes)) {
    refuse(translate("Это PDF. В Kaspi выберите Excel XLSX, а для выписки по счёту также можно выбрать формат 1С."));
  }
  if (is_compound_document(bytes)) {
    // A workbook saved with an open password comes in the same container;
    // saved again as XLSX it would keep the password.
    if (is_encrypted_workbook(bytes)) refuse(translate("Снимите пароль с книги Excel и загрузите её заново."));
    refuse(translate("Это книга Excel старого формата XLS. Сохраните её как XLSX и загрузите вновь."));
  }
  check_column_settings(column_settings);
  prepare_memory(bytes);
  const bool bank = kind == "bank";

  std::optional<ChosenTable> chosen;
  bool html = false;
  if (bytes.starts_with("PK")) {
    chosen = only_table_with_headings(read_xlsx(bytes), bank, column_settings);
  } else {
    // UTF-8 text, as nearly every statement is, is read as it is when it is
    // delimited: a table needs no decoded copy of the whole file.
    const std::optional<std::string_view> utf8 = utf8_text(bytes);
    std::u16string text;
    if (!utf8) text = decode_text(bytes);
    const std::u16string head = format_head(utf8 ? utf8_head(*utf8) : text);
    const bool one_c = head.starts_with(u"1cclientbankexchange") || head.starts_with(u"1сclientbankexchange");
    html = !one_c && (head.find(u"<html") != std::u16string::npos || head.find(u"<table") != std::u16string::npos);
    if (utf8 && (one_c || html)) text = decode_code_page(*utf8, CodePage::utf8);
    if (one_c) {
      if (!bank) refuse(translate("Файл 1С является выпиской банка. Выберите «Выписка расчётного счёта»."));
      return read_client_bank_exchange(bytes, file_name, text);
    }
    if (html) {
      // Each table as it is closed: one without a heading row is dropped at once.
      read_html_tables(text, [&](StatementTable& table) { choose_headed_table(chosen, table, bank, column_settings); });
    } else if (utf8) {
      chosen = delimited_table(*utf8, bank, column_settings);
    } else {
      chosen = delimited_table(std::u16string_view(text), bank, column_settings);
    }
  }
  if (!chosen) {
    refuse(translate("Таблица операций не найдена. Для выписки нужны дата и колонки «Дебет / Кредит» либо сумма со "
                     "знаком. Для POS нужны дата и сумма продажи. Проверьте тип файла и заголовки."));
  }
  return convert_rows(bytes, file_name, std::move(chosen->table), chosen->heading, bank, html);
}

}  // namespace soleprop
