#pragma once
// The application object: the interface's one way into the book. It owns the
// book, the import previews in memory and the background thread that keeps the
// official rates current; every command, snapshot, preview and declaration of
// the interface runs through it on the interface thread.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "core/json.h"
#include "storage/database.h"

namespace soleprop {

struct FormPreview;
struct InstalledRules;

// One previewed statement waiting for its commit.
struct ImportSession {
  json statement;       // as the statement reader returned it
  std::string source;   // "bank" or "pos"
  std::string content;  // the file's bytes
  std::chrono::steady_clock::time_point created;
};

class Application {
 public:
  // The results of one calculation of a period.
  struct Numbers {
    json operations;  // the stored operations the period rests on, bank repeats included (taken from the book)
    std::vector<std::size_t> places;  // of each of them in the book's facts of every operation
    json payroll;     // every payroll row
    json owner;       // the proprietor's months that overlap the period
    json profits;
    json tax;
    json matches;    // the reconciliation rows of the days the period rests on
    json unmatched;  // ids of the bank credits of those days that did not reconcile
    json errors;
  };

  // How much of the book a calculation reads: what its period rests on, or
  // every stored operation for every figure (slower; the plain reading that
  // the other must always agree with).
  enum class Reading { what_the_period_rests_on, whole_book };
  // Where the import previews' ages are read from: the steady clock, unless
  // the owner of the application keeps a clock of its own.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Opens the book in the data folder and starts the rules worker.
  explicit Application(const std::filesystem::path& data_folder,
                       Reading reading = Reading::what_the_period_rests_on, Clock time = {});
  // Stops the worker (waiting for a running check to return), then closes the book.
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs one command on its JSON payload; throws std::runtime_error with the
  // translated message when the payload is refused, leaving the book as it was.
  json write(std::string_view command, const json& payload);

  // The state of the period [from, to] for the window. Fails only on bad dates
  // and book failures; a failed calculation is named under "errors". Its
  // "operations" are the caller's own records.
  json snapshot(std::string from, std::string to);

  // Reads a statement file into a preview with a duplicate flag per row and
  // keeps it in a session until its commit; writes nothing.
  json preview_import(std::string content, std::string_view file_name, std::string source, const json& column_settings);

  // Form "910" of a half-year or "200" of a quarter as the upload document
  // (`export_json`) or the HTML document; fills `preview` when given. `confirm`
  // is asked before an export uses rates that were not confirmed.
  std::string declaration(std::string_view form, int year, int period, bool export_json, bool initial,
                          FormPreview* preview, std::function<bool(const std::string&)> confirm);

  // Empty when the book can be written; otherwise what the window says at
  // start: that the book can only be read, and why.
  std::string read_only_notice() const { return book.read_only_notice(); }

  // The book: reached from the window only for the backup copy.
  Database book;

 private:
  friend json rules_for(const Application& app, const std::string& date, const json& settings);
  friend InstalledRules installed_rules(const Application& app);

  // Every date of the calculation takes its rules from `installed`. When a
  // figure fails once the operations are taken and reconciled, `lists` (when
  // given) receives their lists (operations, places, matches, unmatched) and
  // the failure goes on.
  Numbers calculated(const json& settings, const InstalledRules& installed, const std::string& from,
                     const std::string& to, Numbers* lists = nullptr);

  json write_operation(const json& payload);
  json write_employee(const json& payload);
  json write_payroll_method(const json& payload);
  json write_payroll(const json& payload);
  json write_owner(const json& payload);
  json write_profile(const json& payload);
  json write_rates(const json& payload);
  json write_point_rate(const json& payload);
  json commit_import(const json& payload);
  json request_refresh();

  void rules_worker(std::stop_token stop);

  // Every calculation reads every stored operation, not only those its period rests on.
  const bool read_whole_book;
  const Clock clock;
  std::filesystem::path rules_cache_path;
  std::map<std::string, ImportSession> import_sessions;
  std::mutex mutex;  // guards rules_url, refresh_requested, refreshing and rules_status
  std::condition_variable_any refresh_signal;
  json rules_status;
  std::string rules_url;
  bool refresh_requested = true;
  bool refreshing = false;
  std::jthread worker;  // last: stopped and joined before anything else goes
};

// Whether every element of an array of booleans is true (an empty array is).
bool all_flags_true(const json& flags);

// The first element of `records` whose "id" is `id`, or the end.
json::const_iterator find_operation_by_id(const json& records, std::int64_t id);

}  // namespace soleprop
