/*
 * Finds the row of a table that holds its headings and the column of each field, by comparing
 * normalised cell texts with normalised synonyms and with the headings the settings name. A search
 * goes down the table's first rows, passes over summary rows, maps the columns of each remaining
 * one and accepts the first whose date and amount cells fit a heading. The synonym lists are built
 * once and shared by later calls. The other functions read single cells or a row's joined text,
 * and offsets into that text hold only while row_text and cell_beginning_at count blanks alike.
 */
#include "import/heading_row.h"

#include <algorithm>
#include <optional>
#include <variant>

#include "import/operation_date.h"
#include "import/statement_amount.h"
#include "import/statement_text.h"
#include "platform/utf.h"

namespace soleprop {
namespace {

// Rows are counted as the table keeps them: index 159 is the last one tried, and headings further
// down are not found.
constexpr std::size_t heading_search_rows = 160;

// The order within a field matters, as map_columns takes the first synonym that equals a cell:
// with "сумма" in column 2 and "сумма операции" in column 5, the amount is column 5. Fields are
// looked up apart from each other, so a text listed under two of them maps both to one column.
std::map<std::string, std::vector<std::u16string>> make_synonyms() {
  return {
      {"amount",
       {u"сумма операции", u"сумма продажи", u"сумма покупки", u"сумма оплаты", u"сумма платежа",
        u"сумма до комиссии", u"сумма со знаком", u"валовая сумма", u"сумма", u"операция сомасы", u"сату сомасы",
        u"төлем сомасы", u"төленген сома", u"сома", u"gross amount", u"amount"}},
      {"balance",
       {u"остаток после операции", u"остаток по счету", u"остаток", u"баланс", u"қалдық", u"шот қалдығы",
        u"balance"}},
      {"channel",
       {u"способ оплаты", u"вид оплаты", u"тип оплаты", u"способ платежа", u"способ расчета",
        u"платежное средство", u"төлем тәсілі", u"төлем әдісі", u"төлем түрі", u"payment method", u"channel"}},
      {"currency", {u"валюта счета", u"валюта операции", u"валюта", u"валюта коды", u"currency"}},
      {"date",
       {u"дата операции",
        u"дата и время операции",
        u"дата/время операции",
        u"дата транзакции",
        u"дата и время продажи",
        u"дата продажи",
        u"дата и время оплаты",
        u"дата оплаты",
        u"дата и время платежа",
        u"дата/время платежа",
        u"дата/время оплаты",
        u"дата совершения операции",
        u"дата и время совершения операции",
        u"дата проведения",
        u"дата и время",
        u"дата/время",
        u"дата платежа",
        u"дата документа",
        u"дата",
        u"операция күні",
        u"операцияның күні",
        u"сату күні",
        u"төлем күні",
        u"күні мен уақыты",
        u"күні",
        u"date",
        u"transaction date",
        u"timestamp"}},
      {"description",
       {u"назначение платежа", u"назначение", u"описание операции", u"описание", u"комментарий",
        u"наименование операции", u"детали операции", u"детали", u"төлем мақсаты", u"сипаттама", u"purpose",
        u"description", u"детали покупки"}},
      {"fee",
       {u"сумма комиссии", u"комиссия банка", u"удержанная комиссия", u"комиссия", u"комиссия за операции", u"комиссия kaspi",
        u"комиссия kaspi pay", u"комиссия сомасы", u"fee", u"commission"}},
      {"id",
       {u"id операции", u"идентификатор операции", u"номер операции", u"номер платежа", u"номер транзакции",
        u"номер документа", u"документ", u"номер чека", u"номер заказа", u"номер", u"id", u"операция нөмірі",
        u"төлем нөмірі", u"құжат нөмірі", u"transaction id", u"external id", u"order id", u"№", u"№ документа",
        u"№ операции", u"№ платежа", u"№ чека", u"№ заказа", u"номер заказа (id/rrn)"}},
      {"incoming",
       {u"кредит", u"сумма по кредиту", u"сумма кредит", u"кредитовый оборот", u"приход", u"сумма приход",
        u"сумма зачисления", u"сумма пополнения", u"сумма поступления", u"зачисление", u"поступления",
        u"поступление", u"кіріс", u"түсім", u"credit", u"inflow"}},
      {"outgoing",
       {u"дебет", u"сумма по дебету", u"сумма дебет", u"дебетовый оборот", u"расход", u"сумма расход",
        u"сумма списания", u"списание", u"списания", u"шығыс", u"есептен шығару", u"debit", u"outflow"}},
      {"point",
       {u"название торговой точки", u"наименование точки продаж", u"точка продаж", u"торговая точка",
        u"название точки", u"точка", u"магазин", u"адрес торговой точки", u"адрес", u"сауда нүктесі", u"сату орны",
        u"дүкен", u"point", u"store", u"адрес точки продаж"}},
      {"refund_amount", {u"сумма возврата", u"қайтарым сомасы", u"refund amount"}},
      {"sales_channel",
       {u"канал оплаты", u"канал продаж", u"канал платежа", u"канал", u"төлем арнасы", u"сату арнасы",
        u"payment channel", u"sales channel"}},
      {"status", {u"статус операции", u"статус оплаты", u"статус", u"төлем мәртебесі", u"мәртебе", u"status"}},
      {"type",
       {u"тип операции", u"вид операции", u"тип транзакции", u"операция", u"вид транзакции", u"тип",
        u"операция түрі", u"транзакция түрі", u"operation type", u"type"}},
  };
}

using SynonymList = std::vector<std::pair<std::string, std::vector<std::u16string>>>;

// The synonyms in the form the headings are compared in, field by field in key order.
const SynonymList& normalized_synonyms() {
  // The forms pass through normalize_text alone, so a synonym written with a currency suffix would
  // keep it, while the headings lose theirs before the comparison.
  static const auto normalized = [] {
    SynonymList list;
    for (const auto& [field, synonyms] : heading_synonyms()) {
      std::vector<std::u16string> forms;
      for (const auto& synonym : synonyms) forms.push_back(normalize_text(synonym));
      list.emplace_back(field, std::move(forms));
    }
    return list;
  }();
  return normalized;
}

// Counted in normalised units, the form map_columns compares, so that it can serve as the limit
// for cutting cells.
std::size_t longest_synonym() {
  static const std::size_t longest = [] {
    std::size_t size = 0;
    for (const auto& [field, forms] : normalized_synonyms()) {
      for (const auto& form : forms) size = std::max(size, form.size());
    }
    return size;
  }();
  return longest;
}

// The whole text must be equal, and of two equal headings the leftmost wins. The index is a column
// because the caller puts in one form for every cell, empty ones too.
std::optional<std::size_t> first_equal(const std::vector<std::u16string>& cells, std::u16string_view wanted) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i] == wanted) return i;
  }
  return std::nullopt;
}

// The trimmed text of the cell whose text, trimmed, begins at `at` of
// row_text(cells); empty when no cell's does.
std::u16string_view cell_beginning_at(RowCells cells, std::size_t at) {
  // Walks the cells and counts positions as row_text lays them out. For "A" in column 1, nothing
  // in column 2 and " 50" in column 3, the last cell stands at 1 + 2 = 3 and its trimmed text
  // begins at 4.
  std::u16string_view found;
  std::size_t position = 0;  // where the cell stands in the row's text
  std::size_t last = 0;
  bool first = true;
  cells.for_each_text([&](std::size_t column, std::u16string_view cell) {
    // The first cell with text stands at 0 whatever its column, since row_text adds no blanks
    // before it; counting them here would shift every later position.
    if (!first) position += column - last;
    first = false;
    last = column;
    if (position > at) return false;
    const std::u16string_view text = trim_cell_view(cell);
    // The trimmed text is a view into the cell, so the distance between the two pointers is the
    // number of units trimmed from its front.
    if (!text.empty() && position + static_cast<std::size_t>(text.data() - cell.data()) == at) found = text;
    position += cell.size();
    return found.empty() && position <= at;
  });
  return found;
}

}  // namespace

const std::map<std::string, std::vector<std::u16string>>& heading_synonyms() {
  static const auto synonyms = make_synonyms();
  return synonyms;
}

namespace {

// The first suffix that fits is taken, so a longer one must come before a shorter one it ends
// with: "сумма в тенге" loses 8 units and becomes "сумма", but with " тенге" tried first it would
// become "сумма в". The leading blank keeps the end of a longer word from passing for a suffix.
constexpr std::u16string_view currency_suffixes[] = {u" казахстанских тенге", u" в валюте счета", u" в тенге",
                                                     u" тенге", u" kzt", u" тг", u" т"};
// Takes the first entry, so the longest suffix has to stay at the head of the list; heading_form
// counts on this length.
constexpr std::size_t longest_currency_suffix = currency_suffixes[0].size();

// The length of the currency suffix a normalised heading ends with, or 0.
std::size_t currency_suffix_length(std::u16string_view normalized) {
  for (const std::u16string_view suffix : currency_suffixes) {
    if (normalized.ends_with(suffix)) return suffix.size();
  }
  return 0;
}

// normalize_heading of a cell, as far as it can equal a heading of at most
// `longest` units: a longer one is cut (and then equals none of them either),
// so that a cell of megabytes costs no copy of itself.
std::u16string heading_form(std::u16string_view text, std::size_t longest) {
  TextNormalizer normalizer;
  // The extra unit keeps a cut text from matching by accident. With `longest` 10 the limit is 31,
  // and a text cut there loses at most a suffix of 20, which leaves 11 units, more than any
  // heading compared.
  normalizer.add(text, longest + longest_currency_suffix + 1);
  std::u16string normalized = normalizer.take();
  normalized.resize(normalized.size() - currency_suffix_length(normalized));
  return normalized;
}

}  // namespace

// Headings from the settings come through here uncut, and map_columns raises its limit to their
// length, so both sides of the comparison lose one suffix in the same way.
std::u16string normalize_heading(std::u16string_view text) {
  std::u16string normalized = normalize_text(text);
  normalized.resize(normalized.size() - currency_suffix_length(normalized));
  return normalized;
}

bool is_heading(std::u16string_view text, std::u16string_view normalized, TextNormalizer& scratch) {
  // The normalised text begins with the heading (a currency suffix starts with a
  // blank, which no normalised text does), so its first unit tells most cells apart.
  scratch.clear();
  scratch.add(text, 1);
  if (scratch.text().empty() != normalized.empty()) return false;
  if (!normalized.empty() && scratch.text()[0] != normalized[0]) return false;
  // Cleared again because the trial above left its first unit in the scratch, which would
  // otherwise stand before the full text.
  scratch.clear();
  scratch.add(text);
  std::u16string_view heading = scratch.text();
  heading.remove_suffix(currency_suffix_length(heading));
  return heading == normalized;
}

bool is_summary_row(std::u16string_view normalized_row_text) {
  return starts_with_any(normalized_row_text,
                         {u"входящий остаток", u"исходящий остаток", u"начальный остаток", u"конечный остаток",
                          u"итого", u"всего", u"итогов", u"период", u"начало периода", u"конец периода", u"подпись",
                          u"выписка", u"обороты", u"есеп", u"барлығы", u"total"});
}

// An empty cell adds nothing to the normalised text but a separation, which
// the next cell with text makes anyway.
std::u16string_view normalized_row_start(RowCells cells, TextNormalizer& scratch) {
  // The longest summary words have 17 units. One of more than 24 added to is_summary_row might not
  // be recognised, as the walk over the cells stops here.
  constexpr std::size_t enough = 24;  // longer than every summary word
  scratch.clear();
  cells.for_each_text([&](std::size_t, std::u16string_view cell) {
    scratch.separate();
    scratch.add(cell, enough);
    return scratch.text().size() < enough;
  });
  return scratch.text();
}

// The cells joined by blanks from the first with text on: each cell after it
// adds a blank before its text, an empty one too.
std::u16string row_text(RowCells cells) {
  // For the cells "", "A", "", "B", "" the result is "A", two blanks, "B" and one blank.
  // cell_beginning_at repeats this count, so the two must change together.
  std::u16string text;
  std::size_t last = 0;  // the column of the last cell with text
  cells.for_each_text([&](std::size_t column, std::u16string_view cell) {
    if (!text.empty()) text.append(column - last, u' ');
    text += cell;
    last = column;
    return true;
  });
  // A row without text stays empty. The test also keeps the subtraction from wrapping round when
  // the row has no cells at all.
  if (!text.empty()) text.append(cells.size() - 1 - last, u' ');
  return text;
}

std::int64_t amount_found_in_row(const RowCells& cells, RowNumbers numbers, std::size_t at,
                                 std::u16string_view found) {
  if (const std::u16string_view cell = cell_beginning_at(cells, at); !cell.empty() && numbers(cell)) {
    const std::u16string_view number = trim_cell_view(found);
    // The number found is the whole cell, or the cell's up to its exponent:
    // the cell is read as the amount fields read it.
    if (cell.starts_with(number) &&
        (cell.size() == number.size() || cell[number.size()] == u'E' || cell[number.size()] == u'e')) {
      // With "1.25" found in the cell "1.25E+15" the next unit is "E", so the whole cell is read
      // and its exponent counts.
      return numbers.amount(cell);
    }
  }
  // Also reached when the number found is just a part of the cell: "1.2" in "1.25" is followed by
  // "5", so only what was found is read.
  return parse_amount(found);
}

// A column from the settings can lie past the end of a short row, which gives an empty text and no
// error.
std::u16string_view cell_at(RowCells cells, std::size_t column) {
  return column < cells.size() ? trim_cell_view(cells[column]) : std::u16string_view();
}

std::u16string_view cell_text(RowCells cells, const ColumnMap& columns, std::string_view field) {
  // An unmapped field, a short row and a blank cell all come back as the same empty text; a caller
  // that must tell them apart has to look at the map itself.
  const auto found = columns.find(std::string(field));
  return found == columns.end() ? std::u16string_view() : cell_at(cells, found->second);
}

namespace {

// The headings the user's column settings name, normalised, by field; an
// integer setting is a column of its own.
using WantedHeadings = std::vector<std::pair<std::string, std::variant<std::size_t, std::u16string>>>;

// Settings that are not an object give an empty list, which leaves the synonyms alone to decide.
WantedHeadings wanted_headings(const json& column_settings) {
  WantedHeadings wanted;
  if (!column_settings.is_object()) return wanted;
  for (const auto& [field, setting] : column_settings.items()) {
    if (setting.is_number_integer()) {
      // The conversion does no range check of its own and relies on the reader having held the
      // index to 0..255.
      wanted.emplace_back(field, setting.get<std::size_t>());
    } else if (setting.is_string()) {
      const auto wide = platform::utf8_to_utf16(setting.get_ref<const std::string&>());
      wanted.emplace_back(field, normalize_heading(wide ? *wide : std::u16string()));
    }
  }
  return wanted;
}

ColumnMap map_columns(RowCells cells, const WantedHeadings& wanted) {
  // A heading from the settings may be longer than every synonym; without raising the limit its
  // cell would be cut and never equal it.
  std::size_t longest = longest_synonym();
  for (const auto& [field, heading] : wanted) {
    if (const auto* text = std::get_if<std::u16string>(&heading)) longest = std::max(longest, text->size());
  }
  std::vector<std::u16string> headings;
  headings.reserve(cells.size());
  for (const std::u16string_view cell : cells) headings.push_back(heading_form(cell, longest));

  ColumnMap columns;
  // Each field stops at its first synonym present in the row, and a field with none present stays
  // out of the map.
  for (const auto& [field, synonyms] : normalized_synonyms()) {
    for (const auto& synonym : synonyms) {
      if (const auto column = first_equal(headings, synonym)) {
        columns[field] = *column;
        break;
      }
    }
  }
  // Runs after the synonyms so that a setting replaces what they found for its field.
  for (const auto& [field, heading] : wanted) {
    if (const auto* column = std::get_if<std::size_t>(&heading)) {
      columns[field] = *column;
    } else if (const auto found = first_equal(headings, std::get<std::u16string>(heading))) {
      columns[field] = *found;
    } else {
      // The synonym's column is dropped too: if the settings name a heading this row lacks, the
      // field stays unmapped, even with a plain "дата" in the row, and for the date
      // find_heading_row then passes the row over.
      columns.erase(field);
    }
  }
  return columns;
}

}  // namespace

ColumnMap map_columns(RowCells cells, const json& column_settings) {
  return map_columns(cells, wanted_headings(column_settings));
}

HeadingMatch find_heading_row(const StatementTable& table, bool bank, const json& column_settings) {
  // Prepared once for all rows, as the settings do not change from row to row.
  const WantedHeadings wanted = wanted_headings(column_settings);
  TextNormalizer scratch;
  const std::size_t rows = std::min(table.rows.size(), heading_search_rows);
  for (std::size_t index = 0; index < rows; ++index) {
    const RowCells cells = table.rows[index].cells;
    if (is_summary_row(normalized_row_start(cells, scratch))) continue;
    ColumnMap columns = map_columns(cells, wanted);
    const std::u16string_view date = cell_text(cells, columns, "date");
    if (date.empty()) continue;
    try {
      // A date that parses marks a row of data, while a heading throws and so stays a candidate.
      // This matters when the settings give the date by column number, as any row with text there
      // gets this far.
      parse_operation_date(date, table.date1904);
      continue;  // a row of data, not the headings
    } catch (const std::exception&) {
    }
    // One amount column is enough: a bank's table may split it into incoming and outgoing, another
    // may have just refunds. The cell must hold text, so a column number pointing at a blank cell
    // does not count.
    const bool amounts = !cell_text(cells, columns, "amount").empty() ||
                         (bank ? !cell_text(cells, columns, "incoming").empty() ||
                                     !cell_text(cells, columns, "outgoing").empty()
                               : !cell_text(cells, columns, "refund_amount").empty());
    if (amounts) return HeadingMatch{index, std::move(columns), true};
  }
  // The row is 0 here as well, which is also a valid index, so callers have to test `found` first.
  return HeadingMatch{};
}

}  // namespace soleprop
