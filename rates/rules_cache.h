#pragma once
// rules-cache.json: the installed package, the values read on official pages
// and the status of the last check. Writers replace the file atomically under
// a lock shared by all instances of the program; readers take no lock.
#include <chrono>
#include <filesystem>
#include <stop_token>
#include <string>

#include "core/json.h"
#include "platform/named_lock.h"

namespace soleprop {

// What the cache reader accepts and the writer refuses to exceed, so that a
// written cache always reads back. Well above what a package of the largest
// download, with public values and status, takes.
inline constexpr std::size_t rules_cache_size_limit = 16'000'000;

// The cache as one JSON object; empty when the file is missing, too large,
// unreadable, not JSON or not an object.
json read_rules_cache(const std::filesystem::path& cache_file);

// The status before any check.
json default_rules_status();
// The stored status when its checked_at is a non-empty text, else the default.
json read_rules_status(const std::filesystem::path& cache_file);

// Holder of the writers' lock; released by unlock() or with the object.
class RulesCacheLock {
 public:
  void unlock() { lock_.release(); }
  bool held() const { return lock_.held(); }

 private:
  friend void lock_rules_cache(RulesCacheLock& out, const std::filesystem::path& cache_file, std::stop_token stop);
  platform::NamedLock lock_;
};

// Takes the lock of the writers of `cache_file`, shared by all processes of
// this user: "Tamerix.RulesCache.lock" where no other user can make it, in the
// user's runtime folder, a folder of the user's own in the temporary folder,
// or else the folder of the cache (see named_lock_file). Waits at most
// 15,000 ms (or until `stop` is requested), else fails with "Не удалось
// получить доступ к записи налоговых правил.".
void lock_rules_cache(RulesCacheLock& out, const std::filesystem::path& cache_file, std::stop_token stop = {});

// Removes the temporary files that writes cut short (the process killed
// between writing and renaming) left beside the cache, of processes that no
// longer run.
void remove_rules_cache_leftovers(const std::filesystem::path& cache_file);

// Replaces the file with the cache (indent 2, no newline at the end), after
// removing the leftovers of earlier writes. The caller holds the lock. A write
// that fails says why, naming the file or its folder; one whose content is in
// place but whose folder the disk did not confirm counts as saved.
void save_rules(const std::filesystem::path& cache_file, const json& cache);
// Takes the lock, saves, releases the lock.
void save_rules_locked(const std::filesystem::path& cache_file, const json& cache);

// "YYYY-MM-DDTHH:MM:SS+00:00".
std::string now_utc_text();
std::string utc_text_at(std::chrono::system_clock::time_point moment);

}  // namespace soleprop
