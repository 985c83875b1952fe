#include "storage/database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "book_fixture.h"
#include "import/statement_reader.h"
#include "storage/schema.h"
#include "storage/sqlite_access.h"

namespace soleprop {
namespace {

using testing::BookFolder;
using testing::names_in;
using testing::RawBook;
using testing::TemporaryFolder;
using testing::thrown_text;

TEST(Database, OpeningAMissingFolderCreatesTheWholeSchemaAndReopeningWritesNothing) {
  TemporaryFolder temporary;
  const auto folder = temporary.path() / "a" / "b";
  { Database book(folder); }
  const auto file = folder / "books.sqlite3";
  {
    RawBook raw(file);
    EXPECT_EQ(raw.rows("SELECT type,name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name"),
              (std::vector<std::vector<std::string>>{{"table", "audit"},
                                                     {"table", "employees"},
                                                     {"table", "imports"},
                                                     {"table", "operations"},
                                                     {"index", "operations_original"},
                                                     {"table", "payroll"},
                                                     {"table", "settings"},
                                                     {"table", "tamerix_bank_choices"},
                                                     {"view", "tamerix_bank_duplicates"},
                                                     {"table", "tamerix_bank_keys"},
                                                     {"table", "tamerix_unmapped_signatures"}}));
    EXPECT_EQ(raw.value("PRAGMA journal_mode"), "delete");
  }
  const std::string before = testing::read_file(file);
  { Database book(folder); }
  EXPECT_EQ(testing::read_file(file), before);
}

TEST(Database, EmptyTextsAreBoundAsEmptyTextNotNull) {
  BookFolder book;
  book.book->write_settings({{"profile", json::object()}});
  const RawBook raw = book.raw();
  EXPECT_EQ(raw.rows("SELECT subject,typeof(before),before,after FROM audit"),
            (std::vector<std::vector<std::string>>{{"profile", "text", "", "{}"}}));
  // A default string_view has no data pointer; it must still match a stored ''.
  Query query(raw.connection(), "SELECT COUNT(*) FROM audit WHERE before=?");
  query.bind_text(1, std::string_view());
  ASSERT_TRUE(query.step());
  EXPECT_EQ(query.column_int64(0), 1);
  Query blob(raw.connection(), "SELECT typeof(?)");
  blob.bind_blob(1, std::string_view());
  ASSERT_TRUE(blob.step());
  EXPECT_EQ(blob.column_text(0), "blob");
}

TEST(Database, APageCacheSetForOneWriteIsGivenBackAfterIt) {
  BookFolder book;
  const RawBook raw = book.raw();
  const std::string before = raw.value("PRAGMA cache_size");
  {
    PageCache cache(raw.connection());
    cache.resize(32768);
    EXPECT_EQ(raw.value("PRAGMA cache_size"), "-32768");
  }
  EXPECT_EQ(raw.value("PRAGMA cache_size"), before);
}

TEST(Database, SqliteFailuresReadAsDatabaseErrorsInTheInterfaceLanguageAndRollBack) {
  BookFolder book;
  EXPECT_EQ(thrown_text<std::runtime_error>([&] { book.book->save_accrual(7, "2026-01", {{"gross", 1}}, ""); }),
            "Ошибка базы: FOREIGN KEY constraint failed");
  {
    testing::LanguageScope english(2);
    EXPECT_EQ(thrown_text<std::runtime_error>([&] { book.book->save_accrual(7, "2026-01", {{"gross", 1}}, ""); }),
              "Database error: FOREIGN KEY constraint failed");
  }
  EXPECT_EQ(book.raw().count("audit"), 0);
  EXPECT_EQ(book.raw().count("payroll"), 0);
}

TEST(Database, AFileThatIsNoBookFailsTheOpen) {
  TemporaryFolder folder;
  testing::write_file(folder.path() / "books.sqlite3", std::string(4096, 'x'));
  EXPECT_EQ(thrown_text<std::runtime_error>([&] { Database book(folder.path()); }),
            "Ошибка базы: file is not a database");
  testing::write_file(folder.path() / "plain-file", "x");
  const auto blocked = folder.path() / "plain-file" / "b";
  EXPECT_NE(thrown_text<std::filesystem::filesystem_error>([&] { Database book(blocked); }).find(blocked.string()),
            std::string::npos);
}

TEST(Database, ACommitThatFailsLeavesTheTransactionRolledBack) {
  BookFolder book;
  const RawBook raw = book.raw();
  raw.exec("CREATE TABLE deferred_parent(id INTEGER PRIMARY KEY);"
           "CREATE TABLE deferred_child(parent INTEGER REFERENCES deferred_parent(id) DEFERRABLE INITIALLY DEFERRED)");
  Database again(book.folder.path());
  sqlite3* connection = raw.connection();
  raw.exec("PRAGMA foreign_keys=ON");
  EXPECT_EQ(thrown_text<std::runtime_error>([&] {
              Transaction transaction(connection);
              write_audit(connection, "x", "", "");
              exec_script(connection, "INSERT INTO deferred_child VALUES(5)");
              transaction.commit();
            }),
            "Ошибка базы: FOREIGN KEY constraint failed");
  EXPECT_EQ(raw.count("audit"), 0);
  EXPECT_EQ(raw.count("deferred_child"), 0);
  EXPECT_EQ(sqlite3_get_autocommit(connection), 1);
}

// Makes books.sqlite3 of the folder with another program's script, as that
// program leaves it: closed, open to others.
std::filesystem::path plant_database(const std::filesystem::path& folder, const std::string& script) {
  const auto file = folder / "books.sqlite3";
  { RawBook(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).exec(script); }
  std::filesystem::permissions(file, std::filesystem::perms(0644));
  return file;
}

// Under SQLite, for a process that is to be killed as a commit writes its
// database: once armed, the process ends right after the next write of the
// first page of a database file, which a commit writes first, before the pages
// after it and before the file grows to the size that page gives.
sqlite3_vfs* usual_vfs = nullptr;
const sqlite3_io_methods* usual_methods = nullptr;
sqlite3_io_methods ending_methods;
bool armed = false;

int write_then_end(sqlite3_file* file, const void* bytes, int count, sqlite3_int64 offset) {
  const int written = usual_methods->xWrite(file, bytes, count, offset);
  if (armed && offset == 0) _exit(0);
  return written;
}

int open_ending(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  const int opened = usual_vfs->xOpen(usual_vfs, name, file, flags, out_flags);
  if (opened == SQLITE_OK && (flags & SQLITE_OPEN_MAIN_DB) != 0 && file->pMethods != nullptr) {
    usual_methods = file->pMethods;
    ending_methods = *usual_methods;
    ending_methods.xWrite = write_then_end;
    file->pMethods = &ending_methods;
  }
  return opened;
}

void end_at_the_first_page_written() {
  usual_vfs = sqlite3_vfs_find(nullptr);
  static sqlite3_vfs ending = *usual_vfs;
  ending.zName = "ending";
  ending.xOpen = open_ending;
  sqlite3_vfs_register(&ending, 1);
}

// The same, as a program leaves it that is killed once the script has run:
// in WAL mode its last transactions are still in the log, in rollback mode the
// journal of its open transaction is still beside the file. With `cut`, the
// program is killed as the commit of that script writes the file instead:
// its journal still beside the file, the file's first page already the new
// one. Every file is left open to others.
std::filesystem::path plant_killed_database(const std::filesystem::path& folder, const std::string& script,
                                            const std::string& cut = "") {
  const auto file = folder / "books.sqlite3";
  const pid_t child = testing::forked_process();
  if (child == 0) {
    end_at_the_first_page_written();
    sqlite3* connection = nullptr;
    if (sqlite3_open(file.c_str(), &connection) != SQLITE_OK ||
        sqlite3_exec(connection, script.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      _exit(1);
    }
    if (cut.empty()) _exit(0);
    armed = true;
    sqlite3_exec(connection, cut.c_str(), nullptr, nullptr, nullptr);
    // The commit did not write the file.
    _exit(2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << script << cut;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms(0644));
  }
  return file;
}

// Every file of a folder: its name, mode and bytes.
std::map<std::string, std::pair<unsigned, std::string>> files_of(const std::filesystem::path& folder) {
  std::map<std::string, std::pair<unsigned, std::string>> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = {testing::mode_of(entry.path()), testing::read_file(entry.path())};
  }
  return files;
}

// The refusal of another program's database: with no table of the book's
// names, with `table` unlike the book's, or without `lacking` of the book's.
std::string refusal(const std::filesystem::path& file, const std::string& table = "",
                    const std::string& lacking = "") {
  const std::string start = "Файл «" + file.string() + "» — не база «Тамерикс»: ";
  const std::string end = " Файл не изменён. Укажите другую папку данных.";
  if (!lacking.empty()) return start + "в нём нет таблицы «" + lacking + "», которая есть в каждой книге." + end;
  if (!table.empty()) return start + "таблица «" + table + "» в нём устроена иначе, чем в книге." + end;
  return start + "в нём есть таблицы, но ни одной таблицы книги." + end;
}

// Another program's database is refused from what SQLite finds in it once it
// has recovered it, and every file of it stays byte for byte and mode for mode
// as it was: its log and the log's shared memory, and the journal of a write
// cut short, included.
TEST(Database, AnotherProgramsDatabaseIsRefusedAndLeftAsItWas) {
  constexpr const char* photos =
      "CREATE TABLE photos(id INTEGER PRIMARY KEY, data BLOB); INSERT INTO photos(data) VALUES(zeroblob(100000));";
  constexpr const char* big_write =
      "PRAGMA cache_size=1; BEGIN; UPDATE photos SET data=zeroblob(300000); INSERT INTO photos(data) "
      "SELECT data FROM photos; INSERT INTO photos(data) SELECT data FROM photos;";
  // A commit that makes the file grow: its first page says so before the file does.
  constexpr const char* growing_commit =
      "INSERT INTO photos(data) SELECT zeroblob(300000) FROM photos; "
      "INSERT INTO photos(data) SELECT zeroblob(300000) FROM photos;";
  constexpr const char* settings_of_the_books_columns =
      "CREATE TABLE settings(id TEXT PRIMARY KEY, value TEXT NOT NULL); INSERT INTO settings VALUES('a','b');"
      "CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO customers VALUES(1, 'Ромашка');";
  enum Left { closed, killed, killed_without_shared_memory };
  struct Case {
    const char* name;
    std::string script;
    Left left = closed;
    std::vector<std::string> files = {"books.sqlite3"};
    const char* table = "";    // the table the refusal names as unlike the book's
    const char* lacking = "";  // the table of every book the refusal names as missing
    std::string cut = "";      // a commit during which the program is killed
  };
  const std::vector<std::string> with_log = {"books.sqlite3", "books.sqlite3-shm", "books.sqlite3-wal"};
  const std::vector<std::string> with_journal = {"books.sqlite3", "books.sqlite3-journal"};
  const Case cases[] = {
      {.name = "another program's tables",
       .script = "CREATE TABLE photos(id INTEGER PRIMARY KEY, data BLOB); INSERT INTO photos VALUES(1, x'00ff');"
                 "CREATE INDEX photos_data ON photos(data)"},
      {.name = "another program's view alone", .script = "CREATE VIEW answer AS SELECT 42"},
      {.name = "in WAL mode, closed", .script = "PRAGMA journal_mode=WAL; CREATE TABLE photos(id INTEGER PRIMARY KEY)"},
      // Its tables are in the log alone: a look past the log finds an empty file.
      {.name = "in WAL mode, killed with its rows in the log",
       .script = "PRAGMA journal_mode=WAL; CREATE TABLE photos(id INTEGER PRIMARY KEY); INSERT INTO photos VALUES(1)",
       .left = killed,
       .files = with_log},
      {.name = "in WAL mode, killed with a settings table of its own in the log",
       .script =
           "PRAGMA journal_mode=WAL; CREATE TABLE settings(key TEXT, val TEXT); INSERT INTO settings VALUES('a','b')",
       .left = killed,
       .files = with_log,
       .table = "settings"},
      {.name = "in WAL mode, its log left without the shared memory",
       .script = "PRAGMA journal_mode=WAL; CREATE TABLE photos(id INTEGER PRIMARY KEY); INSERT INTO photos VALUES(1)",
       .left = killed_without_shared_memory,
       .files = {"books.sqlite3", "books.sqlite3-wal"}},
      {.name = "killed in a write, its journal beside it",
       .script = std::string(photos) + big_write,
       .left = killed,
       .files = with_journal},
      {.name = "killed as a commit writes it, its first page the new one",
       .script = photos,
       .left = killed,
       .files = with_journal,
       .cut = growing_commit},
      {.name = "a settings table of other columns",
       .script = "CREATE TABLE settings(name TEXT PRIMARY KEY, value TEXT); CREATE TABLE photos(id INTEGER PRIMARY KEY)",
       .table = "settings"},
      {.name = "only an audit table of other columns", .script = "CREATE TABLE audit(at TEXT, what TEXT)",
       .table = "audit"},
      {.name = "a half-made book", .script = "CREATE TABLE operations(id INTEGER PRIMARY KEY, amount INTEGER)",
       .table = "operations"},
      {.name = "stored files of other columns",
       .script = "CREATE TABLE Imports(hash TEXT PRIMARY KEY); INSERT INTO Imports VALUES('h')",
       .table = "Imports"},
      {.name = "a view in place of a book table",
       .script = "CREATE VIEW settings AS SELECT 'a' AS id, 'b' AS value",
       .table = "settings"},
      {.name = "the book's settings beside a table of its own",
       .script = settings_of_the_books_columns,
       .lacking = "imports"},
      {.name = "the same in WAL mode, its log left without the shared memory",
       .script = "PRAGMA journal_mode=WAL;" + std::string(settings_of_the_books_columns),
       .left = killed_without_shared_memory,
       .files = {"books.sqlite3", "books.sqlite3-wal"},
       .lacking = "imports"},
      {.name = "the same, killed as a commit writes it",
       .script = settings_of_the_books_columns,
       .left = killed,
       .files = with_journal,
       .lacking = "imports",
       .cut = "INSERT INTO customers(name) SELECT zeroblob(400000) FROM customers;"},
      {.name = "all of the oldest book's tables but one",
       .script = "CREATE TABLE settings(id, value); CREATE TABLE imports(hash, name, source, file, created);"
                 "CREATE TABLE operations(id, source, signature, original, payload); CREATE TABLE employees(id, payload);"
                 "CREATE TABLE audit(id, created, subject, before, after)",
       .lacking = "payroll"},
  };
  for (const Case& c : cases) {
    TemporaryFolder folder;
    const auto file = c.left == closed ? plant_database(folder.path(), c.script)
                                       : plant_killed_database(folder.path(), c.script, c.cut);
    if (c.left == killed_without_shared_memory) std::filesystem::remove(folder.path() / "books.sqlite3-shm");
    const auto before = files_of(folder.path());
    std::vector<std::string> names;
    for (const auto& [name, content] : before) names.push_back(name);
    ASSERT_EQ(names, c.files) << c.name;
    EXPECT_EQ(thrown_text<std::runtime_error>([&] { Database book(folder.path()); }),
              refusal(file, c.table, c.lacking))
        << c.name;
    EXPECT_TRUE(files_of(folder.path()) == before) << c.name;
  }
}

// A book whose schema steps fail half-way is left byte for byte as it was, no
// journal beside it.
TEST(Database, ABookWhoseSchemaFailsHalfWayIsLeftAsItWas) {
  TemporaryFolder folder;
  { Database created(folder.path()); }
  // The migration fails after the first bank-key table would have been made.
  const auto file = plant_database(folder.path(),
                                   "DROP VIEW tamerix_bank_duplicates; DROP TABLE tamerix_bank_choices;"
                                   "DROP TABLE tamerix_bank_keys");
  const std::string before = testing::read_file(file);
  EXPECT_EQ(thrown_text<std::runtime_error>([&] { Database book(folder.path()); }),
            "Ошибка базы: table tamerix_unmapped_signatures already exists");
  EXPECT_TRUE(testing::read_file(file) == before);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"books.sqlite3"});
  EXPECT_EQ(testing::mode_of(file), 0600u);
}

// A book that a killed program left with its last rows in a log (also one
// without its shared memory), or with the journal of a write cut short (also
// while the commit wrote the file), is the book: it opens with those rows, or
// with the write undone, and nothing of the look is left beside it.
TEST(Database, ABookLeftByAKilledWriterOpensAsTheBook) {
  const std::string profile = "INSERT INTO settings VALUES('profile','{\"name\":\"ИП\"}');";
  struct Case {
    const char* name;
    std::string script;
    std::string cut = "";
    bool without_shared_memory = false;
    std::vector<std::string> left = {"books.sqlite3-wal"};
  };
  const Case cases[] = {
      {.name = "rows in the log", .script = "PRAGMA journal_mode=WAL;" + profile},
      {.name = "rows in a log without its shared memory",
       .script = "PRAGMA journal_mode=WAL;" + profile,
       .without_shared_memory = true},
      {.name = "a write cut short",
       .script = profile +
                 "PRAGMA cache_size=1; BEGIN; INSERT INTO audit(subject,before,after) VALUES('x',zeroblob(300000),'');"
                 "INSERT INTO audit(subject,before,after) SELECT subject,before,after FROM audit;"
                 "INSERT INTO audit(subject,before,after) SELECT subject,before,after FROM audit;",
       .left = {"books.sqlite3-journal"}},
      {.name = "a commit cut short as it wrote the file",
       .script = profile,
       .cut = "INSERT INTO audit(subject,before,after) VALUES('x',zeroblob(300000),'')",
       .left = {"books.sqlite3-journal"}},
  };
  for (const Case& c : cases) {
    TemporaryFolder folder;
    { Database created(folder.path()); }
    const auto file = plant_killed_database(folder.path(), c.script, c.cut);
    if (c.without_shared_memory) std::filesystem::remove(folder.path() / "books.sqlite3-shm");
    for (const std::string& name : c.left) ASSERT_TRUE(std::filesystem::exists(folder.path() / name)) << c.name;
    {
      Database book(folder.path());
      EXPECT_EQ(book.settings().value("profile", json()), (json{{"name", "ИП"}})) << c.name;
    }
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"books.sqlite3"}) << c.name;
    EXPECT_EQ(testing::mode_of(file), 0600u) << c.name;
    const RawBook raw(file);
    EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok") << c.name;
    EXPECT_EQ(raw.count("audit"), 0) << c.name;
  }
}

// A pipe, a device or a folder in place of the book or of a file SQLite keeps
// beside it is refused at once by its name (a pipe would hold the start up for
// good), and nothing is made in place of a missing book.
TEST(Database, WhatIsNoRegularFileInPlaceOfTheBookOrBesideItIsRefusedByName) {
  for (const char* name : {"books.sqlite3", "books.sqlite3-journal", "books.sqlite3-wal", "books.sqlite3-shm"}) {
    for (const char* kind : {"pipe", "device", "folder"}) {
      for (const bool with_book : {true, false}) {
        if (with_book && std::string_view(name) == "books.sqlite3") continue;
        TemporaryFolder folder;
        if (with_book) Database created(folder.path());
        const auto before = files_of(folder.path());
        const auto odd = folder.path() / name;
        if (std::string_view(kind) == "pipe") {
          ASSERT_EQ(mkfifo(odd.c_str(), 0600), 0);
        }
        if (std::string_view(kind) == "device") std::filesystem::create_symlink("/dev/null", odd);
        if (std::string_view(kind) == "folder") std::filesystem::create_directory(odd);
        EXPECT_EQ(thrown_text<std::runtime_error>([&] { Database book(folder.path()); }),
                  "«" + odd.string() +
                      "» — не обычный файл (папка, канал или устройство), поэтому книгу открыть нельзя. Уберите его "
                      "или укажите другую папку данных.")
            << name << ", " << kind;
        std::filesystem::remove(odd);
        EXPECT_TRUE(files_of(folder.path()) == before) << name << ", " << kind;
      }
    }
  }
}

TEST(Database, TheRefusalNamesTheWholePathInTheInterfaceLanguage) {
  TemporaryFolder folder;
  plant_database(folder.path(), "CREATE TABLE photos(id INTEGER PRIMARY KEY)");
  const auto relative = folder.path().lexically_relative(std::filesystem::current_path());
  testing::LanguageScope english(2);
  EXPECT_EQ(thrown_text<std::runtime_error>([&] { Database book(relative); }),
            "The file “" + (folder.path() / "books.sqlite3").string() +
                "” is not a Tamerix database: it holds tables, but none that Tamerix uses. The file was left unchanged. "
                "Choose another data folder.");
}

// The look reads the book through an address in which these characters would
// stand for something else.
TEST(Database, ABookInAFolderWhoseNameHoldsAddressCharactersIsTheBook) {
  TemporaryFolder root;
  const auto folder = root.path() / "a?b#c%20d";
  { Database book(folder); }
  Database book(folder);
  book.write_settings({{"profile", json::object()}});
  plant_database(root.path(), "CREATE TABLE photos(id INTEGER PRIMARY KEY)");
  EXPECT_EQ(thrown_text<std::runtime_error>([&] { Database other(root.path()); }),
            refusal(root.path() / "books.sqlite3"));
}

TEST(Database, AFileWithNoTablesOfItsOwnBecomesANewBook) {
  struct Case {
    const char* name;
    std::string script;
  };
  const Case cases[] = {
      {"zero-byte file", ""},
      {"empty database", "CREATE TABLE t(a); DROP TABLE t"},
      {"only SQLite's own tables",
       "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, a); CREATE INDEX t_a ON t(a);"
       "INSERT INTO t(a) VALUES(1),(1); ANALYZE; DROP TABLE t"},
  };
  for (const Case& c : cases) {
    TemporaryFolder folder;
    const auto file = plant_database(folder.path(), c.script);
    EXPECT_NO_THROW(Database book(folder.path())) << c.name;
    const RawBook raw(file);
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('settings','imports','operations',"
                        "'employees','payroll','audit','tamerix_bank_keys','tamerix_unmapped_signatures',"
                        "'tamerix_bank_choices','tamerix_bank_duplicates')"),
              "10")
        << c.name;
    EXPECT_EQ(testing::mode_of(file), 0600u) << c.name;
  }
}

// A book as older versions left it: base tables and stored files, no bank keys.
class BeforeBankKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    { Database created(folder.path()); }
    raw = std::make_unique<RawBook>(folder.path() / "books.sqlite3");
    raw->exec("DROP VIEW tamerix_bank_duplicates; DROP TABLE tamerix_bank_choices; DROP TABLE tamerix_bank_keys;"
              "DROP TABLE tamerix_unmapped_signatures; PRAGMA foreign_keys=ON");
  }

  // Stores a file whose bytes are the statement's rows as JSON text.
  void store_file(const std::string& hash, const std::string& source, const json& rows) {
    Query insert(raw->connection(), "INSERT INTO imports(hash,name,source,file) VALUES(?,?,?,?)");
    insert.bind_text(1, hash).bind_text(2, hash + ".txt").bind_text(3, source).bind_blob(4, rows.dump());
    insert.step();
  }

  std::int64_t store_operation(const std::string& source, const std::string& signature, const std::string& original,
                               const std::string& payload) {
    Query insert(raw->connection(), "INSERT INTO operations(source,signature,original,payload) VALUES(?,?,?,?)");
    insert.bind_text(1, source).bind_text(2, signature).bind_text(3, original).bind_text(4, payload);
    insert.step();
    return last_insert_id(raw->connection());
  }

  void migrate() {
    const StatementReader read = [](const std::string& bytes, const std::string& name, const std::string&) {
      if (bytes == "damaged") throw std::runtime_error("damaged");
      return json{{"name", name}, {"sha256", name.substr(0, name.size() - 4)}, {"rows", json::parse(bytes)}};
    };
    Transaction transaction(raw->connection());
    migrate_bank_keys(raw->connection(), read);
    transaction.commit();
  }

  static json row(std::int64_t line, std::int64_t amount, const std::string& date, const std::string& external_id) {
    return testing::statement_row(line, amount, date, external_id);
  }

  TemporaryFolder folder;
  std::unique_ptr<RawBook> raw;
};

TEST_F(BeforeBankKeys, OperationsOfFilesThatReadAgainGetTheirPlacesDocumentsAndBankKeys) {
  json first = row(3, 5000, "2026-01-05", "REF-1");
  first["location"] = "Лист «Выписка», строка 3";
  const json second = row(4, -700, "2026-01-06", "");
  const json rows = json::array({first, second});
  const std::vector<RowKey> keys = row_keys({{"sha256", "h1"}, {"rows", rows}}, "bank");
  store_file("h1", "bank", rows);
  const auto by_signature = store_operation("bank", keys[0].signature, "h1:3",
                                            R"({"amount":5000,"date":"2026-01-05","document":""})");
  // Stored under an older signature: matched by amount and movement date, the
  // row's key occurring once in the file.
  const auto by_content = store_operation("bank", "old", "h1:4",
                                          R"({"amount":-700,"date":"2026-01-01","movement":"2026-01-06"})");
  const auto other_amount = store_operation("bank", "other", "h1:4", R"({"amount":-701,"date":"2026-01-06"})");
  migrate();

  EXPECT_EQ(raw->rows("SELECT id,signature,original,payload FROM operations ORDER BY id"),
            (std::vector<std::vector<std::string>>{
                {std::to_string(by_signature), keys[0].signature, "h1:Лист «Выписка», строка 3",
                 R"({"amount":5000,"date":"2026-01-05","document":"REF-1"})"},
                {std::to_string(by_content), "old", "h1:4",
                 R"({"amount":-700,"date":"2026-01-01","movement":"2026-01-06"})"},
                {std::to_string(other_amount), "other", "h1:4", R"({"amount":-701,"date":"2026-01-06"})"}}));
  EXPECT_EQ(raw->rows("SELECT key,operation FROM tamerix_bank_keys"),
            (std::vector<std::vector<std::string>>{{keys[0].bank_key, std::to_string(by_signature)}}));
  EXPECT_EQ(raw->count("tamerix_unmapped_signatures"), 0);
}

TEST_F(BeforeBankKeys, RowsThatCannotBeToldApartAreLeftAlone) {
  const json twin = row(9, 100, "2026-02-01", "REF-9");
  const json rows = json::array({twin, twin});
  store_file("h2", "bank", rows);
  store_operation("bank", "legacy-a", "h2:9", R"({"amount":100,"date":"2026-02-01"})");
  store_operation("bank", "legacy-b", "h2:9", R"({"amount":100,"date":"2026-02-01"})");
  migrate();
  EXPECT_EQ(raw->count("tamerix_bank_keys"), 0);
  EXPECT_EQ(raw->value("SELECT group_concat(payload,'|') FROM operations"),
            R"({"amount":100,"date":"2026-02-01"}|{"amount":100,"date":"2026-02-01"})");
}

TEST_F(BeforeBankKeys, DamagedFilesAndRecordsKeepTheirSignaturesForTheLegacyTest) {
  store_file("bad", "bank", json::array());
  raw->exec("UPDATE imports SET file=CAST('damaged' AS BLOB) WHERE hash='bad'");
  store_operation("bank", "sig-bank", "bad:1", R"({"amount":1})");
  store_operation("pos", "sig-pos", "bad:2", R"({"amount":1})");
  store_file("badpos", "pos", json::array());
  raw->exec("UPDATE imports SET file=CAST('damaged' AS BLOB) WHERE hash='badpos'");
  store_operation("pos", "sig-pos-file", "badpos:1", R"({"amount":1})");
  // A record that no longer parses does not stop the migration of its file.
  const json rows = json::array({row(1, 10, "2026-03-01", "R1"), row(2, 20, "2026-03-02", "R2")});
  store_file("h3", "bank", rows);
  const auto keys = row_keys({{"sha256", "h3"}, {"rows", rows}}, "bank");
  store_operation("bank", "sig-damaged", "h3:1", "{not json");
  const auto good = store_operation("bank", keys[1].signature, "h3:2", R"({"amount":20,"date":"2026-03-02"})");
  migrate();
  EXPECT_EQ(raw->rows("SELECT signature FROM tamerix_unmapped_signatures ORDER BY signature"),
            (std::vector<std::vector<std::string>>{{"sig-bank"}, {"sig-damaged"}}));
  EXPECT_EQ(raw->value("SELECT payload FROM operations WHERE signature='sig-damaged'"), "{not json");
  EXPECT_EQ(raw->rows("SELECT operation FROM tamerix_bank_keys"),
            (std::vector<std::vector<std::string>>{{std::to_string(good)}}));
}

TEST_F(BeforeBankKeys, TheOpenReadsTheStoredFilesAgainOnce) {
  const std::string exchange =
      "1CClientBankExchange\nВерсияФормата=1.03\nСекцияРасчСчет\nРасчСчет=KZ12722C000012345678\n"
      "КонецРасчСчет\nСекцияДокумент=Платежное поручение\nНомер=15\nСуммаРасход=1500.00\n"
      "ДатаСписано=15.01.2026\nНазначениеПлатежа=Аренда офиса\nКонецДокумента\nКонецФайла\n";
  const json statement = read_statement(exchange, "kl_to_1c.txt", "bank", json::object());
  const json& row = statement["rows"][0];
  const std::string hash = statement["sha256"];
  {
    Query insert(raw->connection(), "INSERT INTO imports(hash,name,source,file) VALUES(?,?,'bank',?)");
    insert.bind_text(1, hash).bind_text(2, "kl_to_1c.txt").bind_blob(3, exchange);
    insert.step();
  }
  const std::string place = hash + ":" + std::to_string(row["line"].get<int>());
  store_operation("bank", "stored-by-an-older-version", place,
                  json{{"amount", row["amount"]}, {"date", row["date"]}}.dump());
  store_file("damaged", "bank", json::array());
  raw->exec("UPDATE imports SET file=CAST('not a statement' AS BLOB) WHERE hash='damaged'");
  store_operation("bank", "from-the-damaged-file", "damaged:1", R"({"amount":1})");
  raw.reset();

  { Database book(folder.path()); }
  RawBook reopened(folder.path() / "books.sqlite3");
  EXPECT_EQ(reopened.rows("SELECT signature,original,payload FROM operations ORDER BY id"),
            (std::vector<std::vector<std::string>>{
                {"stored-by-an-older-version", place,
                 json{{"amount", row["amount"]}, {"date", row["date"]}, {"document", "15"}}.dump()},
                {"from-the-damaged-file", "damaged:1", R"({"amount":1})"}}));
  EXPECT_EQ(reopened.rows("SELECT key,operation FROM tamerix_bank_keys"),
            (std::vector<std::vector<std::string>>{{row_keys(statement, "bank")[0].bank_key, "1"}}));
  EXPECT_EQ(reopened.value("SELECT group_concat(signature) FROM tamerix_unmapped_signatures"), "from-the-damaged-file");
  // Once migrated, a later open leaves the book as it is.
  const std::string migrated = testing::read_file(folder.path() / "books.sqlite3");
  { Database book(folder.path()); }
  EXPECT_EQ(testing::read_file(folder.path() / "books.sqlite3"), migrated);
}

TEST(RestoredBackup, TheCacheIsWrittenBackOrKeptForTheNextStartAndNeverFailsTheOpen) {
  struct Case {
    const char* name;
    const char* row;  // the cache text of row 1, or nullptr for no row
    bool writer_fails;
    bool written;
    bool table_left;
  };
  const Case cases[] = {
      {"restored", R"({"status":{"checked_at":"2026-01-01T00:00:00+00:00"}})", false, true, false},
      {"no row 1", nullptr, false, false, false},
      {"damaged cache", "{broken", false, false, false},
      {"not an object", "[1,2]", false, false, false},
      {"writer fails", "{}", true, true, true},
  };
  for (const Case& c : cases) {
    BookFolder book;
    const RawBook raw = book.raw();
    raw.exec("CREATE TABLE tamerix_backup_rules (id INTEGER PRIMARY KEY, cache TEXT NOT NULL)");
    if (c.row != nullptr) {
      Query insert(raw.connection(), "INSERT INTO tamerix_backup_rules VALUES(1,?)");
      insert.bind_text(1, c.row);
      insert.step();
    }
    bool called = false;
    const RulesWriter writer = [&](const std::filesystem::path& file, const json& cache) {
      called = true;
      EXPECT_EQ(file, book.folder.path() / "rules-cache.json");
      EXPECT_EQ(cache, json::parse(c.row));
      if (c.writer_fails) throw std::runtime_error("locked");
    };
    Transaction transaction(raw.connection());
    EXPECT_NO_THROW(restore_backup_rules(raw.connection(), book.folder.path() / "rules-cache.json", writer))
        << c.name;
    transaction.commit();
    EXPECT_EQ(called, c.written) << c.name;
    EXPECT_EQ(table_exists(raw.connection(), "tamerix_backup_rules"), c.table_left) << c.name;
  }
}

}  // namespace
}  // namespace soleprop
