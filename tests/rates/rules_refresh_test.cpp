/*
 * Runs refresh_rules from end to end against a local TLS server. With an address it installs the
 * package found there; with a blank one it reads the eight sources and merges their values into
 * the cache. The two modes fail differently: a bad package throws and leaves the file alone, while
 * a failed source becomes an entry in the errors of the stored status. The fixture gives each test
 * its own cache folder and its own sources pointing at the server, which a test alters before it
 * calls refresh().
 */
#include "rates/rules_refresh.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/json_parsing.h"
#include "official_pages.h"
#include "rates/builtin_rules.h"
#include "rates/effective_rules.h"
#include "rates/rules_cache.h"
#include "rates_fixtures.h"
#include "test_support.h"
#include "tls_test_server.h"
#include "wait_checks.h"

namespace soleprop {
namespace {

using namespace std::chrono_literals;
using testing::thrown_text;
using testing::TlsTestServer;

// Keeps the first ten characters of the UTC text, so "2026-03-05T07:04:09+00:00" gives
// "2026-03-05".
std::string utc_date(std::chrono::system_clock::duration shift) {
  return utc_text_at(std::chrono::system_clock::now() + shift).substr(0, 10);
}

// The members depend on their order: prefix_ is made from the path of folder_, so folder_ has to
// be declared before it.
class RulesRefresh : public ::testing::Test {
 protected:
  RulesRefresh() : server_(TlsTestServer::get()) {
    for (int i = 0; i < 8; ++i) {
      OfficialSource source = official_sources()[i];
      source.address = server_.url("/doc/" + prefix_ + "source-" + std::to_string(i) + "?lang=ru");
      sources_.push_back(source);
      serve_source(i, testing::official_page(i));
    }
    // Tests edit the entries of sources_ after this line and count on refresh() seeing the edits.
    options_.sources = sources_;
    options_.https = server_.options();
  }

  std::filesystem::path cache_file() const { return folder_.path() / "rules-cache.json"; }
  json cache() const { return read_rules_cache(cache_file()); }
  // Replaces the body under the name the source had from the start. The address is left alone, so
  // after drop_source() a test must also set the address again.
  void serve_source(int index, const std::string& body) const {
    server_.put_document(prefix_ + "source-" + std::to_string(index), body);
  }
  // A source that answers 404.
  void drop_source(int index) { sources_[index].address = server_.url("/status/404"); }
  std::string serve_package(const json& package) const {
    // The count runs on across tests, so each package gets a new address and one served earlier is
    // not overwritten.
    static int count = 0;
    const std::string name = prefix_ + "package-" + std::to_string(++count) + ".json";
    server_.put_document(name, package.dump());
    return server_.url("/doc/" + name);
  }
  // Without an address this is the check of the official sources.
  json refresh(const std::string& url = "") const { return refresh_rules(url, cache_file(), options_); }
  // Gives the text of the refusal, or "<no exception>" when the refresh went through, so an
  // unexpected success fails the comparison.
  std::string refusal(const std::string& url) const {
    return thrown_text<std::invalid_argument>([&] { refresh(url); });
  }

  const TlsTestServer& server_;
  testing::TemporaryFolder folder_;
  // The folder's name keeps the documents of this test apart from those of other tests on the same
  // server.
  std::string prefix_ = folder_.path().filename().string() + "-";
  std::vector<OfficialSource> sources_;
  RefreshOptions options_;
};

TEST_F(RulesRefresh, PackageModeInstallsAndKeepsPublicValues) {
  // A value from an earlier check of the sources, which installing a package must leave in place.
  save_rules(cache_file(), {{"public", {{"2026", {{"opv", "11"}}}}}});
  const json status = refresh(serve_package(testing::sample_package()));
  EXPECT_EQ(status["message"], "Установлен пакет Тест-1.");
  EXPECT_EQ(status["errors"], json::array());
  // The package differs from the built-in rates in "mrp" alone, yet 33 keys are reported: the list
  // names the rates the package brings, not those that changed.
  EXPECT_EQ(status["updated_keys"].size(), 33u);
  EXPECT_EQ(status["updated_keys"][0], "bookkeeping_limit_mrp");
  EXPECT_EQ(status["checked_at"].get<std::string>().size(), 25u);

  const json stored = cache();
  EXPECT_EQ(stored["package"]["version"], "Тест-1");
  EXPECT_EQ(stored["status"], status);
  EXPECT_EQ(stored["public"], json({{"2026", {{"opv", "11"}}}}));
  EXPECT_EQ(read_rules_status(cache_file()), status);
  // 15 March lies in the package's only period, 1 January to 30 June 2026, so its 4000 applies.
  EXPECT_EQ(effective_rules("2026-03-15", cache_file(), nullptr, "")["mrp"], 4000);
}

TEST_F(RulesRefresh, PackagePublicationDates) {
  // A shift of 26 hours is longer than a day, so it gives a later UTC date at whatever hour the
  // test runs: 00:30 becomes 02:30 of the next day.
  json package = testing::sample_package();
  package["published_on"] = utc_date(26h);
  EXPECT_EQ(refusal(serve_package(package)), "Дата публикации пакета ещё не наступила.");
  EXPECT_FALSE(std::filesystem::exists(cache_file()));

  package["published_on"] = utc_date(0h);
  package["version"] = "Сегодня";
  EXPECT_EQ(refresh(serve_package(package))["message"], "Установлен пакет Сегодня.");

  // The same date replaces the installed package; an older one is refused.
  package["version"] = "Сегодня-2";
  EXPECT_EQ(refresh(serve_package(package))["message"], "Установлен пакет Сегодня-2.");
  const std::string before = testing::read_file(cache_file());
  // The sample is dated 2026-02-01, earlier than the package installed above under the current
  // date.
  EXPECT_EQ(refusal(serve_package(testing::sample_package())), "Полученный пакет старше уже установленного.");
  // Comparing the whole file shows that the refusal is not recorded in the status either.
  EXPECT_EQ(testing::read_file(cache_file()), before);
  // The lock was released on that failure.
  RulesCacheLock lock;
  EXPECT_NO_THROW(lock_rules_cache(lock, cache_file()));
}

TEST_F(RulesRefresh, PackageModeFailuresWriteNothing) {
  const std::string address = "Для обновления укажите адрес HTTPS без имени пользователя и пароля.";
  // The port is the server's real one, so only the scheme can be the reason for the refusal.
  EXPECT_EQ(refusal("http://127.0.0.1:" + std::to_string(server_.port()) + "/doc/x"), address);
  EXPECT_EQ(refusal(server_.url("/status/404")), "Сервер вернул HTTP 404.");
  json bad = testing::sample_package();
  bad["schema"] = 2;
  EXPECT_EQ(refusal(serve_package(bad)), "Неподдерживаемая версия формата пакета ставок.");
  server_.put_document(prefix_ + "broken.json", "{\"schema\": 1,");
  // Broken JSON comes through as the library's own exception, not as the std::invalid_argument
  // that refusal() expects.
  EXPECT_THROW(refresh(server_.url("/doc/" + prefix_ + "broken.json")), json::parse_error);
  EXPECT_FALSE(std::filesystem::exists(cache_file()));
}

// A package nested deeper than the program writes fails as a damaged one; a
// cache that deep counts as empty, and the next check replaces it.
TEST_F(RulesRefresh, DeeperThanWrittenIsDamaged) {
  std::string deep = testing::sample_package().dump();
  // The deep value goes in right after the opening brace, so the package stays valid JSON, which
  // the next line confirms, and its depth alone makes it fail.
  deep.insert(1, "\"extra\":" + testing::nested_objects(65) + ",");
  ASSERT_TRUE(json::accept(deep));
  server_.put_document(prefix_ + "deep.json", deep);
  EXPECT_THROW(refresh(server_.url("/doc/" + prefix_ + "deep.json")), JsonTooDeep);
  EXPECT_FALSE(std::filesystem::exists(cache_file()));

  testing::write_file(cache_file(), testing::nested_objects(2'000'000));
  EXPECT_EQ(refresh(serve_package(testing::sample_package()))["message"], "Установлен пакет Тест-1.");
  EXPECT_EQ(cache()["package"]["version"], "Тест-1");
}

TEST_F(RulesRefresh, SourcesModeReadsEveryPage) {
  save_rules(cache_file(), {{"package", testing::sample_package()}});
  // An address of nothing but white space counts as none and selects the official sources.
  const json status = refresh("  \t");
  EXPECT_EQ(status["message"], "Проверено по официальным источникам параметров: 21.");
  EXPECT_EQ(status["errors"], json::array());
  EXPECT_EQ(status["updated_keys"].size(), 21u);
  json expected = json::object();
  // The sample pages share the year 2026, so their values merge into one object, which has to
  // match the stored year exactly.
  for (int i = 0; i < 8; ++i) expected.update(testing::official_page_values(i));
  const json stored = cache();
  EXPECT_EQ(stored["public"], json({{"2026", expected}}));
  EXPECT_EQ(stored["package"], testing::sample_package());
  EXPECT_EQ(stored["status"], status);
}

TEST_F(RulesRefresh, FailedSourcesAreListedInTableOrder) {
  save_rules(cache_file(), {{"public", {{"2026", {{"opv", "11"}, {"mrp", 4000}}}}}});
  for (int i = 1; i < 8; ++i) drop_source(i);
  // The page now holds two years. "mrp" and "mzp" are still counted once each, which is why the
  // message speaks of 2 parameters and not 4.
  serve_source(0, testing::official_page(0) +
                      "<h2>Минимальные расчетные показатели на 2027 год:</h2><p>(МРП) – 4 500 тенге (МЗП) – 90 000 тенге</p>");
  const json status = refresh();
  EXPECT_EQ(status["message"], "Проверено по официальным источникам параметров: 2. Часть источников недоступна.");
  EXPECT_EQ(status["updated_keys"], json::array({"mrp", "mzp"}));
  ASSERT_EQ(status["errors"].size(), 7u);
  for (int i = 1; i < 8; ++i) {
    // Source 0 succeeded and has no entry, so the error of source i stands at i - 1.
    EXPECT_EQ(status["errors"][i - 1], official_sources()[i].title + ": Сервер вернул HTTP 404.");
  }
  // New values are merged into the saved year: "mrp" goes from 4000 to 4325, "opv" stays because
  // its source failed, and 2027 is added.
  EXPECT_EQ(cache()["public"], json({{"2026", {{"opv", "11"}, {"mrp", 4325}, {"mzp", 85000}}},
                                     {"2027", {{"mrp", 4500}, {"mzp", 90000}}}}));
}

TEST_F(RulesRefresh, NoSourceRecognised) {
  const json before = {{"public", {{"2026", {{"opv", "11"}}}}}};
  save_rules(cache_file(), before);
  for (int i = 0; i < 8; ++i) drop_source(i);
  serve_source(3, "<p>ничего</p>");
  // This source does answer, but with a page that has no rates, so its error comes from the parser
  // instead of the HTTP status.
  sources_[3].address = server_.url("/doc/" + prefix_ + "source-3");
  const json status = refresh();
  EXPECT_EQ(status["message"], "Проверка источников не завершилась. Действуют сохранённые параметры.");
  EXPECT_EQ(status["updated_keys"], json::array());
  ASSERT_EQ(status["errors"].size(), 8u);
  EXPECT_EQ(status["errors"][3], "Ставка по городу Астане: Не найден раздел с действующими ставками за 2026 год.");
  EXPECT_EQ(cache()["public"], before["public"]);
  // Even a check that recognised nothing stores its status; only the public values stay as they
  // were.
  EXPECT_EQ(cache()["status"], status);
}

// A page misread as a cap of 0 passes the value's own check; the year's set
// then breaks, so none of this check's rate values is kept or counted.
TEST_F(RulesRefresh, InconsistentPageValuesAreNotKept) {
  const json before = {{"public", {{"2026", {{"opv", "11"}}}}}};
  save_rules(cache_file(), before);
  std::string caps = testing::official_page(7);
  caps.replace(caps.find("от 40 МЗП"), std::string("от 40 МЗП").size(), "от 0 МЗП");
  serve_source(7, caps);
  const json status = refresh();
  EXPECT_EQ(status["errors"],
            json::array({"Значения официальных страниц не приняты: Некорректная граница базы социальных платежей."}));
  // The local rates of the two cities are kept, although the other values read in the same check
  // are dropped together.
  EXPECT_EQ(status["updated_keys"], json::array({"astana", "kyzylorda"}));
  // The message does not call any source unavailable, since all pages were read; the problem shows
  // only in the errors.
  EXPECT_EQ(status["message"], "Проверено по официальным источникам параметров: 2.");
  EXPECT_EQ(cache()["public"], json({{"2026", {{"opv", "11"}, {"astana", "3"}, {"kyzylorda", "2"}}}}));
}

// One source takes the connection and never answers, and no limit of the
// requests' own is in reach: the stop comes while that request runs, and only
// the stop ends it, or else the watchdog, which drops its connection.
TEST_F(RulesRefresh, StopRequestEndsTheCheck) {
  // Declared before the stopper and the watchdog, which both use it, so that it outlives them.
  testing::MuteListener mute;
  sources_[5].address = mute.url();
  // These limits lie far beyond the watchdog's 120 seconds, so none of them can end the request
  // first.
  options_.https.connect_timeout = options_.https.silence_timeout = options_.https.deadline = 24h;
  std::stop_source stop;
  options_.https.stop = stop.get_token();
  std::jthread stopper([&] {
    // Waits until the request has reached the listener. After 60 seconds without one the stop is
    // requested all the same, so the thread ends.
    mute.connected(60s);
    stop.request_stop();
  });
  const testing::Watchdog watchdog(120s, [&] { mute.close(); });
  // A stop is thrown to the caller and not listed as the error of one source, and nothing is
  // written.
  EXPECT_EQ(refusal(""), "Прервано получение обновления.");
  EXPECT_FALSE(watchdog.fired());
  EXPECT_FALSE(std::filesystem::exists(cache_file()));
}

TEST_F(RulesRefresh, LockHeldTooLong) {
  save_rules(cache_file(), {{"public", {{"2026", {{"opv", "11"}}}}}});
  const std::string before = testing::read_file(cache_file());
  // The lock shuts out a second holder within the same process too, so no other process is needed
  // here.
  RulesCacheLock held;
  lock_rules_cache(held, cache_file());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(refusal(""), "Не удалось получить доступ к записи налоговых правил.");
  // The refresh waits at least 15 seconds for the lock before it gives up, so this test takes that
  // long.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 15s);
  EXPECT_EQ(testing::read_file(cache_file()), before);
}

}  // namespace
}  // namespace soleprop
