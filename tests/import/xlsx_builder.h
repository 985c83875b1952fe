#pragma once
// Builds XLSX workbooks from their parts, for tests, benchmarks and fuzz seeds.
//
// Whole workbooks, the short way:
//   XlsxSheet sheet{"Выписка", {{"Дата", "Сумма"}, {"45658", "-1500.5"}}};
//   std::string bytes = make_xlsx({sheet});                      // shared strings
//   std::string bytes = make_xlsx({sheet}, CellStrings::inline_strings);
// A cell whose text is a plain decimal number ("-12", "3.50", "45658") is written
// as a number cell (<v> only); any other non-empty text as a string cell (shared
// or inline); an empty text writes no cell. Every cell carries its reference.
// The package holds [Content_Types].xml, _rels/.rels, xl/workbook.xml,
// xl/_rels/workbook.xml.rels, xl/sharedStrings.xml (shared strings only) and
// xl/worksheets/sheet1.xml, sheet2.xml... with relationship ids rId1, rId2...
//
// Parts one by one, to make any fault: the XML helpers below give each part's
// text, and make_zip packs any members, each stored or deflated, with every
// field of the archive open to override:
//   ZipMember sheet("xl/worksheets/sheet1.xml", worksheet_xml("<row r=\"1\"/>"));
//   sheet.crc32 = 0;  // a member that fails its check
//   std::string bytes = make_zip({sheet});
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace soleprop::testing {

// ---- ZIP ----

struct ZipMember {
  ZipMember(std::string name, std::string data, bool deflate = true)
      : name(std::move(name)), data(std::move(data)), deflate(deflate) {}
  std::string name;
  std::string data;  // the unpacked bytes
  bool deflate;
  // Overrides of what the central directory says (the local header gets the
  // same method, flags, CRC and sizes).
  std::optional<std::uint16_t> flags;
  std::optional<std::uint16_t> method;
  std::optional<std::uint32_t> crc32;
  std::optional<std::uint32_t> compressed_size;
  std::optional<std::uint32_t> size;
  std::optional<std::uint32_t> header_offset;
  std::optional<std::string> packed;  // packed bytes to write in place of the real ones
  std::string local_extra;            // extra field of the local header only
};

struct ZipOptions {
  std::string comment;  // the end record's comment
  std::string trailing;  // bytes after the comment, not counted in its length
  std::uint16_t disk = 0;
  std::uint16_t directory_disk = 0;
  std::optional<std::uint16_t> entries_on_disk;
  std::optional<std::uint16_t> total_entries;
  std::optional<std::uint32_t> directory_size;
  std::optional<std::uint32_t> directory_offset;
};

// Local headers and data in member order, then the central directory, then the end record.
std::string make_zip(const std::vector<ZipMember>& members, const ZipOptions& options = {});
// zlib's raw DEFLATE of the bytes (no header), as a ZIP member holds it.
std::string raw_deflate(std::string_view bytes);
std::uint32_t zip_crc32(std::string_view bytes);

// ---- XML parts ----

std::string xml_escape(std::string_view text);
// "A" for 0, "Z" for 25, "AA" for 26, "IV" for 255.
std::string column_name(unsigned column);
// xl/workbook.xml with one sheet element per name, relationship ids rId1, rId2...;
// `as_excel_saves`: as Excel 2016 and later write it, with markup of later
// versions and an extension list at the end that holds an x15:workbookPr of its own.
std::string workbook_xml(const std::vector<std::string>& sheet_names, bool date1904 = false,
                         bool as_excel_saves = false);
// xl/_rels/workbook.xml.rels: worksheet relationships of (id, Target).
std::string relationships_xml(const std::vector<std::pair<std::string, std::string>>& worksheets);
std::string shared_strings_xml(const std::vector<std::string>& strings);
// A worksheet part around the given <row> elements.
std::string worksheet_xml(std::string_view rows);

// Collects the distinct texts of shared-string cells in first-use order.
class SharedStrings {
 public:
  unsigned index_of(const std::string& text);
  const std::vector<std::string>& strings() const { return strings_; }

 private:
  std::vector<std::string> strings_;
  std::unordered_map<std::string, unsigned> indexes_;
};

enum class CellStrings { shared, inline_strings };

// The <row> elements of rows numbered from 1, cells as described at the top;
// `shared` receives the texts when strings are shared.
std::string sheet_rows_xml(const std::vector<std::vector<std::string>>& rows, CellStrings strings,
                           SharedStrings& shared);

// ---- Whole workbooks ----

struct XlsxSheet {
  std::string name;
  std::vector<std::vector<std::string>> rows;
};

std::string make_xlsx(const std::vector<XlsxSheet>& sheets, CellStrings strings = CellStrings::shared,
                      bool date1904 = false, bool deflate = true, bool as_excel_saves = false);

// The parts of a workbook of one sheet "Лист1" whose worksheet part is `sheet`
// as it stands, with a shared-strings part when `shared` holds strings.
std::vector<ZipMember> one_sheet_parts(std::string sheet, const std::vector<std::string>& shared = {});

// ---- Hostile workbooks ----
// Small files whose parts ask a reader for far more than their bytes.

// One shared string of `length` letters "A", named by `references` cells,
// `per_row` cells a row. Deflated, a string of 4 MiB named a thousand times
// packs into about 5 KB.
std::vector<ZipMember> long_shared_string_parts(std::size_t length, std::size_t references,
                                                std::size_t per_row = 100);
std::string long_shared_string_workbook(std::size_t length, std::size_t references, std::size_t per_row = 100);

enum class Hostile {
  sheet_named_again,     // a statement sheet that 150 sheet entries name through one relationship
  sheet_by_many_paths,   // the same through 150 relationships, each spelling the sheet's path its own way
  empty_far_cells,       // rows of one empty cell at the last column, <row><c r="IV2"/></row>
  far_cells,             // rows of one number at the last column
  blanks,                // white space between the rows
  long_value,            // a statement row whose description is one long value
  long_inline_text,      // the same as an inline string
  long_attribute,        // one cell whose type attribute is one long text
  many_attributes,       // one row element with many attributes
  many_namespaces,       // one row element that declares many namespace prefixes
  long_element_name,     // one element of one long name
  empty_rows,            // rows without cells
  empty_shared_strings,  // a shared-strings part of empty items, named by no cell
  long_sheet_name,       // a workbook part whose one sheet has one long name
  workbook_blanks,       // a workbook part of white space between its sheets
  many_sheet_entries,    // a workbook part of sheet entries that all name one sheet
  many_relationships,    // a relationships part of worksheet relationships that no entry names
  shared_string_cells,   // cells that each name one shared string of 63 letters
  formulas_without_values,  // rows of 256 formula cells without a value
  summary_rows,          // statement rows that each say "Итого"
  date_amount_rows,      // a plain statement of rows of a date and an amount
  windows_1251_part,     // a worksheet declared windows-1251, its Cyrillic letters in a comment
  latin1_part,           // the same declared iso-8859-1, its accented letters in a comment
  utf16_part,            // the same in UTF-16
  long_attributes,       // one row element with eleven attribute values of just under 10,000,000 bytes
  workbook_long_attributes,  // the same on the sheet entry of the workbook part
  shared_string_copies,  // rows of four cells that each name one shared string of 60 letters
  shared_strings_beside_inline,  // the same beside a cell of inline text of 60 letters
  row_namespaces,        // every row element declares 1,020 namespace prefixes
  row_prefixed_attributes,  // every row element carries 1,000 prefixed attributes
  shared_descriptions,   // statement rows whose description names one shared string of 32,767 letters "ж"
  escaped_shared_strings,  // a shared-strings part of items that each hold one of Excel's escapes, named by no cell
  escaped_descriptions,  // statement rows whose descriptions each hold one of Excel's escapes
  long_texts,            // rows of long texts of words, inline and shared, as public registers have them (no statement)
  missing_sheets,        // sheet entries, each with a relationship of its own to a part that is not there
                         // (1,348,599 of them in 115 MB unpacked, 10 MB packed, at 110 MiB)
  long_numbers,          // statement rows of 256 number cells, each a double in 17 digits as Excel saves it
};
inline constexpr Hostile hostile_kinds[] = {
    Hostile::sheet_named_again, Hostile::sheet_by_many_paths, Hostile::empty_far_cells, Hostile::far_cells,
    Hostile::blanks,            Hostile::long_value,          Hostile::long_inline_text, Hostile::long_attribute,
    Hostile::many_attributes,   Hostile::many_namespaces,     Hostile::long_element_name, Hostile::empty_rows,
    Hostile::empty_shared_strings, Hostile::long_sheet_name,  Hostile::workbook_blanks,
    Hostile::many_sheet_entries,   Hostile::many_relationships, Hostile::shared_string_cells,
    Hostile::formulas_without_values, Hostile::summary_rows, Hostile::date_amount_rows,
    Hostile::windows_1251_part,    Hostile::latin1_part,       Hostile::utf16_part,
    Hostile::long_attributes,      Hostile::workbook_long_attributes, Hostile::shared_string_copies,
    Hostile::shared_strings_beside_inline, Hostile::row_namespaces, Hostile::row_prefixed_attributes,
    Hostile::shared_descriptions,  Hostile::escaped_shared_strings, Hostile::escaped_descriptions,
    Hostile::long_texts,           Hostile::missing_sheets,    Hostile::long_numbers};
// A short name for files and figures ("sheet-named-again").
std::string hostile_name(Hostile kind);
// A workbook of that kind whose repeating part unpacks to about `size` bytes:
// the sheet, or the shared strings or the workbook part where the kind says so.
std::string hostile_workbook(Hostile kind, std::size_t size);

}  // namespace soleprop::testing
