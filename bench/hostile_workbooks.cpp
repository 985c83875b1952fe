// Reads hostile statement files, small files whose shape asks the reader for
// far more than their bytes, and prints for each the time and the peak resident
// memory of reading it in a fresh process (wall and processor seconds), with
// what the reading gave, beside its goals; a reading that gives rows may take
// about 1 KiB more for each.
// - Workbooks: each kind comes at two sizes of the part it repeats: 4 MiB
//   (goals 1 s and 100 MiB) and 110 MiB, near the 112 MiB ceiling on the
//   unpacked parts (goals 3 s and 400 MiB). They are made by the tests' XLSX
//   builder (tests/import/xlsx_builder.h, hostile_workbook).
// - Delimited text, HTML and 1C files of 25,000,000 bytes, the most the import
//   page reads (goals 3 s and 400 MiB), made by tests/import/hostile_texts.h.
//
//   bench_hostile_workbooks [KIND...]       writes the files (of these kinds) to a temporary folder and reads each
//   bench_hostile_workbooks --write FOLDER  only writes them, to keep
//   bench_hostile_workbooks --read FILE     reads one and prints "seconds processor_seconds peak_kib outcome"
//
// A reading runs under limits of its own (6 GiB of address space, 60 s of
// processor time), so that a reader that misses its goals cannot take the machine.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "import/hostile_texts.h"
#include "import/statement_reader.h"
#include "import/xlsx_builder.h"
#include "import/xlsx_package.h"

namespace {

using namespace soleprop;
using soleprop::bench::fixed;

struct Size {
  const char* name;
  std::size_t bytes;
  double goal_seconds;
  double goal_mib;
};
constexpr Size sizes[] = {{"small", 4u << 20, 1, 100}, {"ceiling", 110u << 20, 3, 400}};
constexpr Size text_size = {"25 MB", 25'000'000, 3, 400};

// The first words of a message, at most `most` characters of UTF-8.
std::string first_words(const std::string& text, std::size_t most = 48) {
  std::size_t at = 0;
  for (std::size_t characters = 0; at < text.size() && characters < most; ++characters) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return at < text.size() ? text.substr(0, at) + "…" : text;
}

// The child: one reading, "seconds processor_seconds peak_kib outcome".
int read_child(const char* path) {
  const std::string bytes = bench::read_bytes(path);
  const auto start = bench::clock_type::now();
  const double processor = bench::processor_seconds();
  std::string outcome;
  try {
    const json statement = read_statement(bytes, "hostile.xlsx", "bank", nullptr);
    outcome = "read, " + std::to_string(statement["rows"].size()) + " rows";
  } catch (const std::bad_alloc&) {
    outcome = "out of memory";
  } catch (const std::exception& error) {
    outcome = "refused: " + first_words(error.what());
  }
  std::printf("%s %s %ld %s\n", fixed(bench::seconds_since(start), 3).c_str(),
              fixed(bench::processor_seconds() - processor, 3).c_str(), bench::peak_kib(), outcome.c_str());
  return 0;
}

// The unpacked size of every member together, as the directory announces it.
double unpacked_mib(const std::string& bytes) {
  std::uint64_t total = 0;
  for (const auto& [name, entry] : read_zip_directory(bytes).entries) total += entry.size;
  return static_cast<double>(total) / 1048576.0;
}

std::string run_child(const std::string& path) {
  int ends[2];
  if (pipe(ends) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    dup2(ends[1], STDOUT_FILENO);
    close(ends[0]);
    const rlimit memory{6ul << 30, 6ul << 30};
    const rlimit processor{60, 61};
    setrlimit(RLIMIT_AS, &memory);
    setrlimit(RLIMIT_CPU, &processor);
    execl("/proc/self/exe", "bench_hostile_workbooks", "--read", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  std::string output;
  char buffer[512];
  for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(got));
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) {
    return WTERMSIG(status) == SIGXCPU ? "stopped after 60 s of processor time"
                                       : std::string("killed by signal ") + std::to_string(WTERMSIG(status));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || output.empty()) return "failed";
  if (output.ends_with('\n')) output.pop_back();
  return output;
}

// Reads the file in a fresh process, removes it and prints its line:
// "seconds processor_seconds peak_kib outcome" beside the goals.
void report(const std::string& name, const Size& size, const std::filesystem::path& path, std::size_t file_size,
            const std::string& unpacked) {
  const std::string result = run_child(path.string());
  std::filesystem::remove(path);
  // "seconds processor_seconds peak_kib outcome"
  double seconds = 0;
  double processor = 0;
  long peak = 0;
  std::size_t at = 0;
  const auto field = [&](auto& value) {
    const std::size_t space = result.find(' ', at);
    if (space == std::string::npos) return false;
    const bool read = std::from_chars(result.data() + at, result.data() + space, value).ec == std::errc();
    at = space + 1;
    return read;
  };
  if (!field(seconds) || !field(processor) || !field(peak)) {
    std::printf("%-28s %-8s %9s %12s %9s %9s %9s %9s %9s  %s\n", name.c_str(), size.name,
                fixed(static_cast<double>(file_size) / 1024.0, 0).c_str(), unpacked.c_str(), "-",
                fixed(size.goal_seconds, 0).c_str(), "-", "-", fixed(size.goal_mib, 0).c_str(), result.c_str());
  } else {
    const std::string outcome = result.substr(at);
    // "read, N rows": about 1 KiB more for each row.
    std::size_t rows = 0;
    if (outcome.starts_with("read, ")) std::from_chars(outcome.data() + 6, outcome.data() + outcome.size(), rows);
    const double goal_mib = size.goal_mib + static_cast<double>(rows) / 1024.0;
    const double mib = static_cast<double>(peak) / 1024.0;
    const bool within = seconds <= size.goal_seconds && mib <= goal_mib;
    std::printf("%-28s %-8s %9s %12s %9s %9s %9s %9s %9s  %s%s\n", name.c_str(), size.name,
                fixed(static_cast<double>(file_size) / 1024.0, 0).c_str(), unpacked.c_str(), fixed(seconds, 3).c_str(),
                fixed(size.goal_seconds, 0).c_str(), fixed(processor, 3).c_str(), fixed(mib, 1).c_str(),
                fixed(goal_mib, 0).c_str(), outcome.c_str(), within ? "" : "  [over the goal]");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--read") return read_child(argv[2]);
  const bool keep = argc == 3 && std::string_view(argv[1]) == "--write";
  // Names given: those kinds alone.
  std::vector<std::string> only;
  if (!keep) {
    for (int i = 1; i < argc; ++i) only.emplace_back(argv[i]);
  }
  const std::filesystem::path folder = keep ? std::filesystem::path(argv[2]) : bench::fresh_folder("hostile");
  std::filesystem::create_directories(folder);
  if (!keep) {
    std::printf("%-28s %-8s %9s %12s %9s %9s %9s %9s %9s  %s\n", "file", "size", "file KiB", "unpacked MiB",
                "seconds", "goal s", "cpu s", "peak MiB", "goal MiB", "outcome");
  }
  // Writes one file, then reads it in a fresh process unless the files are only kept.
  const auto take = [&](const std::string& name, const Size& size, const std::filesystem::path& path,
                        std::string bytes, const std::string& unpacked) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::size_t file_size = bytes.size();
    bytes = std::string();
    if (keep) {
      std::printf("%s\n", path.c_str());
      return;
    }
    report(name, size, path, file_size, unpacked);
    std::fflush(stdout);
  };
  const auto wanted = [&](const std::string& name) {
    return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
  };
  for (const Size& size : sizes) {
    for (const testing::Hostile kind : testing::hostile_kinds) {
      const std::string name = testing::hostile_name(kind);
      if (!wanted(name)) continue;
      std::string bytes = testing::hostile_workbook(kind, size.bytes);
      const double unpacked = unpacked_mib(bytes);
      take(name, size, folder / (name + "-" + size.name + ".xlsx"), std::move(bytes), fixed(unpacked, 1));
    }
  }
  for (const testing::HostileText kind : testing::hostile_texts) {
    const std::string name = testing::hostile_text_name(kind);
    if (wanted(name)) take(name, text_size, folder / (name + ".txt"), testing::hostile_text(kind, text_size.bytes), "-");
  }
  if (!keep) std::filesystem::remove_all(folder);
  return 0;
}
