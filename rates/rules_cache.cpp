#include "rates/rules_cache.h"

#include "core/json_readers.h"
#include "core/messages.h"
#include "core/text_functions.h"
#include "platform/atomic_file.h"
#include "platform/file_modes.h"
#include "tax/money_parsing.h"
#include "translation/write_failures.h"

namespace soleprop {
namespace {

constexpr auto lock_wait = std::chrono::milliseconds(15'000);

}  // namespace

json read_rules_cache(const std::filesystem::path& cache_file) {
  return read_json_file(cache_file, rules_cache_size_limit);
}

json default_rules_status() {
  return json{{"message", "Встроенные правила на 2026 год. Обновления ещё не проверялись."},
              {"checked_at", nullptr},
              {"updated_keys", json::array()},
              {"errors", json::array()}};
}

json read_rules_status(const std::filesystem::path& cache_file) {
  const json cache = read_rules_cache(cache_file);
  const json& status = json_member(cache, "status");
  if (!json_text(status, "checked_at", std::string()).empty()) return status;
  return default_rules_status();
}

void lock_rules_cache(RulesCacheLock& out, const std::filesystem::path& cache_file, std::stop_token stop) {
  const std::filesystem::path folder = cache_file.parent_path().empty() ? "." : cache_file.parent_path();
  if (!out.lock_.acquire(platform::named_lock_file("Tamerix.RulesCache", folder), lock_wait, stop)) {
    fail("Не удалось получить доступ к записи налоговых правил.");
  }
}

void remove_rules_cache_leftovers(const std::filesystem::path& cache_file) {
  platform::remove_temporaries_of_ended_processes(cache_file);
}

// The failure of a write reaches the user as the status of a check: a message
// of our own in place of the system's text (a folder that cannot be made, a
// text that is not UTF-8), and for a file that cannot be written or put in
// place, the cause with the file or folder it concerns.
void save_rules(const std::filesystem::path& cache_file, const json& cache) {
  if (cache_file.empty()) fail("Укажите место хранения правил.");
  if (cache_file.has_parent_path() && platform::create_private_folders(cache_file.parent_path())) {
    fail("Не удалось сохранить обновлённые правила на диск.");
  }
  std::string text;
  try {
    text = cache.dump(2);
  } catch (const std::exception&) {
    fail("Не удалось сохранить обновлённые правила на диск.");
  }
  if (text.size() > rules_cache_size_limit) fail("Правила слишком велики для сохранения.");
  remove_rules_cache_leftovers(cache_file);
  try {
    platform::replace_file(cache_file, platform::temporary_path_beside(cache_file), text,
                           platform::FileAccess::owner_only);
  } catch (const platform::FileReplaceError& error) {
    // The new cache is what the file holds now, though the disk did not confirm the folder.
    if (error.in_place()) return;
    fail(translate("Не удалось сохранить обновлённые правила на диск") + ": " +
         i18n::data_file_failure(error.code(), cache_file));
  }
}

void save_rules_locked(const std::filesystem::path& cache_file, const json& cache) {
  RulesCacheLock lock;
  lock_rules_cache(lock, cache_file);
  save_rules(cache_file, cache);
}

std::string utc_text_at(std::chrono::system_clock::time_point moment) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(moment).time_since_epoch().count();
  const auto days = std::chrono::floor<std::chrono::days>(std::chrono::seconds(seconds)).count();
  const auto in_day = seconds - days * 86'400;
  return date_text(static_cast<std::int32_t>(days)) + "T" + zero_padded(static_cast<int>(in_day / 3600), 2) + ":" +
         zero_padded(static_cast<int>(in_day / 60 % 60), 2) + ":" + zero_padded(static_cast<int>(in_day % 60), 2) +
         "+00:00";
}

std::string now_utc_text() { return utc_text_at(std::chrono::system_clock::now()); }

}  // namespace soleprop
