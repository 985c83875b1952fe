#pragma once
// What the benchmarks share: timing, fresh data folders, a rules cache as a
// successful check leaves it, and the child runs that measure a fresh process.
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/json.h"
#include "core/text_functions.h"
#include "figures.h"
#include "platform/crypto.h"
#include "rates/rules_cache.h"
#include "rates/rules_validation.h"

namespace soleprop::bench {

using clock_type = std::chrono::steady_clock;

inline double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The processor time of this process so far, user and system, in seconds,
// which a busy machine does not inflate.
inline double processor_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// An empty folder of its own under the temporary folder.
inline std::filesystem::path fresh_folder(const std::string& name) {
  const auto bytes = platform::random_bytes(6).value();
  const auto folder = std::filesystem::temp_directory_path() / ("tamerix-bench-" + name + "-" + to_hex(bytes));
  std::filesystem::create_directories(folder);
  return folder;
}

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// A figure of /proc/self/status in KiB ("VmHWM:", "VmRSS:").
inline long status_kib(std::string_view name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(name)) return std::atol(line.c_str() + name.size());
  }
  return 0;
}

// The high-water mark of this process's own memory since it started (after exec), in KiB.
inline long peak_kib() { return status_kib("VmHWM:"); }

// The memory of this process resident now, in KiB.
inline long resident_kib() { return status_kib("VmRSS:"); }

// The data folder's rules cache after a check that installed `package`.
inline void install_package(const std::filesystem::path& folder, const json& package,
                            const json& updated_keys = json::array(), const json& public_values = json::object()) {
  save_rules(folder / "rules-cache.json",
             {{"package", validate_package(package)},
              {"public", public_values},
              {"status",
               {{"checked_at", "2026-12-01T06:00:00+00:00"},
                {"updated_keys", updated_keys},
                {"errors", json::array()},
                {"message", "Установлен пакет " + package.at("version").get<std::string>() + "."}}}});
}

// What a child run prints, one number a line.
inline std::vector<double> numbers_in(const QByteArray& output) {
  std::vector<double> numbers;
  for (const QByteArray& line : output.split('\n')) {
    const std::string text = line.trimmed().toStdString();
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc() && !text.empty()) numbers.push_back(value);
  }
  return numbers;
}

// Runs `self` again with `arguments` (its errors shown as they come) and gives
// every number it printed, words and lines alike; nothing when it failed.
inline std::optional<std::vector<double>> child_numbers(const char* self, const QStringList& arguments) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QString::fromLocal8Bit(self), arguments);
  child.waitForFinished(-1);
  if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) return std::nullopt;
  return numbers_in(child.readAllStandardOutput().replace(' ', '\n'));
}

// The number after "--rows" when this process is such a child run.
inline std::optional<int> rows_argument(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[1]) != "--rows") return std::nullopt;
  int rows = 0;
  std::from_chars(argv[2], argv[2] + std::char_traits<char>::length(argv[2]), rows);
  return rows;
}

// What a child run prints as named lines: "name number number ...".
struct Line {
  std::string name;
  std::vector<double> values;
};

inline std::vector<Line> lines_of(const QByteArray& output) {
  std::vector<Line> lines;
  for (const QByteArray& text : output.split('\n')) {
    const QList<QByteArray> parts = text.trimmed().split(' ');
    if (parts.size() < 2) continue;
    Line line{parts[0].toStdString(), {}};
    for (qsizetype i = 1; i < parts.size(); ++i) {
      double value = 0;
      std::from_chars(parts[i].constData(), parts[i].constData() + parts[i].size(), value);
      line.values.push_back(value);
    }
    lines.push_back(line);
  }
  return lines;
}

// Runs `self` again as the start-up alone (the environment variable
// TAMERIX_BENCH_STARTUP set) and takes the time from starting the process to
// the first line it prints, when its window is up.
inline double startup_seconds(const std::filesystem::path& folder, const char* self) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("TAMERIX_BENCH_STARTUP"), QStringLiteral("1"));
  child.setProcessEnvironment(environment);
  const auto start = clock_type::now();
  child.start(QString::fromLocal8Bit(self), {QStringLiteral("--data"), QString::fromStdString(folder.string())});
  while (child.state() != QProcess::NotRunning && !child.canReadLine()) child.waitForReadyRead(10);
  const double elapsed = seconds_since(start);
  child.waitForFinished(10000);
  return elapsed;
}

}  // namespace soleprop::bench
