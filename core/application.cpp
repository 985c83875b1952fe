#include "core/application.h"

#include <stdexcept>

#include "core/json_readers.h"
#include "core/parallel_parts.h"
#include "rates/rules_cache.h"
#include "rates/rules_refresh.h"
#include "translation/interface_language.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

// When the next automatic check is due: 24 hours from now, saturating.
std::chrono::steady_clock::time_point next_check_deadline() {
  using clock = std::chrono::steady_clock;
  constexpr auto day = std::chrono::hours(24);
  const auto now = clock::now();
  return now > clock::time_point::max() - day ? clock::time_point::max() : now + day;
}

}  // namespace

Application::Application(const std::filesystem::path& data_folder, Reading reading, Clock time)
    : book(data_folder),
      read_whole_book(reading == Reading::whole_book),
      clock(time ? std::move(time) : Clock([] { return std::chrono::steady_clock::now(); })),
      rules_cache_path(data_folder / "rules-cache.json"),
      rules_status(read_rules_status(rules_cache_path)),
      rules_url(json_text(json_value(book.settings(), "profile", json::object()), "rules_url", "")),
      worker([this](std::stop_token stop) { rules_worker(stop); }) {
  // What writes that a killed process cut short left in the data folder; the
  // backup's leftovers went when the book opened.
  remove_rules_cache_leftovers(rules_cache_path);
  i18n::remove_ui_settings_leftovers(data_folder);
}

Application::~Application() {
  // The stop request also ends a running check (its requests poll the token), so
  // closing never waits for a slow server beyond a moment.
  worker.request_stop();
  if (worker.joinable()) worker.join();
}

void Application::rules_worker(std::stop_token stop) {
  std::unique_lock lock(mutex);
  while (!stop.stop_requested()) {
    // A request, the deadline of the automatic check, or a stop ends the wait.
    refresh_signal.wait_until(lock, stop, next_check_deadline(), [this] { return refresh_requested; });
    if (stop.stop_requested()) break;
    const std::string url = rules_url;
    refresh_requested = false;
    refreshing = true;
    lock.unlock();
    json status;
    try {
      // Closing the program ends a running check: a server that trickles bytes
      // must not hold the exit. A stopped check writes nothing.
      status = refresh_rules(url, rules_cache_path, stop);
    } catch (const std::exception& error) {
      // Stored in Russian, like every text of this thread; translated where it is shown.
      status = json{{"message", std::string("Проверка ставок: ") + error.what()}};
    }
    lock.lock();
    rules_status = std::move(status);
    refreshing = false;
  }
}

json Application::request_refresh() {
  const std::lock_guard lock(mutex);
  if (!refreshing) {
    refresh_requested = true;
    refresh_signal.notify_one();
  }
  return json::object();
}

json Application::write(std::string_view command, const json& payload) {
  const ActionThreads action;
  if (!payload.is_object()) throw std::runtime_error(translate("Проверьте данные формы."));
  if (command == "operation") return write_operation(payload);
  if (command == "employee") return write_employee(payload);
  if (command == "payroll_method") return write_payroll_method(payload);
  if (command == "payroll") return write_payroll(payload);
  if (command == "owner") return write_owner(payload);
  if (command == "profile") return write_profile(payload);
  if (command == "rates") return write_rates(payload);
  if (command == "point_rate") return write_point_rate(payload);
  if (command == "commit") return commit_import(payload);
  if (command == "refresh") return request_refresh();
  throw std::runtime_error(translate("Действие не найдено."));
}

json::const_iterator find_operation_by_id(const json& records, std::int64_t id) {
  for (auto it = records.begin(); it != records.end(); ++it) {
    if (json_integer(*it, "id", 0) == id) return it;
  }
  return records.end();
}

}  // namespace soleprop
