#include "core/application.h"

#include <stdexcept>

#include "core/json_readers.h"
#include "rates/rules_cache.h"
#include "translation/translation.h"

namespace soleprop {
Application::Application(const std::filesystem::path& data_folder)
    : book(data_folder),
      rules_cache_path(data_folder / "rules-cache.json"),
      rules_status(read_rules_status(rules_cache_path)),
      rules_url(json_text(json_value(book.settings(), "profile", json::object()), "rules_url", "")) {}

Application::~Application() {
  // A running check is not interrupted: its network time-outs bound the wait.
  worker.request_stop();
  if (worker.joinable()) worker.join();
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
  if (!payload.is_object()) throw std::runtime_error(translate("Проверьте данные формы."));
  if (command == "operation") return write_operation(payload);
  if (command == "employee") return write_employee(payload);
  if (command == "payroll_method") return write_payroll_method(payload);
  if (command == "payroll") return write_payroll(payload);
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
