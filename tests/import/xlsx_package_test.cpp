/*
 * Checks how a ZIP archive's directory is parsed, how its members are unpacked, and with which
 * message damaged or unusual archives are refused. The tests build archives in memory with
 * make_zip, often forcing one header field to a wrong value, and parse the directory first, since
 * both ways of unpacking start from it. Members are then read whole through read_zip_entry or in
 * pieces through ZipEntryPieces, and the two must agree on bytes and on refusals. Messages are
 * compared word for word, so a changed wording or a changed order of checks shows up here.
 */
#include "import/xlsx_package.h"

#include <gtest/gtest.h>

#include <functional>

#include "import/xlsx_builder.h"
#include "test_support.h"

namespace soleprop {
namespace {

using testing::ZipMember;
using testing::ZipOptions;

const std::string sheet_text = "<worksheet><sheetData><row r=\"1\"><c><v>1</v></c></row></sheetData></worksheet>";

// Parses the directory and unpacks no member, so a message from here proves the archive is refused
// before any unpacking.
std::string directory_failure(const std::string& archive) {
  return testing::thrown_text<std::runtime_error>([&] { read_zip_directory(archive); });
}

std::string entry_failure(const std::string& archive, const std::string& name = "a.xml") {
  // Both steps run inside the lambda, so a refusal by the directory is caught as well as one by
  // the member; the text alone has to tell them apart.
  return testing::thrown_text<std::runtime_error>([&] { read_zip_entry(read_zip_directory(archive), name); });
}

// The same member unpacked a piece at a time, to its end.
std::string pieces_failure(const std::string& archive) {
  return testing::thrown_text<std::runtime_error>([&] {
    ZipEntryPieces part(read_zip_directory(archive), "a.xml");
    // No piece is taken beforehand, so this call has to go through the whole member, and it must
    // find what a full read would find.
    part.check_rest();
  });
}

std::string pieces_of(const ZipDirectory& directory, std::string_view name) {
  ZipEntryPieces part(directory, name);
  std::string bytes;
  char piece[100000];
  // A return of 0 marks the end of the member; any other count may be smaller than the buffer, so
  // just that many bytes are appended.
  for (std::size_t got; (got = part.next(piece, sizeof piece)) != 0;) bytes.append(piece, got);
  // The end is stable: asking again after the last piece gives 0 once more.
  EXPECT_EQ(part.next(piece, sizeof piece), 0u);
  return bytes;
}

// The change runs on a finished member, so it can derive a wrong value from the right one, such as
// data.size() + 1. The name stays "a.xml", which entry_failure and pieces_failure look for.
ZipMember member_with(std::function<void(ZipMember&)> change, bool deflate = true) {
  ZipMember member("a.xml", sheet_text, deflate);
  change(member);
  return member;
}

TEST(ZipPackage, ReadsStoredAndDeflatedMembers) {
  const std::string big(300000, 'x');
  ZipMember with_local_extra("b.xml", big);
  // The member's data starts after the local header's own name and extra field, so a reader that
  // took the extra length from the central entry would start 9 bytes too early.
  with_local_extra.local_extra = std::string(9, '\x01');  // the local header may differ from the central one
  const auto archive = testing::make_zip({{"a.xml", sheet_text, false}, with_local_extra, {"empty", "", true},
                                          {"none", "", false}});
  const auto directory = read_zip_directory(archive);
  EXPECT_EQ(directory.entries.size(), 4u);
  EXPECT_EQ(read_zip_entry(directory, "a.xml").view(), sheet_text);
  EXPECT_EQ(read_zip_entry(directory, "b.xml").view(), big);
  EXPECT_EQ(read_zip_entry(directory, "empty").view(), "");
  EXPECT_EQ(read_zip_entry(directory, "none").view(), "");
  EXPECT_EQ(directory.entries.at("b.xml").method, 8);
  EXPECT_EQ(directory.entries.at("b.xml").size, 300000u);
  // An archive without members is valid and gives an empty directory, not an error.
  EXPECT_TRUE(read_zip_directory(testing::make_zip({})).entries.empty());
}

// A part is found however the package writes its name: ASCII letters in any
// case, "\" for "/"; two items that name one part so are refused, and letters
// beyond ASCII keep their case.
TEST(ZipPackage, PartNamesCompareAsThePackageMeansThem) {
  const auto archive = testing::make_zip({{"XL\\WorkBook.XML", sheet_text, false},
                                          {"xl\\sharedstrings.xml", "shared"},
                                          {"xl/Лист.xml", "ru"},
                                          {"xl/ЛИСТ.xml", "RU"}});
  const auto directory = read_zip_directory(archive);
  for (const char* name : {"xl/workbook.xml", "XL/WORKBOOK.XML", "xl\\workbook.xml", "Xl/WorkBook.xml"}) {
    EXPECT_EQ(read_zip_entry(directory, name).view(), sheet_text) << name;
    EXPECT_EQ(pieces_of(directory, name), sheet_text) << name;
  }
  EXPECT_EQ(read_zip_entry(directory, "xl/sharedStrings.xml").view(), "shared");
  EXPECT_EQ(read_zip_entry(directory, "xl/Лист.xml").view(), "ru");
  EXPECT_EQ(read_zip_entry(directory, "xl/ЛИСТ.xml").view(), "RU");
  // Folding covers case and slashes but does not drop a trailing slash; find answers a missing
  // name with null, while read_zip_entry throws.
  EXPECT_EQ(directory.find("xl/workbook.xml/"), nullptr);
  // The message repeats the name as the caller wrote it, capitals included, not its folded form.
  EXPECT_EQ(entry_failure(archive, "xl/Worksheets/Sheet1.xml"),
            "В книге Excel не хватает файла «xl/Worksheets/Sheet1.xml».");
  // The pairs differ by case alone, by slash alone, and by both; the members' differing contents
  // do not matter.
  for (const auto& [first, second] : {std::pair{"a.xml", "A.XML"}, {"xl/a.xml", "xl\\a.xml"}, {"X\\A", "x/a"}}) {
    EXPECT_EQ(directory_failure(testing::make_zip({{first, sheet_text}, {second, "x"}})),
              "В книге Excel найдены дублирующиеся файлы.")
        << first << " " << second;
  }
}

// Pieces of a member larger than one piece join to the member.
TEST(ZipPackage, ReadsMembersAPieceAtATime) {
  std::string big;
  // Stepping by 7919 modulo 100003 scatters the row numbers, so neighbouring rows differ: 0, 7919,
  // 15838 and so on. About 189,000 rows are needed, and i * 7919 then stays near 1.5 billion,
  // within a 32-bit int; a text much over 4 MB would overflow it.
  for (int i = 0; big.size() < 3'000'000; ++i) big += "<row r=\"" + std::to_string(i * 7919 % 100003) + "\"/>";
  const auto archive = testing::make_zip({{"d.xml", big}, {"s.xml", big, false}, {"e.xml", ""}});
  const auto directory = read_zip_directory(archive);
  EXPECT_EQ(pieces_of(directory, "d.xml"), big);
  EXPECT_EQ(pieces_of(directory, "s.xml"), big);
  EXPECT_EQ(pieces_of(directory, "e.xml"), "");
}

TEST(ZipPackage, SizesAndCrcComeFromTheCentralDirectory) {
  // As written with a trailing data descriptor: the local header holds zeros.
  auto archive = testing::make_zip({{"a.xml", sheet_text}});
  // In the first local header, which starts at byte 0, bytes 14 to 25 are the CRC and the two
  // sizes. The name and extra lengths from byte 26 stay, as they are needed to find the data.
  for (std::size_t at = 14; at < 26; ++at) archive[at] = '\0';
  EXPECT_EQ(read_zip_entry(read_zip_directory(archive), "a.xml").view(), sheet_text);
}

TEST(ZipPackage, EndRecordSearch) {
  const auto plain = testing::make_zip({{"a.xml", sheet_text}});
  auto with_comment = [](std::string comment, std::string trailing = {}) {
    ZipOptions options;
    options.comment = std::move(comment);
    options.trailing = std::move(trailing);
    return testing::make_zip({{"a.xml", sheet_text}}, options);
  };
  EXPECT_EQ(read_zip_directory(with_comment("saved by hand")).entries.size(), 1u);
  // The longest comment puts the end record 65,557 bytes before the end.
  EXPECT_EQ(read_zip_directory(with_comment(std::string(65535, 'c'))).entries.size(), 1u);
  const std::string no_directory = "Оглавление книги Excel не найдено.";
  // The end record's comment must reach exactly to the archive's end, so a single byte after it
  // makes the record unrecognised.
  EXPECT_EQ(directory_failure(with_comment("comment", "x")), no_directory);
  // The extra byte moves the record to 65,558 bytes before the end, one further than the longest
  // comment allows.
  EXPECT_EQ(directory_failure(with_comment(std::string(65535, 'c'), "x")), no_directory);
  EXPECT_EQ(directory_failure(plain + std::string(70000, '\0')), no_directory);
  EXPECT_EQ(directory_failure(std::string(100, 'P')), no_directory);
  // The end record takes 22 bytes without a comment. With 21 left there is no room for one, which
  // is reported as a cut-off file and not as a missing directory.
  EXPECT_EQ(directory_failure(plain.substr(plain.size() - 21)), "Книга Excel обрезана.");
  // Switches the messages to English, so it has to follow the checks above, which expect Russian.
  const testing::LanguageScope english(2);
  EXPECT_EQ(directory_failure("PK"), "The Excel workbook is cut off.");
}

TEST(ZipPackage, OnlySingleDiskArchivesWithoutZip64) {
  // The first three describe an archive spread over several disks, the third by counting 2 entries
  // on this disk against 1 in total. The next three hold 0xFFFF or 0xFFFFFFFF, the marks by which
  // Zip64 points to its own records. In the last, the directory's one entry takes 46 + 5 = 51
  // bytes, so a size of 52 overlaps the end record.
  const std::function<void(ZipOptions&)> variants[] = {
      [](ZipOptions& o) { o.disk = 1; },
      [](ZipOptions& o) { o.directory_disk = 1; },
      [](ZipOptions& o) { o.entries_on_disk = 2; },
      [](ZipOptions& o) { o.total_entries = 0xFFFF; o.entries_on_disk = 0xFFFF; },
      [](ZipOptions& o) { o.directory_offset = 0xFFFFFFFF; },
      [](ZipOptions& o) { o.directory_size = 0xFFFFFFFF; },
      [](ZipOptions& o) { o.directory_size = 46 + 5 + 1; },  // one byte into the end record
  };
  for (const auto& variant : variants) {
    ZipOptions options;
    variant(options);
    EXPECT_EQ(directory_failure(testing::make_zip({{"a.xml", sheet_text}}, options)),
              "Этот вариант архива книги Excel не поддерживается.");
  }
}

TEST(ZipPackage, BrokenDirectoryEntries) {
  const std::string broken = "Оглавление книги Excel повреждено.";
  const auto two = testing::make_zip({{"a.xml", sheet_text}, {"b.xml", sheet_text}});
  // A central entry has 46 fixed bytes and then its name, here 5 bytes, so the two take 102.
  const std::size_t directory_size = 2 * (46 + 5);
  ZipOptions more;
  // Two entries are present, so the directory's bytes run out before the third one announced.
  more.entries_on_disk = more.total_entries = 3;
  EXPECT_EQ(directory_failure(testing::make_zip({{"a.xml", sheet_text}, {"b.xml", sheet_text}}, more)), broken);
  ZipOptions short_directory;
  short_directory.directory_size = static_cast<std::uint32_t>(directory_size - 1);  // the last name sticks out
  EXPECT_EQ(directory_failure(testing::make_zip({{"a.xml", sheet_text}, {"b.xml", sheet_text}}, short_directory)),
            broken);
  short_directory.directory_size = 46 + 5 + 45;  // the second entry's fixed part does not fit
  EXPECT_EQ(directory_failure(testing::make_zip({{"a.xml", sheet_text}, {"b.xml", sheet_text}}, short_directory)),
            broken);
  auto bad_signature = two;
  // Stepping back over the 22-byte end record and the 102-byte directory, then forward over the
  // first entry's 51 bytes, lands on the first signature byte of the second entry. This holds
  // because the archive has no comment.
  bad_signature[two.size() - 22 - directory_size + 46 + 5] = 'X';
  EXPECT_EQ(directory_failure(bad_signature), broken);
  EXPECT_EQ(directory_failure(testing::make_zip({{"a.xml", sheet_text}, {"a.xml", "x"}})),
            "В книге Excel найдены дублирующиеся файлы.");
}

TEST(ZipPackage, UnpackedSizesHaveACeiling) {
  auto announcing = [](std::uint32_t first, std::uint32_t second) {
    ZipMember a("a.xml", "x", false);
    ZipMember b("b.xml", "y", false);
    a.size = first;
    b.size = second;
    return testing::make_zip({a, b});
  };
  // Twice 56 MiB is 112 MiB, exactly the ceiling, and one byte more is refused. The members really
  // hold one byte each, so the check adds up the announced sizes without unpacking; that they are
  // untrue would show when a member is read.
  EXPECT_EQ(read_zip_directory(announcing(0x3800000, 0x3800000)).entries.size(), 2u);
  EXPECT_EQ(directory_failure(announcing(0x3800000, 0x3800001)),
            "Книга Excel слишком велика. Выгрузите более короткий период.");
  EXPECT_EQ(directory_failure(announcing(0xFFFFFFFF, 0xFFFFFFFF)),
            "Книга Excel слишком велика. Выгрузите более короткий период.");
}

TEST(ZipPackage, MemberFailures) {
  const auto deflated = testing::raw_deflate(sheet_text);
  const std::string damaged = "Книга Excel повреждена.";
  const std::string cut = "Книга Excel обрезана.";
  const std::string unsupported = "Формат сжатия книги Excel не поддерживается.";
  const std::string unpack = "Не удалось распаковать лист Excel.";
  const std::string integrity = "Проверка целостности книги Excel не пройдена.";
  // The cases also fix the order of checks. Flags 0x41 with an impossible offset still ask for the
  // password to be removed, so encryption is looked at before the offset. A stored member whose
  // compressed size runs past the archive is called cut off, although its two sizes differ too. A
  // wrong unpacked size is an unsupported format for a stored member but an unpacking failure for
  // a deflated one. The last case flips one bit and keeps the length, which leaves the CRC to
  // notice it.
  const std::pair<ZipMember, std::string> cases[] = {
      {member_with([](ZipMember& m) { m.flags = 1; }, false), "Снимите пароль с книги Excel и загрузите её заново."},
      {member_with([](ZipMember& m) { m.flags = 0x41; m.header_offset = 0xFFFFFFFF; }),
       "Снимите пароль с книги Excel и загрузите её заново."},
      {member_with([](ZipMember& m) { m.header_offset = 1; }), damaged},
      {member_with([](ZipMember& m) { m.header_offset = 0xFFFFFFF0; }), damaged},
      {member_with([](ZipMember& m) { m.compressed_size = static_cast<std::uint32_t>(m.data.size() + 200); }, false),
       cut},
      {member_with([](ZipMember& m) { m.compressed_size = 0xFFFFFFFF; }), cut},
      {member_with([](ZipMember& m) { m.size = static_cast<std::uint32_t>(m.data.size() - 1); }, false), unsupported},
      {member_with([](ZipMember& m) { m.method = 12; }), unsupported},
      {member_with([](ZipMember& m) { m.method = 8; }, false), unpack},  // stored bytes are no DEFLATE stream
      {member_with([&](ZipMember& m) { m.packed = deflated.substr(0, deflated.size() / 2); }), unpack},
      {member_with([](ZipMember& m) { m.size = static_cast<std::uint32_t>(m.data.size() + 1); }), unpack},
      {member_with([](ZipMember& m) { m.size = static_cast<std::uint32_t>(m.data.size() - 1); }), unpack},
      {member_with([&](ZipMember& m) { m.packed = deflated + "tail"; }), unpack},
      {member_with([](ZipMember& m) { m.crc32 = testing::zip_crc32(m.data) ^ 1; }), integrity},
      {member_with([](ZipMember& m) { m.packed = m.data; (*m.packed)[10] ^= 0x20; }, false), integrity},
  };
  for (const auto& [member, message] : cases) {
    const auto archive = testing::make_zip({member});
    EXPECT_EQ(entry_failure(archive), message) << message;
    EXPECT_EQ(pieces_failure(archive), message) << message;
  }
  EXPECT_EQ(entry_failure(testing::make_zip({{"a.xml", sheet_text}}), "xl/workbook.xml"),
            "В книге Excel не хватает файла «xl/workbook.xml».");
}

TEST(ZipPackage, LocalHeaderLengthsCannotReachPastTheArchive) {
  // The last member's local header at the very end: its name and extra lengths
  // point past the archive's end.
  auto archive = testing::make_zip({{"a.xml", sheet_text, false}});
  // Bytes 26 to 29 are the local name and extra lengths, now 65,535 each. The central entry is
  // untouched, so the member is still found by name and the refusal comes from locating its data.
  archive[26] = archive[27] = archive[28] = archive[29] = '\xFF';
  EXPECT_EQ(entry_failure(archive), "Книга Excel обрезана.");
  // A local header too short to hold its lengths.
  ZipMember late("a.xml", sheet_text, false);
  const auto normal = testing::make_zip({late});
  // The first archive serves to measure the length, which a different offset does not change. The
  // new offset lands 10 bytes before the end record, inside the central directory.
  late.header_offset = static_cast<std::uint32_t>(normal.size() - 22 - 10);
  EXPECT_EQ(entry_failure(testing::make_zip({late})), "Книга Excel повреждена.");
}

}  // namespace
}  // namespace soleprop
