// Writes the starting corpus of the statement fuzz run: every test fixture once
// for each kind, behind the byte that chooses kind and column settings.
#include <cstdio>
#include <filesystem>
#include <fstream>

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
  // Hostile text files: tiny rows in each encoding, empty lines, bare 1C sections, thousands of columns,
  // endless quotes, huge cells and tags, many small tables, tags never closed.
  for (const auto kind : soleprop::testing::hostile_texts) {
    write(soleprop::testing::hostile_text_name(kind) + ".txt", soleprop::testing::hostile_text(kind, 16 << 10));
  }
  std::printf("%d seeds in %s\n", written, folder.c_str());
  return 0;
}
