/*
 * Runs a check in two stages: slow downloads without the lock, then a short read, merge and write
 * of the cache under it. With a package address, a failure of the download or validation ends the
 * check; without one, each source's failure becomes a line in the status and the other sources
 * still count. The values found are merged into the stored ones year by year, and the status is
 * saved together with them.
 */
#include "rates/rules_refresh.h"

#include <future>
#include <set>
#include <vector>

#include "core/json_parsing.h"
#include "core/json_readers.h"
#include "core/messages.h"
#include "core/text_functions.h"
#include "rates/builtin_rules.h"
#include "rates/rules_cache.h"
#include "rates/rules_validation.h"

namespace soleprop {
namespace {

[[noreturn]] void interrupted() { fail("Прервано получение обновления."); }

// Dates in the form YYYY-MM-DD sort as text in calendar order, so the comparison needs no parsing.
// Today is the UTC date, and a package published today passes.
json checked_package(const std::string& url, const HttpsOptions& https) {
  const json package = validate_package(parse_json(https_get(url, https)));
  const std::string today = now_utc_text().substr(0, 10);
  if (json_text(package, "published_on", std::string()) > today) fail("Дата публикации пакета ещё не наступила.");
  return package;
}

json read_source(const OfficialSource& source, const HttpsOptions& https) {
  return source.parser(source.extractor(https_get(source.address, https)));
}

// The values of all sources, year by year, in the order of the table; the
// failures as "title: message".
json read_sources(std::span<const OfficialSource> sources, const HttpsOptions& https, json& errors) {
  std::vector<std::future<json>> tasks;
  tasks.reserve(sources.size());
  for (const OfficialSource& source : sources) {
    // Each task holds its own copies of the source and the settings. All requests run at once, and
    // the future of std::async waits in its destructor, so no task outlives this function.
    tasks.push_back(std::async(std::launch::async, [source, https] { return read_source(source, https); }));
  }
  json values = json::object();
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    try {
      // get() rethrows what the task threw, so one failed source costs its own values and no
      // others. Results are taken in table order, whichever finishes first; where two sources give
      // the same key, the later one in the table wins.
      const json result = tasks[i].get();
      for (const auto& [year, keys] : result.items()) {
        if (!values[year].is_object()) values[year] = json::object();
        values[year].update(keys);
      }
    } catch (const std::exception& error) {
      errors.push_back(sources[i].title + ": " + error.what());
    }
  }
  return values;
}

// The rate values of a year pass only as a whole set: the built-in rates with
// the values stored before and the new ones over them. Values that one
// misread page makes inconsistent are not kept; the city rates stand alone.
bool consistent_year(const json& stored, const json& found, json& errors) {
  json merged = default_rates;
  bool has_rates = false;
  // The order gives a new value precedence over a stored one, and a stored one over the built-in.
  for (const json* values : {&stored, &found}) {
    if (!values->is_object()) continue;
    for (const auto& [key, value] : values->items()) {
      if (!is_rate_key(key)) continue;
      try {
        merged[key] = check_rate_value(key, value);
        has_rates = has_rates || values == &found;
      } catch (const std::exception&) {
        // a stored value that no longer passes is not used either
      }
    }
  }
  // With city rates alone there is nothing to compare, so stored values cannot cause an error
  // here.
  if (!has_rates) return true;
  try {
    validate_rates(merged);
    return true;
  } catch (const std::exception& error) {
    errors.push_back(std::string("Значения официальных страниц не приняты: ") + error.what());
    return false;
  }
}

void keep_city_rates_only(json& values) {
  for (auto it = values.begin(); it != values.end();) {
    // erase returns the element after the removed one; advancing again would skip it.
    it = is_rate_key(it.key()) ? values.erase(it) : std::next(it);
  }
}

std::string sources_message(std::size_t count, bool some_failed) {
  if (count == 0) return "Проверка источников не завершилась. Действуют сохранённые параметры.";
  std::string message = "Проверено по официальным источникам параметров: " + std::to_string(count) + ".";
  if (some_failed) message += " Часть источников недоступна.";
  return message;
}

}  // namespace

json refresh_rules(std::string_view package_url, const std::filesystem::path& cache_file, std::stop_token stop) {
  RefreshOptions options;
  options.https.stop = std::move(stop);
  return refresh_rules(package_url, cache_file, options);
}

json refresh_rules(std::string_view package_url, const std::filesystem::path& cache_file, const RefreshOptions& options) {
  const std::string url = trim(package_url);
  json status = {{"checked_at", now_utc_text()}, {"updated_keys", json::array()}, {"errors", json::array()}};
  json package;
  json found = json::object();
  bool some_sources_failed = false;
  if (!url.empty()) {
    package = checked_package(url, options.https);
    std::set<std::string> keys;
    for (const json& period : package["periods"]) {
      for (const auto& [key, value] : period["rates"].items()) keys.insert(key);
    }
    status["updated_keys"] = keys;
    status["message"] = "Установлен пакет " + package["version"].get<std::string>() + ".";
  } else {
    found = read_sources(options.sources, options.https, status["errors"]);
    some_sources_failed = !status["errors"].empty();
  }
  // A stop during the downloads shows up as failed sources; without this test they would be saved
  // as the result of a check.
  if (options.https.stop.stop_requested()) interrupted();

  RulesCacheLock lock;
  try {
    lock_rules_cache(lock, cache_file, options.https.stop);
  } catch (const std::invalid_argument&) {
    // A timeout and a stop request arrive as the same exception, and the token tells them apart.
    if (options.https.stop.stop_requested()) interrupted();
    throw;
  }
  // Read after the lock is taken, so that a write by another instance during the downloads is
  // merged and not lost.
  json cache = read_rules_cache(cache_file);
  if (!package.is_null()) {
    const std::string installed = json_text(json_member(cache, "package"), "published_on", std::string());
    // The same date is accepted, so a package can be installed again. With "2026-03-01" installed,
    // one of "2026-02-15" fails here, before anything is written.
    if (installed > package["published_on"].get<std::string>()) fail("Полученный пакет старше уже установленного.");
    cache["package"] = package;
  }
  if (url.empty()) {
    for (auto& [year, values] : found.items()) {
      if (!json_member(cache, "public").is_object()) cache["public"] = json::object();
      json& stored = cache["public"];
      // Erases from found itself, so the keys counted below leave out the rejected values. The
      // error comes after some_sources_failed was set, and the message therefore does not call a
      // source unavailable.
      if (!consistent_year(json_member(stored, year), values, status["errors"])) keep_city_rates_only(values);
      if (values.empty()) continue;
      if (!stored[year].is_object()) stored[year] = json::object();
      stored[year].update(values);
    }
    std::set<std::string> keys;
    // Values of later years are stored above but neither named nor counted in the status.
    if (found.contains("2026")) {
      for (const auto& [key, value] : found["2026"].items()) keys.insert(key);
    }
    status["updated_keys"] = keys;
    status["message"] = sources_message(keys.size(), some_sources_failed);
  }
  cache["status"] = status;
  // The lock is still held here and is released when the function returns.
  save_rules(cache_file, cache);
  return status;
}

}  // namespace soleprop
