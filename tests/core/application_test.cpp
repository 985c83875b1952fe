#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

#include "application_fixture.h"
#include "declarations/form_preview.h"
#include "hanging_lookups.h"
#include "rates/https_client.h"
#include "translation/interface_language.h"
#include "wait_checks.h"

namespace soleprop {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::LoopbackServer;

// Every check of these tests asks a loopback server that holds the connection
// until the test releases it and then drops it, so a check lasts until then
// and fails; one connection is one check. Only the tests that nothing more
// happens look at the clock: a slow machine can make them miss a fault, never
// report one that is not there.

bool idle(Application& app) { return !app.snapshot("2026-01-01", "2026-01-01").at("refreshing").get<bool>(); }

// For one scope a check keeps no limit of its own: it lasts as long as the
// server holds it, unless a stop request ends it.
struct RequestsWithoutLimits {
  RequestsWithoutLimits() { test_hook_requests_without_limits = true; }
  ~RequestsWithoutLimits() { test_hook_requests_without_limits = false; }
  RequestsWithoutLimits(const RequestsWithoutLimits&) = delete;
  RequestsWithoutLimits& operator=(const RequestsWithoutLimits&) = delete;
};

TEST(RulesWorker, FirstCheckAtOnceThenOnlyOnRequest) {
  LoopbackServer server;
  testing::BookFolder folder(server.url());
  Application app(folder.path());
  ASSERT_TRUE(eventually([&] { return server.connections() == 1; }, 30s));
  server.release();
  ASSERT_TRUE(eventually([&] { return idle(app); }, 20s));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(server.connections(), 1);
  // A failed check does not end the worker: a request while idle starts the next at once.
  app.write("refresh", json::object());
  EXPECT_TRUE(eventually([&] { return server.connections() == 2; }, 30s));
}

TEST(RulesWorker, SnapshotShowsTheCheckAndItsFailure) {
  LoopbackServer server;
  testing::BookFolder folder(server.url());
  Application app(folder.path());
  auto refreshing = [&] { return app.snapshot("2026-01-01", "2026-01-31").at("refreshing").get<bool>(); };
  // Requested but perhaps not yet started, then running: both count as refreshing.
  EXPECT_TRUE(refreshing());
  ASSERT_TRUE(eventually([&] { return server.connections() == 1; }, 30s));
  EXPECT_TRUE(refreshing());
  server.release();
  ASSERT_TRUE(eventually([&] { return !refreshing(); }, 30s));
  const json status = app.snapshot("2026-01-01", "2026-01-31").at("status");
  ASSERT_EQ(status.size(), 1u) << status.dump();
  EXPECT_EQ(status["message"].get<std::string>().rfind("Проверка ставок: ", 0), 0u) << status.dump();
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "rules-cache.json"));
  app.write("refresh", json::object());
  EXPECT_TRUE(refreshing());
}

TEST(RulesWorker, RequestsDuringACheckAreDropped) {
  LoopbackServer server;
  testing::BookFolder folder(server.url());
  Application app(folder.path());
  ASSERT_TRUE(eventually([&] { return server.connections() == 1; }, 30s));
  EXPECT_EQ(app.write("refresh", json::object()), json::object());
  EXPECT_EQ(app.write("refresh", json::object()), json::object());
  server.release();
  ASSERT_TRUE(eventually([&] { return idle(app); }, 20s));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(server.connections(), 1);
}

TEST(RulesWorker, NewPackageAddressWaitsForTheNextCheck) {
  LoopbackServer first;
  LoopbackServer second(0ms);
  testing::BookFolder folder(first.url());
  Application app(folder.path());
  ASSERT_TRUE(eventually([&] { return first.connections() == 1; }, 30s));
  app.write("profile", {{"rules_url", second.url()}});
  first.release();
  ASSERT_TRUE(eventually([&] { return idle(app); }, 20s));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(second.connections(), 0);
  app.write("refresh", json::object());
  EXPECT_TRUE(eventually([&] { return second.connections() == 1; }, 30s));
  EXPECT_EQ(first.connections(), 1);
}

// The server holds the check until the test ends, and the check keeps no limit
// of its own: only the stop request of closing ends it, and a close that
// waited for the check would never return. It runs in a child process, which
// the watchdog ends then.
TEST(RulesWorker, ClosingEndsARunningCheckThenClosesTheBook) {
  const std::string closed = testing::in_child_process_within(120s, [] {
    const RequestsWithoutLimits unlimited;
    LoopbackServer server;
    testing::BookFolder folder(server.url());
    auto app = std::make_unique<Application>(folder.path());
    if (!eventually([&] { return server.connections() == 1; }, 30s)) return std::string("no check");
    app.reset();
    if (std::filesystem::exists(folder.path() / "rules-cache.json")) return std::string("a rules cache");
    Database again(folder.path());
    return std::string("closed");
  });
  EXPECT_EQ(closed, "closed");
}

// The system's name lookup cannot be cancelled: closing leaves it to end on
// its own and does not wait for it. The lookup is held until the test ends,
// and the check keeps no limit of its own: a close that waited for either
// would return only once the lookup let go.
TEST(RulesWorker, ClosingDoesNotWaitForANameLookup) {
  const RequestsWithoutLimits unlimited;
  testing::HangingLookups lookups;
  testing::BookFolder folder("https://" + testing::hanging_host + "/rules.json");
  auto app = std::make_unique<Application>(folder.path());
  ASSERT_TRUE(eventually([&] { return lookups.waiting() == 1; }, 30s));
  app.reset();
  EXPECT_EQ(lookups.waiting(), 1);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "rules-cache.json"));
  EXPECT_NO_THROW(Database again(folder.path()));
}

// Idle, the worker waits a day for its next check: a close that waited with it
// would not return before the watchdog ends the child process it runs in.
TEST(RulesWorker, ClosingWhileIdleDoesNotWait) {
  const std::string closed = testing::in_child_process_within(120s, [] {
    testing::BookFolder folder;
    auto app = std::make_unique<Application>(folder.path());
    if (!eventually([&] { return idle(*app); }, 20s)) return std::string("still checking");
    app.reset();
    return std::string("closed");
  });
  EXPECT_EQ(closed, "closed");
}

TEST(RulesWorker, ABookThatCannotOpenStartsNothing) {
  testing::TemporaryFolder folder;
  testing::write_file(folder.path() / "books.sqlite3", "this is not a database");
  std::string message;
  try {
    Application app(folder.path());
  } catch (const std::runtime_error& error) {
    message = error.what();
  }
  EXPECT_EQ(message.rfind("Ошибка базы: ", 0), 0u) << message;
}

// Everything the program keeps in a data folder it made is its user's alone:
// after a start, a commit, a backup and a settings save alike, and what killed
// writes left is gone at the start.
TEST(PrivateDataFolder, OnlyItsUserReadsWhatTheProgramKeeps) {
  testing::TemporaryFolder root;
  const std::filesystem::path folder = root.path() / "Tamerix";
  testing::prepare_book(folder);
  const auto every_file_private = [&](const char* after) {
    EXPECT_EQ(testing::mode_of(folder), 0700u) << after;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      EXPECT_EQ(testing::mode_of(entry.path()), 0600u) << entry.path().filename() << " after " << after;
    }
  };
  // What writes that a kill cut short left, open to all: a start removes it.
  const std::string ended = std::to_string(testing::ended_process_id());
  for (const std::string& name : {"rules-cache.json." + ended + ".7716.tmp", "ui.ini." + ended + ".7716.tmp",
                                 std::string("ui.ini.lock")}) {
    testing::write_file(folder / name, "");
    std::filesystem::permissions(folder / name, std::filesystem::perms(0644));
  }
  Application app(folder);
  EXPECT_EQ(testing::names_in(folder), std::vector<std::string>{"books.sqlite3"});
  every_file_private("a start");
  const json preview = app.preview_import("Дата;Сумма;Описание\n02.03.2026;-150000;Аренда\n", "m.csv", "bank", nullptr);
  EXPECT_EQ(app.write("commit", {{"key", preview.at("key")}, {"rows", json::array({json::object()})}}),
            json({{"added", 1}}));
  every_file_private("a commit");
  EXPECT_FALSE(app.book.backup().empty());
  every_file_private("a backup");
  i18n::save_language(folder, 2);
  app.write("profile", {{"name", "ИП Тест"}, {"rules_url", testing::closed_rules_url}});
  every_file_private("a settings save");
  EXPECT_TRUE(std::filesystem::exists(folder / "ui.ini"));
}

// The two settings of the report, each damaged in a way another program may
// leave it: the application opens, its first snapshot names the setting, and
// the rows stay as they were until the user saves those data again.
TEST(DamagedBook, TheApplicationOpensWhateverASettingHolds) {
  for (const auto& [key, text] : {std::pair{"profile", "{"}, {"owner", R"({"2026-01":{"income":1e999}})"}}) {
    testing::BookFolder folder;
    testing::edit_book(folder.path(), std::string("INSERT OR REPLACE INTO settings VALUES('") + key + "','" + text + "')");
    Application app(folder.path());
    const json snapshot = app.snapshot("2026-01-01", "2026-01-31");
    ASSERT_EQ(snapshot["errors"].size(), 1u) << key;
    EXPECT_EQ(snapshot["errors"][0].get<std::string>().rfind(std::string("Настройка «") + key + "» (", 0), 0u);
    EXPECT_EQ(app.book.settings().count(key), 0u);
  }
}

// A book of every record kind, damaged one place at a time in every way the
// probes of another program could: no read and no command of the application
// answers with the JSON library's text, and each fails, when it does, as the
// program's own failure.
class DamagedBookSweep : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pristine_ = new testing::TemporaryFolder();
    Application app(pristine_->path());
    app.write("profile", {{"name", "ИП Тест"},       {"legal_name", "Тестов Тест"}, {"iin", "880412400155"},
                          {"city", "Алматы"},        {"point", "Магазин"},          {"ugd", "6001"},
                          {"street", "Абая"},        {"house", "1"},                {"opening_date", "2026-01-01"},
                          {"opening_bank", "1000"}, {"benefits", {{"periods", json::array()}}},
                          {"rules_url", testing::closed_rules_url}});
    app.write("point_rate", {{"point", "Магазин"}, {"year", "2026"}, {"rate", "3"}, {"reason", "решение"}});
    app.write("operation", {{"kind", "income"}, {"amount", "185000"}, {"date", "2026-02-03"}, {"account", "bank"},
                            {"point", "Магазин"}});
    const std::int64_t employee =
        app.write("employee", {{"name", "Асель"},
                               {"iin", "950505400123"},
                               {"birth", "1995-05-05"},
                               {"point", "Магазин"},
                               {"disability", {{"periods", {{{"group", 3}, {"from", "2026-01-01"}, {"to", "2026-12-31"}}}}}}})
            .at("id");
    app.write("payroll", {{"month", "2026-02"}, {"employee", employee}, {"gross", "250000"}, {"paid_date", "2026-02-28"}});
    app.write("owner", {{"month", "2026-02"}, {"base", "100000"}});
    app.write("rates", {{"year", "2026"}, {"reason", "приказ"}, {"mrp", "4325"}});
  }
  static void TearDownTestSuite() {
    delete pristine_;
    pristine_ = nullptr;
  }

  // What each read and command of the application answers on the pristine
  // book edited by `sql`: the failures that are not the program's own.
  static std::vector<std::string> foreign_answers(const std::string& sql) {
    testing::TemporaryFolder folder;
    std::filesystem::copy_file(pristine_->path() / "books.sqlite3", folder.path() / "books.sqlite3");
    testing::edit_book(folder.path(), sql);
    std::vector<std::string> foreign;
    const auto check = [&](const char* what, const std::function<void()>& action) {
      try {
        action();
      } catch (const std::exception& error) {
        const std::type_info& kind = typeid(error);
        const bool own = kind == typeid(std::runtime_error) || kind == typeid(std::invalid_argument) ||
                         kind == typeid(std::overflow_error);
        const std::string text = error.what();
        if (!own || text.find("json.exception") != std::string::npos) foreign.push_back(what + (": " + text));
      }
    };
    std::unique_ptr<Application> app;
    check("start", [&] { app = std::make_unique<Application>(folder.path()); });
    if (!app) return foreign;
    check("snapshot", [&] {
      const json errors = app->snapshot("2026-01-01", "2026-12-31")["errors"];
      for (const json& error : errors) {
        if (error.get<std::string>().find("json.exception") != std::string::npos) throw std::runtime_error(error);
      }
    });
    FormPreview preview;
    const auto yes = [](const std::string&) { return true; };
    check("910", [&] { app->declaration("910", 2026, 1, false, false, &preview, {}); });
    check("910 export", [&] { app->declaration("910", 2026, 1, true, false, nullptr, yes); });
    check("200 export", [&] { app->declaration("200", 2026, 1, true, false, nullptr, {}); });
    check("200 q4", [&] { app->declaration("200", 2026, 4, false, false, &preview, {}); });
    check("owner", [&] { app->write("owner", {{"month", "2026-03"}, {"base", "1000"}}); });
    check("rates", [&] { app->write("rates", {{"year", "2026"}, {"reason", "x"}, {"mzp", "85000"}}); });
    check("point", [&] { app->write("point_rate", {{"point", "Б"}, {"year", "2026"}, {"city", "Астана"}}); });
    check("rename", [&] {
      app->write("point_rate", {{"point", "М"}, {"year", "2026"}, {"previous_point", "Магазин"}});
    });
    check("profile", [&] { app->write("profile", {{"name", "ИП"}, {"rules_url", testing::closed_rules_url}}); });
    check("operation", [&] {
      app->write("operation", {{"id", 1}, {"kind", "income"}, {"amount", "5"}, {"date", "2026-02-03"}});
    });
    check("employee", [&] { app->write("employee", {{"name", "Б"}, {"iin", "950505400124"}}); });
    check("card", [&] { app->write("employee", {{"id", 1}, {"name", "Асель"}, {"iin", "950505400125"}}); });
    check("payroll", [&] { app->write("payroll", {{"month", "2026-03"}, {"employee", 1}, {"gross", "1000"}}); });
    check("method", [&] { app->write("payroll_method", {{"month", "2026-02"}, {"method", "unified"}}); });
    return foreign;
  }

  static testing::TemporaryFolder* pristine_;
};

testing::TemporaryFolder* DamagedBookSweep::pristine_ = nullptr;

// Texts that do not parse, and values of a type no record or setting has.
const std::vector<std::string> damaged_texts = {"{", R"({"2026-01":{"income":1e999}})", "[]", R"("x")", "null"};

TEST_F(DamagedBookSweep, EverySettingDamagedOrOfAnotherType) {
  for (const char* key : {"profile", "points", "point_rates", "point_rate_reasons", "overrides", "rate_reasons",
                          "owner", "other"}) {
    for (const std::string& text : damaged_texts) {
      EXPECT_EQ(foreign_answers(std::string("INSERT OR REPLACE INTO settings VALUES('") + key + "','" + text + "')"),
                std::vector<std::string>())
          << key << " = " << text;
    }
  }
  // Members of another type inside the settings.
  for (const auto& [key, text] : std::vector<std::pair<std::string, std::string>>{
           {"owner", R"({"2026-02":{"exemptions":[5,{"a":1}]}})"},
           {"owner", R"({"2026-02":[]})"},
           {"owner", R"({"2026-02":{"base":"x","suspended":5}})"},
           {"points", R"({"Магазин":5})"},
           {"point_rates", R"({"2026":{"Магазин":[]}})"},
           {"overrides", R"({"2026":{"mrp":[]}})"},
           {"profile", R"({"name":5,"city":[],"point":{},"opening_date":5,"benefits":[5],"disability":{"periods":5}})"}}) {
    EXPECT_EQ(foreign_answers("INSERT OR REPLACE INTO settings VALUES('" + key + "','" + text + "')"),
              std::vector<std::string>())
        << key << " = " << text;
  }
}

TEST_F(DamagedBookSweep, EveryRecordDamagedOrWithAMemberOfAnotherType) {
  const std::vector<std::pair<std::string, std::string>> tables = {{"operations", "id=1"}, {"employees", "id=1"},
                                                                   {"payroll", "employee=1"}};
  for (const auto& [table, where] : tables) {
    for (const std::string& text : damaged_texts) {
      EXPECT_EQ(foreign_answers("UPDATE " + table + " SET payload='" + text + "' WHERE " + where),
                std::vector<std::string>())
          << table << " = " << text;
    }
  }
  const std::vector<std::pair<std::string, std::vector<std::string>>> members = {
      {"operations",
       {"date", "movement", "amount", "kind", "channel", "account", "point", "description", "taxable",
        "affects_profit", "accrual_start", "accrual_end", "settlement_date", "settlement_needs_date", "fee", "file",
        "line"}},
      {"employees", {"name", "iin", "birth", "point", "salary", "foreign_worker", "citizenship", "benefits",
                     "disability"}},
      {"payroll", {"gross", "basic", "extra", "paid_date", "oppv", "unified", "exemptions", "assessed_on",
                   "benefit_split"}}};
  for (const auto& [table, names] : members) {
    const std::string where = table == "payroll" ? "employee=1" : "id=1";
    for (const std::string& member : names) {
      for (const char* value : {R"("x")", R"([{"a":1}])", R"({"a":[]})", "18446744073709551615"}) {
        EXPECT_EQ(foreign_answers("UPDATE " + table + " SET payload=json_set(payload,'$." + member + "',json('" +
                                  value + "')) WHERE " + where),
                  std::vector<std::string>())
            << table << "." << member << " = " << value;
      }
    }
  }
}

}  // namespace
}  // namespace soleprop
