// Times read_statement on Kaspi-like statements of the current account in every
// accepted format, at 10,000 and 100,000 operations, and prints rows per second
// and the peak memory of the reading process. Each reading runs in a fresh
// process of its own (this program started again with --read), pinned to one
// core, so that its peak is its own and not that of the generator.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "import/statement_reader.h"
#include "import/xlsx_builder.h"
#include "kaspi_statement.h"

namespace {

using namespace soleprop;
using namespace soleprop::bench;
using soleprop::bench::fixed;

// A number as Excel writes the double it holds: in up to 17 significant digits
// (4618.56 as 4618.5600000000004).
std::string as_excel_writes(const std::string& number) {
  double value = 0;
  std::from_chars(number.data(), number.data() + number.size(), value);
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17).ptr);
}

// A worksheet as Excel writes one: every cell styled and referenced, rows with
// their spans and heights, empty styled cells in the table's columns; with
// `excel_numbers`, its amounts as Excel saves them again.
std::string sheet_xml(const Rows& rows, testing::CellStrings strings, testing::SharedStrings& shared,
                      bool excel_numbers) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<dimension ref=\"A1:I" +
      std::to_string(rows.size()) + "\"/><sheetData>";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::string number = std::to_string(r + 1);
    xml += "<row r=\"" + number + "\" spans=\"1:9\" ht=\"30\" customHeight=\"1\">";
    for (unsigned c = 0; c < 9; ++c) {
      const std::string text = c < rows[r].size() ? rows[r][c] : std::string();
      const std::string reference = testing::column_name(c) + number;
      const std::string style = std::to_string(10 + c);
      const bool number_cell = !text.empty() && text.find_first_not_of("-0123456789.") == std::string::npos &&
                               (c == 2 || c == 3 || text.find('.') == std::string::npos) && text.size() < 15;
      if (text.empty()) {
        xml += "<c r=\"" + reference + "\" s=\"" + style + "\"/>";
      } else if (number_cell) {
        xml += "<c r=\"" + reference + "\" s=\"" + style + "\"><v>" + (excel_numbers ? as_excel_writes(text) : text) +
               "</v></c>";
      } else if (strings == testing::CellStrings::shared) {
        xml += "<c r=\"" + reference + "\" s=\"" + style + "\" t=\"s\"><v>" + std::to_string(shared.index_of(text)) +
               "</v></c>";
      } else {
        xml += "<c r=\"" + reference + "\" s=\"" + style + "\" t=\"inlineStr\"><is><t>" + testing::xml_escape(text) +
               "</t></is></c>";
      }
    }
    xml += "</row>";
  }
  return xml + "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
               "footer=\"0.3\"/></worksheet>";
}

std::string workbook(const Rows& rows, testing::CellStrings strings, bool excel_numbers = false) {
  testing::SharedStrings shared;
  const std::string sheet = sheet_xml(rows, strings, shared, excel_numbers);
  std::vector<testing::ZipMember> members;
  members.emplace_back("[Content_Types].xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
                       "ContentType=\"application/xml\"/></Types>");
  members.emplace_back("xl/workbook.xml", testing::workbook_xml({"Выписка"}));
  members.emplace_back("xl/_rels/workbook.xml.rels", testing::relationships_xml({{"rId1", "worksheets/sheet1.xml"}}));
  if (strings == testing::CellStrings::shared) {
    members.emplace_back("xl/sharedStrings.xml", testing::shared_strings_xml(shared.strings()));
  }
  members.emplace_back("xl/worksheets/sheet1.xml", sheet);
  return testing::make_zip(members);
}

std::string make_file(const std::string& format, int count) {
  const auto list = operations(count);
  if (format == "1c") return to_cp1251(client_bank_exchange(list));
  if (format == "xlsx-shared") return workbook(statement_rows(list), testing::CellStrings::shared);
  if (format == "xlsx-inline") return workbook(statement_rows(list), testing::CellStrings::inline_strings);
  // The same workbook opened in Excel and saved again.
  if (format == "xlsx-excel") return workbook(statement_rows(list), testing::CellStrings::shared, true);
  if (format == "csv-utf8") return csv(csv_rows(list));
  return to_cp1251(csv(csv_rows(list)));
}

// The child: reads one file three times and prints "rows cold warm peak_kib": the
// first reading in the fresh process (whose memory all comes new from the
// system), the best of the two after it (which reuse the memory the first one
// freed), and the peak of the process.
int measure(const char* path) {
  // The core it starts on, rather than always the first one, which every other
  // benchmark running at the same time would share.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(std::max(sched_getcpu(), 0), &one);
  sched_setaffinity(0, sizeof(one), &one);
  const std::string bytes = read_bytes(path);
  double cold = 0;
  double warm = 1e9;
  std::size_t rows = 0;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const json statement = read_statement(bytes, "statement", "bank", nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rows = statement["rows"].size();
    if (run == 0) {
      cold = seconds;
    } else {
      warm = std::min(warm, seconds);
    }
  }
  std::printf("%zu %s %s %ld\n", rows, fixed(cold, 6).c_str(), fixed(warm, 6).c_str(), peak_kib());
  return 0;
}

// The child for a hostile file: reads it once, which must be refused, and
// prints "seconds peak_kib".
int measure_refusal(const char* path) {
  const std::string bytes = read_bytes(path);
  const auto start = std::chrono::steady_clock::now();
  try {
    read_statement(bytes, "hostile.xlsx", "bank", nullptr);
  } catch (const std::runtime_error&) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s %ld\n", fixed(seconds, 6).c_str(), peak_kib());
    return 0;
  }
  return 1;
}

struct Figures {
  std::size_t rows = 0;
  double cold = 0;
  double warm = 0;
  long peak_kib = 0;
};

Figures run_child(const std::string& path) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) std::exit(1);
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_ends[1], STDOUT_FILENO);
    close(pipe_ends[0]);
    execl("/proc/self/exe", "bench_statement_import", "--read", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_ends[1]);
  std::string output;
  char buffer[256];
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(got));
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  Figures figures;
  std::istringstream fields(output);
  std::string rows, cold, warm, peak;
  fields >> rows >> cold >> warm >> peak;
  const auto number = [](const std::string& text, auto& value) {
    return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
  };
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !number(rows, figures.rows) || !number(cold, figures.cold) ||
      !number(warm, figures.warm) || !number(peak, figures.peak_kib)) {
    std::fprintf(stderr, "reading %s failed\n", path.c_str());
    std::exit(1);
  }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  // "--write FORMAT COUNT PATH" keeps one input for a profiler; "--read PATH" reads it.
  if (argc == 5 && std::string(argv[1]) == "--write") {
    const std::string bytes = make_file(argv[2], std::atoi(argv[3]));
    std::ofstream(argv[4], std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--refuse") return measure_refusal(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--read") {
    try {
      return measure(argv[2]);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      return 1;
    }
  }
  const auto folder = std::filesystem::temp_directory_path() / ("tamerix-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // The headline is the first reading in a fresh process, which is what a
  // user's import is; the best repeat in the same process stands beside it.
  std::printf("%-12s %8s %9s %13s %12s %9s %12s %9s\n", "format", "rows", "file MiB", "first read s", "rows/s",
              "repeat s", "rows/s", "peak MiB");
  for (const std::string format : {"xlsx-shared", "xlsx-inline", "csv-utf8", "csv-cp1251", "1c"}) {
    Figures small;
    for (const int count : {10'000, 100'000}) {
      const auto path = folder / (format + "-" + std::to_string(count));
      std::size_t size = 0;
      {
        const std::string bytes = make_file(format, count);
        size = bytes.size();
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      }
      const Figures figures = run_child(path.string());
      std::filesystem::remove(path);
      const double rows = static_cast<double>(figures.rows);
      std::printf("%-12s %8zu %9s %13s %12s %9s %12s %9s", format.c_str(), figures.rows,
                  fixed(static_cast<double>(size) / 1048576.0, 2).c_str(), fixed(figures.cold).c_str(),
                  fixed(rows / figures.cold, 0).c_str(), fixed(figures.warm).c_str(),
                  fixed(rows / figures.warm, 0).c_str(), fixed(static_cast<double>(figures.peak_kib) / 1024.0, 1).c_str());
      if (count == 10'000) {
        small = figures;
      } else {
        std::printf("   x%s first read, x%s repeat of 10,000", fixed(figures.cold / small.cold, 1).c_str(),
                    fixed(figures.warm / small.warm, 1).c_str());
      }
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  // A hostile workbook of a few kilobytes: one shared string of 4 MiB named by
  // many cells. Refused as too large; the peak is the whole reading process's.
  for (const std::size_t references : {100u, 1000u}) {
    const auto path = folder / ("shared-string-x" + std::to_string(references) + ".xlsx");
    const std::string bytes = testing::long_shared_string_workbook(4 << 20, references);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const auto numbers =
        child_numbers(argv[0], {QStringLiteral("--refuse"), QString::fromStdString(path.string())});
    std::filesystem::remove(path);
    if (!numbers || numbers->size() != 2) {
      std::printf("%zu-byte workbook naming a 4 MiB shared string %zu times: not refused\n", bytes.size(), references);
      return 1;
    }
    std::printf("%zu-byte workbook naming a 4 MiB shared string %zu times: refused in %s s, peak %s MiB "
                "(goals: 1 s, 100 MiB)\n",
                bytes.size(), references, fixed((*numbers)[0]).c_str(), fixed((*numbers)[1] / 1024.0, 1).c_str());
  }
  std::filesystem::remove_all(folder);
  return 0;
}
