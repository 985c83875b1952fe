#include "import/compound_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "import/statement_reader.h"
#include "test_support.h"

namespace soleprop {
namespace {

constexpr std::uint32_t none = 0xFFFFFFFF;
constexpr std::uint32_t end_of_chain = 0xFFFFFFFE;

struct Entry {
  std::u16string name;
  unsigned char type;  // 1 storage, 2 stream, 5 root
  std::uint32_t left = none;
  std::uint32_t right = none;
  std::uint32_t child = none;
};

struct Layout {
  unsigned shift = 9;                           // 512-byte sectors; 12 for 4096
  std::optional<std::uint32_t> directory_next;  // in place of the end of the directory's chain
  std::optional<std::uint32_t> first_directory_sector;
  std::size_t cut = 0;  // bytes cut off the end
};

template <typename Change>
Layout layout(Change change) {
  Layout made;
  change(made);
  return made;
}

void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
}

// A compound file: the header, one sector of the allocation table, then the
// directory's sectors in a chain.
std::string compound_file(const std::vector<Entry>& entries, const Layout& layout = {}) {
  const std::size_t sector = std::size_t{1} << layout.shift;
  const std::size_t per_sector = sector / 128;
  const std::size_t directory_sectors = (entries.size() + per_sector - 1) / per_sector;
  std::string bytes(sector * (2 + directory_sectors), '\0');
  bytes.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  bytes[24] = 0x3E;
  bytes[26] = layout.shift == 9 ? 3 : 4;
  bytes[28] = '\xFE';
  bytes[29] = '\xFF';
  bytes[30] = static_cast<char>(layout.shift);
  bytes[32] = 6;
  put32(bytes, 44, 1);
  put32(bytes, 48, layout.first_directory_sector.value_or(1));
  put32(bytes, 56, 4096);
  put32(bytes, 60, end_of_chain);
  put32(bytes, 68, end_of_chain);
  for (std::size_t i = 0; i < 109; ++i) put32(bytes, 76 + 4 * i, i == 0 ? 0 : none);
  // The allocation table in sector 0: itself, then the directory's chain.
  const std::size_t table = sector;
  for (std::size_t i = 0; i < sector / 4; ++i) put32(bytes, table + 4 * i, none);
  put32(bytes, table, 0xFFFFFFFD);
  for (std::size_t d = 1; d <= directory_sectors; ++d) {
    const bool last = d == directory_sectors;
    put32(bytes, table + 4 * d, last ? layout.directory_next.value_or(end_of_chain) : static_cast<std::uint32_t>(d + 1));
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = 2 * sector + 128 * i;
    const Entry& entry = entries[i];
    for (std::size_t k = 0; k < entry.name.size(); ++k) {
      bytes[at + 2 * k] = static_cast<char>(entry.name[k] & 0xFF);
      bytes[at + 2 * k + 1] = static_cast<char>(entry.name[k] >> 8);
    }
    bytes[at + 64] = static_cast<char>(2 * (entry.name.size() + 1));
    bytes[at + 66] = static_cast<char>(entry.type);
    put32(bytes, at + 68, entry.left);
    put32(bytes, at + 72, entry.right);
    put32(bytes, at + 76, entry.child);
  }
  // Unused entries of the last directory sector.
  for (std::size_t i = entries.size(); i < directory_sectors * per_sector; ++i) {
    const std::size_t at = 2 * sector + 128 * i;
    put32(bytes, at + 68, none);
    put32(bytes, at + 72, none);
    put32(bytes, at + 76, none);
  }
  bytes.resize(bytes.size() - layout.cut);
  return bytes;
}

// What Excel saves with an open password: the root's streams as a tree of siblings.
std::vector<Entry> encrypted(std::u16string info = u"EncryptionInfo", std::u16string package = u"EncryptedPackage") {
  return {{u"Root Entry", 5, none, none, 1},
          {std::move(package), 2, 2, 3},
          {std::move(info), 2},
          {u"\u0006DataSpaces", 1}};
}

TEST(CompoundFile, AWorkbookWithAPasswordIsToldFromAnOldWorkbook) {
  const std::string password = "Снимите пароль с книги Excel и загрузите её заново.";
  const std::string old = "Это книга Excel старого формата XLS. Сохраните её как XLSX и загрузите вновь.";
  // The streams in the second of the directory's sectors.
  std::vector<Entry> spread = {{u"Root Entry", 5, none, none, 1}, {u"Workbook", 2, none, 2},
                               {u"\u0005SummaryInformation", 2, none, 3}, {u"x", 2, none, 4},
                               {u"EncryptionInfo", 2, none, 5}, {u"EncryptedPackage", 2}};
  std::vector<Entry> nested = encrypted();
  nested[1] = {u"Storage", 1, none, none, 2};  // the streams under a storage, not the root
  nested[2].right = 3;
  nested[3] = {u"EncryptedPackage", 2};
  std::vector<Entry> storage = encrypted();
  storage[2].type = 1;
  std::vector<Entry> circle = encrypted();  // siblings that lead back
  circle[2].left = 1;
  circle[3].right = 1;
  std::vector<Entry> not_root = encrypted();
  not_root[0].type = 1;
  const struct {
    const char* what;
    std::string bytes;
    bool with_password;
  } cases[] = {
      {"saved with a password", compound_file(encrypted()), true},
      {"names in another case", compound_file(encrypted(u"ENCRYPTIONINFO", u"encryptedpackage")), true},
      {"sectors of 4096 bytes", compound_file(encrypted(), layout([](Layout& l) { l.shift = 12; })), true},
      {"directory over two sectors", compound_file(spread), true},
      {"siblings in a circle", compound_file(circle), true},
      {"an old workbook", compound_file({{u"Root Entry", 5, none, none, 1}, {u"Workbook", 2, 2}, {u"\u0005SummaryInformation", 2}}), false},
      {"one of the streams", compound_file({{u"Root Entry", 5, none, none, 1}, {u"EncryptionInfo", 2}}), false},
      {"a longer name", compound_file(encrypted(u"EncryptionInfo2")), false},
      {"streams under a storage", compound_file(nested), false},
      {"a storage of the name", compound_file(storage), false},
      {"no root entry", compound_file(not_root), false},
      {"directory chain in a circle", compound_file(spread, layout([](Layout& l) { l.directory_next = 1; })), false},
      {"directory chain out of the file", compound_file(encrypted(), layout([](Layout& l) { l.directory_next = 9; })), false},
      {"directory beyond the end", compound_file(encrypted(), layout([](Layout& l) { l.first_directory_sector = 0x7FFFFFFF; })), false},
      {"cut in its directory", compound_file(encrypted(), layout([](Layout& l) { l.cut = 100; })), false},
      {"no more than the signature", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\xFF'),
       false},
      {"four bytes", std::string("\xD0\xCF\x11\xE0", 4), false},
  };
  for (const auto& [what, bytes, with_password] : cases) {
    EXPECT_EQ(is_encrypted_workbook(bytes), with_password) << what;
    EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { read_statement(bytes, "book.xlsx", "bank", nullptr); }),
              with_password ? password : old)
        << what;
  }
}

}  // namespace
}  // namespace soleprop
