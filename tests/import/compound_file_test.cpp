/*
 * Checks which bytes is_encrypted_workbook takes for a workbook saved with an open password, and
 * which message read_statement then throws for them. The cases come first: entry lists with a
 * link, name or type altered, and layouts that damage the chain of sectors. One loop then puts
 * each case through both calls, so the yes-or-no answer and the text shown to the user cannot
 * drift apart.
 */
#include "import/compound_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "import/compound_file_builder.h"
#include "import/statement_reader.h"
#include "test_support.h"

namespace soleprop {
namespace {

using Entry = testing::CompoundEntry;
using Layout = testing::CompoundLayout;
using testing::compound_file;
using testing::encrypted_entries;
constexpr std::uint32_t none = testing::no_entry;

// Starts from the default layout and lets a lambda change it, so that a case can name the one
// field it damages inside the table's initialiser.
template <typename Change>
Layout layout(Change change) {
  Layout made;
  change(made);
  return made;
}

// A directory entry takes 128 bytes, so a 512-byte sector holds four. Of the six entries in
// spread, 4 and 5 fall in the second sector: they are found only by following the chain, and the
// same entries with a broken chain expect false.
TEST(CompoundFile, AWorkbookWithAPasswordIsToldFromAnOldWorkbook) {
  const std::string password = "Снимите пароль с книги Excel и загрузите её заново.";
  const std::string old = "Это книга Excel старого формата XLS. Сохраните её как XLSX и загрузите вновь.";
  // The streams in the second of the directory's sectors.
  std::vector<Entry> spread = {{u"Root Entry", 5, none, none, 1}, {u"Workbook", 2, none, 2},
                               {u"\u0005SummaryInformation", 2, none, 3}, {u"x", 2, none, 4},
                               {u"EncryptionInfo", 2, none, 5}, {u"EncryptedPackage", 2}};
  std::vector<Entry> nested = encrypted_entries();
  nested[1] = {u"Storage", 1, none, none, 2};  // the streams under a storage, not the root
  nested[2].right = 3;
  nested[3] = {u"EncryptedPackage", 2};
  std::vector<Entry> storage = encrypted_entries();
  // The right name on a storage must not count: the type has to be a stream's, 2.
  storage[2].type = 1;
  std::vector<Entry> circle = encrypted_entries();  // siblings that lead back
  // Both links lead back to entry 1, so a walk that did not bound its steps would never end. The
  // two streams are still reachable, hence true is expected.
  circle[2].left = 1;
  circle[3].right = 1;
  std::vector<Entry> not_root = encrypted_entries();
  not_root[0].type = 1;
  const struct {
    const char* what;
    std::string bytes;
    bool with_password;
  } cases[] = {
      {"saved with a password", compound_file(encrypted_entries()), true},
      {"names in another case", compound_file(encrypted_entries(u"ENCRYPTIONINFO", u"encryptedpackage")), true},
      {"sectors of 4096 bytes", compound_file(encrypted_entries(), layout([](Layout& l) { l.shift = 12; })), true},
      {"directory over two sectors", compound_file(spread), true},
      {"siblings in a circle", compound_file(circle), true},
      {"an old workbook", compound_file(testing::old_workbook_entries()), false},
      {"one of the streams", compound_file({{u"Root Entry", 5, none, none, 1}, {u"EncryptionInfo", 2}}), false},
      {"a longer name", compound_file(encrypted_entries(u"EncryptionInfo2")), false},
      {"streams under a storage", compound_file(nested), false},
      {"a storage of the name", compound_file(storage), false},
      {"no root entry", compound_file(not_root), false},
      {"directory chain in a circle", compound_file(spread, layout([](Layout& l) { l.directory_next = 1; })), false},
      {"directory chain out of the file", compound_file(encrypted_entries(), layout([](Layout& l) { l.directory_next = 9; })), false},
      {"directory beyond the end", compound_file(encrypted_entries(), layout([](Layout& l) { l.first_directory_sector = 0x7FFFFFFF; })), false},
      {"cut in its directory", compound_file(encrypted_entries(), layout([](Layout& l) { l.cut = 100; })), false},
      {"no more than the signature", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\xFF'),
       false},
      {"four bytes", std::string("\xD0\xCF\x11\xE0", 4), false},
  };
  for (const auto& [what, bytes, with_password] : cases) {
    // The file name is the same for every case, so the outcome can only come from the bytes.
    EXPECT_EQ(is_encrypted_workbook(bytes), with_password) << what;
    EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { read_statement(bytes, "book.xlsx", "bank", nullptr); }),
              with_password ? password : old)
        << what;
  }
}

}  // namespace
}  // namespace soleprop
