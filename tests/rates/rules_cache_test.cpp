#include "rates/rules_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/atomic_file.h"
#include "rates/builtin_rules.h"
#include "rates/rules_validation.h"
#include "rates_fixtures.h"
#include "storage/own_mounts.h"
#include "test_support.h"
#include "wait_checks.h"

namespace soleprop {
namespace {

using testing::thrown_text;

std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RulesStatus, DefaultUnlessCheckedAtIsAText) {
  testing::TemporaryFolder folder;
  const auto file = folder.path() / "rules-cache.json";
  const json fallback = {{"message", "Встроенные правила на 2026 год. Обновления ещё не проверялись."},
                         {"checked_at", nullptr},
                         {"updated_keys", json::array()},
                         {"errors", json::array()}};
  EXPECT_EQ(read_rules_status(file), fallback);
  for (const json& status : {json{{"checked_at", ""}, {"message", "x"}}, json{{"message", "x"}},
                             json{{"checked_at", 5}}, json("text")}) {
    testing::write_file(file, json{{"status", status}}.dump());
    EXPECT_EQ(read_rules_status(file), fallback) << status.dump();
  }
  const json stored = {{"checked_at", "2026-03-05T07:04:09+00:00"}, {"updated_keys", json::array({"mrp"})}};
  testing::write_file(file, json{{"status", stored}}.dump());
  EXPECT_EQ(read_rules_status(file), stored);
}

TEST(RulesCacheFile, WrittenForm) {
  testing::TemporaryFolder folder;
  const auto file = folder.path() / "data" / "deeper" / "rules-cache.json";
  const json cache = {{"status", {{"message", "Установлен пакет Тест-1."}, {"errors", json::array()}}}};
  save_rules(file, cache);
  const std::string text = testing::read_file(file);
  EXPECT_EQ(text, cache.dump(2));
  EXPECT_EQ(text.back(), '}');
  EXPECT_NE(text.find("\n  \"status\": {"), std::string::npos);
  EXPECT_NE(text.find("Установлен пакет"), std::string::npos);
  EXPECT_EQ(read_rules_cache(file), cache);
  EXPECT_EQ(files_in(file.parent_path()), std::vector<std::filesystem::path>{"rules-cache.json"});
}

// The cache and its temporary file are the user's alone from the start, also
// over a cache and a temporary file that an earlier run left open to all.
TEST(RulesCacheFile, OnlyItsUserReadsIt) {
  testing::TemporaryFolder folder;
  const auto file = folder.path() / "Tamerix" / "rules-cache.json";
  save_rules(file, json::object());
  EXPECT_EQ(testing::mode_of(file.parent_path()), 0700u);
  EXPECT_EQ(testing::mode_of(file), 0600u);
  std::filesystem::permissions(file, std::filesystem::perms(0644));
  const auto temporary = platform::temporary_path_beside(file);
  testing::write_file(temporary, "left");
  std::filesystem::permissions(temporary, std::filesystem::perms(0644));
  save_rules(file, json{{"public", json::object()}});
  EXPECT_EQ(testing::mode_of(file), 0600u);
  EXPECT_EQ(read_rules_cache(file), json({{"public", json::object()}}));
}

// A write killed before its rename leaves its temporary file; the next write
// removes it, and keeps what a running process writes meanwhile.
TEST(RulesCacheFile, TemporariesOfKilledWritesGo) {
  testing::TemporaryFolder folder;
  const auto file = folder.path() / "rules-cache.json";
  const std::string left = "rules-cache.json." + std::to_string(testing::ended_process_id()) + ".7716.tmp";
  const std::string running = "rules-cache.json." + std::to_string(::getppid()) + ".7716.tmp";
  testing::write_file(folder.path() / left, "{\"pub");
  testing::write_file(folder.path() / running, "{\"pub");
  save_rules_locked(file, {{"a", 1}});
  EXPECT_EQ(testing::names_in(folder.path()), (std::vector<std::string>{"rules-cache.json", running}));
  testing::write_file(folder.path() / left, "{\"pub");
  remove_rules_cache_leftovers(file);
  EXPECT_EQ(testing::names_in(folder.path()), (std::vector<std::string>{"rules-cache.json", running}));
  EXPECT_EQ(read_rules_cache(file), json({{"a", 1}}));
}

TEST(RulesCacheFile, FailuresLeaveTheTargetAndNoTemporaryFile) {
  testing::TemporaryFolder folder;
  EXPECT_EQ(thrown_text<std::invalid_argument>([] { save_rules({}, json::object()); }), "Укажите место хранения правил.");
  const std::string failed = "Не удалось сохранить обновлённые правила на диск";

  // The target cannot be replaced: it is a folder with content. The cause names the file.
  const auto blocked = folder.path() / "rules-cache.json";
  std::filesystem::create_directories(blocked / "inside");
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { save_rules(blocked, json::object()); }),
            failed + ": Не удалось записать файл «" + blocked.string() + "». (" +
                std::make_error_code(std::errc::is_a_directory).message() + ")");
  EXPECT_EQ(files_in(folder.path()), std::vector<std::filesystem::path>{"rules-cache.json"});

  // Texts that are not UTF-8 (refused before anything is written) and a
  // folder that cannot be made give the message alone; a temporary file that
  // cannot be made names the file.
  const auto file = folder.path() / "other.json";
  save_rules(file, {{"a", 1}});
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { save_rules(file, {{"a", "\xFF"}}); }), failed + ".");
  EXPECT_EQ(read_rules_cache(file), json({{"a", 1}}));
  std::filesystem::create_directories(platform::temporary_path_beside(file) / "inside");
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { save_rules(file, {{"a", 2}}); }).rfind(failed + ": Не удалось записать файл «", 0),
            0u);
  EXPECT_EQ(read_rules_cache(file), json({{"a", 1}}));
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { save_rules(file / "below" / "rules-cache.json", {{"a", 3}}); }),
            failed + ".");
}

// A data folder on a disk that is full or read-only: the failure names the
// folder and the cause, in every language where the check's status is shown.
TEST(RulesCacheFile, AFullOrReadOnlyDiskIsNamed) {
  testing::TemporaryFolder folder;
  const auto disk = folder.path() / "disk";
  const std::string found = testing::mounts::with_own_mounts([&] {
    if (!testing::mounts::mount_small_disk(disk, 64)) return std::string(testing::mounts::skipped);
    const auto file = disk / "rules-cache.json";
    save_rules(file, {{"a", 1}});
    testing::mounts::fill_disk(disk);
    const std::string full = thrown_text<std::invalid_argument>([&] { save_rules(file, {{"a", std::string(8192, 'x')}}); });
    std::filesystem::remove(disk / "filler");
    if (!testing::mounts::mount_read_only(disk)) return std::string(testing::mounts::skipped);
    const std::string read_only = thrown_text<std::invalid_argument>([&] { save_rules(file, {{"a", 2}}); });
    const std::string unchanged = read_rules_cache(file) == json({{"a", 1}}) ? "kept" : "changed";
    std::string shown;
    {
      testing::LanguageScope kazakh(1);
      shown = i18n::translate_message("Проверка ставок: " + full);
    }
    return full + "\n" + read_only + "\n" + unchanged + "\n" + shown;
  });
  SKIP_WHEN_SKIPPED(found);
  const std::string prefix = "Не удалось сохранить обновлённые правила на диск: ";
  EXPECT_EQ(found, prefix + "На диске с папкой «" + disk.string() + "» нет места. Освободите место и повторите. (" +
                       std::make_error_code(std::errc::no_space_on_device).message() + ")\n" + prefix +
                       "Диск с папкой «" + disk.string() + "» доступен только для чтения: изменения не сохранить. (" +
                       std::make_error_code(std::errc::read_only_file_system).message() + ")\nkept\n" +
                       "Мөлшерлемелерді тексеру: Жаңартылған ережелерді дискіге сақтау мүмкін болмады: «" +
                       disk.string() + "» қалтасы тұрған дискіде орын жоқ. Орын босатып, қайталаңыз. (" +
                       std::make_error_code(std::errc::no_space_on_device).message() + ")");
}

// What the writer accepts the reader reads back: a package of the largest
// download, whose normalised and indented form is larger than the
// download, is not lost as an "empty" cache.
TEST(RulesCacheFile, LargestPackageReadsBack) {
  // As many local rates as a package may hold, with long city names, just
  // within the download limit.
  json package = testing::sample_package();
  package["periods"] = json::array();
  std::string name;
  for (int i = 0; i < 71; ++i) name += "д";
  for (int i = 0; i < 48; ++i) {
    json period = testing::sample_package()["periods"][0];
    const std::string year = std::to_string(2026 + i);
    period["from"] = year + "-01-01";
    period["to"] = year + "-12-31";
    period["sources"] = json(std::vector<std::string>(40, "https://a.kz/"));
    json local = json::object();
    for (int j = 0; j < 250; ++j) local[name + std::to_string(j)] = 2;
    period["local_rates"] = local;
    package["periods"].push_back(period);
  }
  const std::string download = package.dump();
  ASSERT_LE(download.size(), 2'000'000u);
  const json cache = {{"package", validate_package(package)},
                      {"public", {{"2026", default_rates}}},
                      {"status", {{"checked_at", now_utc_text()}, {"errors", json::array()}}}};
  testing::TemporaryFolder folder;
  const auto file = folder.path() / "rules-cache.json";
  save_rules(file, cache);
  EXPECT_GT(std::filesystem::file_size(file), 2'000'000u);
  EXPECT_EQ(read_rules_cache(file), cache);
}

// Beyond the reader's limit the writer refuses instead of writing a file that
// would read back as empty.
TEST(RulesCacheFile, NothingBeyondTheReadersLimit) {
  testing::TemporaryFolder folder;
  const auto file = folder.path() / "rules-cache.json";
  const json cache = {{"public", {{"2026", {{"mrp", 4325}}}}}};
  save_rules(file, cache);
  json huge = cache;
  huge["padding"] = std::string(rules_cache_size_limit, 'x');
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { save_rules(file, huge); }),
            "Правила слишком велики для сохранения.");
  EXPECT_EQ(read_rules_cache(file), cache);
  testing::write_file(file, huge.dump());
  EXPECT_EQ(read_rules_cache(file), json::object());
}

// A cache nested deeper than any the program writes, or a pipe in its place,
// is a damaged cache: read at once as empty, and left as it is.
TEST(RulesCacheFile, DeepOrNoPlainFileCountsAsEmpty) {
  testing::TemporaryFolder folder;
  const auto deep = folder.path() / "deep" / "rules-cache.json";
  std::filesystem::create_directories(deep.parent_path());
  const std::string text = testing::nested_objects(2'000'000);
  testing::write_file(deep, text);
  std::filesystem::permissions(deep, std::filesystem::perms(0644));
  const auto pipe = folder.path() / "pipe" / "rules-cache.json";
  std::filesystem::create_directories(pipe.parent_path());
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);

  EXPECT_EQ(read_rules_cache(deep), json::object());
  EXPECT_EQ(read_rules_status(deep), default_rules_status());
  // The pipe is never opened, so nothing can keep the read waiting for a writer.
  EXPECT_FALSE(testing::fifo_opened_during(pipe, [&] {
    EXPECT_EQ(read_rules_cache(pipe), json::object());
    EXPECT_EQ(read_rules_status(pipe), default_rules_status());
  }));
  EXPECT_TRUE(testing::read_file(deep) == text);
  EXPECT_EQ(testing::mode_of(deep), 0644u);
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

TEST(RulesCacheLock, SaveWaitsForTheHolder) {
  testing::TemporaryFolder folder;
  const auto file = folder.path() / "rules-cache.json";
  RulesCacheLock held;
  lock_rules_cache(held, file);
  ASSERT_TRUE(held.held());
  // What the writer did while the lock was held, and after.
  std::atomic<bool> saved{false};
  std::string failure;
  std::thread writer([&] {
    try {
      save_rules_locked(file, {{"a", 1}});
      saved = true;
    } catch (const std::exception& error) {
      failure = error.what();
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(saved);
  EXPECT_FALSE(std::filesystem::exists(file));
  held.unlock();
  writer.join();
  EXPECT_TRUE(saved) << failure;
  EXPECT_EQ(read_rules_cache(file), json({{"a", 1}}));
  // The lock is free again afterwards.
  RulesCacheLock again;
  lock_rules_cache(again, file);
  EXPECT_TRUE(again.held());
}

TEST(RulesCacheLock, StopRequestEndsTheWait) {
  testing::TemporaryFolder folder;
  const auto file = folder.path() / "rules-cache.json";
  RulesCacheLock held;
  lock_rules_cache(held, file);
  std::stop_source stop;
  stop.request_stop();
  RulesCacheLock other;
  // The wait itself ends on the request (the named lock's tests show that
  // with an endless wait); here the request reaches it and the lock stays the holder's.
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { lock_rules_cache(other, file, stop.get_token()); }),
            "Не удалось получить доступ к записи налоговых правил.");
  EXPECT_FALSE(other.held());
  EXPECT_TRUE(held.held());
}

// Without a runtime folder (su, ssh, cron), files that another user made in
// the temporary folder under the names of the lock, an earlier version's or
// this one's, stop no save.
TEST(RulesCacheLock, AnotherUsersFilesInTheTemporaryFolderStopNoSave) {
  if (::geteuid() != 0) GTEST_SKIP() << "the test makes files of another user";
  testing::TemporaryFolder shared;
  ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
  testing::TemporaryFolder data;
  const testing::EnvironmentScope temporary("TMPDIR", shared.path().c_str());
  const testing::EnvironmentScope runtime("XDG_RUNTIME_DIR", nullptr);
  const std::string user = std::to_string(::geteuid());
  const auto earlier = shared.path() / ("Tamerix.RulesCache-" + user + ".lock");
  const auto folder = shared.path() / ("Tamerix-" + user);
  testing::write_file(earlier, "");
  std::filesystem::create_directory(folder);
  testing::write_file(folder / "Tamerix.RulesCache.lock", "");
  for (const auto& path : {earlier, folder / "Tamerix.RulesCache.lock", folder}) {
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0700), 0);
  }
  const auto file = data.path() / "rules-cache.json";
  EXPECT_EQ(thrown_text<std::exception>([&] { save_rules_locked(file, {{"a", 1}}); }), "<no exception>");
  EXPECT_EQ(read_rules_cache(file), json({{"a", 1}}));
}

TEST(UtcText, Format) {
  using namespace std::chrono;
  const sys_seconds moment = sys_days(year(2026) / 3 / 5) + hours(7) + minutes(4) + seconds(9);
  EXPECT_EQ(utc_text_at(moment + milliseconds(999)), "2026-03-05T07:04:09+00:00");
  EXPECT_EQ(utc_text_at(sys_days(year(1969) / 12 / 31) + hours(23)), "1969-12-31T23:00:00+00:00");
  EXPECT_EQ(now_utc_text().size(), 25u);
}

}  // namespace
}  // namespace soleprop
