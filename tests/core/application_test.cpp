#include <gtest/gtest.h>

#include "application_fixture.h"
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

}  // namespace
}  // namespace soleprop
