// Writes the starting corpus of the statement fuzz run: every test fixture once
// for each kind, behind the byte that chooses kind and column settings.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "import/compound_file_builder.h"
#include "import/hostile_texts.h"
#include "import/statement_fixtures.h"
#include "import/xlsx_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_statement_seeds FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  int written = 0;
  const auto write = [&](const std::string& name, const std::string& bytes) {
    for (const char choice : {'\0', '\1', '\2', '\4'}) {
      const auto path = folder / (name + "-" + std::to_string(static_cast<int>(choice)));
      std::ofstream file(path, std::ios::binary);
      file.put(choice);
      file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      ++written;
    }
  };
  for (const auto& fixture : soleprop::testing::statement_fixtures()) write(fixture.name, fixture.bytes);
  // Hostile: a few kilobytes naming one shared string of 4 MiB again and again.
  for (const std::size_t references : {100, 1000}) {
    write("shared-string-x" + std::to_string(references) + ".xlsx",
          soleprop::testing::long_shared_string_workbook(4 << 20, references));
  }
  // Hostile: parts named again and again, cells far out, texts longer than a piece of the XML reader,
  // parts in other encodings, long attributes, namespaces and prefixes on every row, cells of one shared string.
  for (const auto kind : {soleprop::testing::Hostile::sheet_named_again, soleprop::testing::Hostile::sheet_by_many_paths,
                          soleprop::testing::Hostile::empty_far_cells, soleprop::testing::Hostile::far_cells,
                          soleprop::testing::Hostile::long_value, soleprop::testing::Hostile::date_amount_rows,
                          soleprop::testing::Hostile::windows_1251_part, soleprop::testing::Hostile::utf16_part,
                          soleprop::testing::Hostile::long_attributes, soleprop::testing::Hostile::row_namespaces,
                          soleprop::testing::Hostile::row_prefixed_attributes,
                          soleprop::testing::Hostile::shared_string_copies}) {
    write(soleprop::testing::hostile_name(kind) + ".xlsx", soleprop::testing::hostile_workbook(kind, 100'000));
  }
  // Excel's escapes in shared and inline strings: a line break, a tab, an escaped underscore, a
  // surrogate pair and half of one, escapes in a number and a reference, sequences that only look like
  // escapes, and escapes cut in two by the runs of a rich text.
  {
    using namespace soleprop::testing;
    const std::vector<std::vector<std::string>> escaped = {
        {"Дата", "Сумма", "Описание", "Номер документа"},
        {"15.01.2025", "-5000", "Оплата по счёту 12_x000D_\nот 15.01.2025", "_x0031_2"},
        {"16.01.2025", "-700", "Аренда_x0009_офиса_x000a_", "13"},
        {"17.01.2025", "-300", "_x005F_x000D_ и _xD83D__xDE00_ и _xD83D_", "14"},
        {"18.01.2025", "_x002D_900", "_x00G1_ _X000D_ _x000D _x12345_ __x0041_", "15"},
    };
    write("escapes-shared.xlsx", make_xlsx({{"Выписка", escaped}}));
    write("escapes-inline.xlsx", make_xlsx({{"Выписка", escaped}}, CellStrings::inline_strings));
    std::vector<ZipMember> runs = one_sheet_parts(worksheet_xml(
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c r=\"C1\" t=\"s\"><v>2</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>45658</v></c><c r=\"B2\"><v>-100</v></c><c r=\"C2\" t=\"s\"><v>3</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><v>45659</v></c><c r=\"B3\" t=\"str\"><f>B2</f><v>_x002D_100</v></c>"
        "<c r=\"C3\" t=\"inlineStr\"><is><r><t>x_x0009_</t></r><r><t>_x005F_x0009_</t></r></is></c></row>"));
    runs.emplace_back("xl/sharedStrings.xml",
                      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                      "<si><t>Дата</t></si><si><t>Сумма</t></si><si><t>Описание</t></si>"
                      "<si><r><t>a_x00</t></r><r><t>0D_b_x000D_</t></r></si></sst>");
    write("escapes-runs.xlsx", make_zip(runs));
    // A workbook of the 1904 date system as Excel 2013 and later save it: its own
    // workbookPr, then an extension list holding an x15:workbookPr of another namespace.
    write("excel-1904.xlsx", make_xlsx({{"Выписка", {{"Дата", "Сумма", "Описание"}, {"44210", "-100", "Аренда"}}}},
                                       CellStrings::shared, true, true, true));
    // A statement of number cells as most programs write them and as Excel saves it again (each
    // number the double it holds, in 17 digits), and one whose package names its items with "\"
    // and in other letter cases than its relationships do.
    write("number-cells.xlsx", number_cells_statement(false));
    write("excel-saved-again.xlsx", number_cells_statement(true));
    write("part-names.xlsx", statement_with_part_names_written_otherwise(false));
    write("shared-strings-lower-case.xlsx", statement_with_part_names_written_otherwise(true));
    for (const auto kind : {Hostile::escaped_shared_strings, Hostile::escaped_descriptions}) {
      write(hostile_name(kind) + ".xlsx", hostile_workbook(kind, 16 << 10));
    }
    // OLE compound files: a workbook saved with an open password (its EncryptionInfo and
    // EncryptedPackage streams, in sectors of 512 and of 4096 bytes) and an old workbook (XLS).
    write("password.xlsx", compound_file(encrypted_entries()));
    write("password-4096.xlsx", compound_file(encrypted_entries(), {.shift = 12}));
    write("old-workbook.xls", compound_file(old_workbook_entries()));
  }
  // Hostile text files: tiny rows in each encoding, empty lines, bare 1C sections, thousands of columns,
  // endless quotes, huge cells and tags, many small tables, tags never closed.
  for (const auto kind : soleprop::testing::hostile_texts) {
    write(soleprop::testing::hostile_text_name(kind) + ".txt", soleprop::testing::hostile_text(kind, 16 << 10));
  }
  std::printf("%d seeds in %s\n", written, folder.c_str());
  return 0;
}
