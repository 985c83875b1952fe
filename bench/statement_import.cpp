// Times read_statement on Kaspi-like statements of the current account in every
// accepted format, at 10,000 and 100,000 operations, and prints rows per second
// and the peak memory of the reading process. Each reading runs in a fresh
// process of its own (this program started again with --read), pinned to one
// core, so that its peak is its own and not that of the generator.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/utf_conversion.h"
#include "import/statement_reader.h"
#include "import/xlsx_builder.h"
#include "platform/code_pages.h"

namespace {

using namespace soleprop;
using Rows = std::vector<std::vector<std::string>>;

constexpr std::int64_t opening_tiyn = 125'000'000;

const char* const purposes[] = {
    "Выплата Kaspi Pay за {d}",  "Комиссия за обслуживание", "Оплата от покупателя № {n}", "Аренда помещения",
    "Инкассация выручки",        "Оплата за товар № {n}",     "Личные средства ИП",          "Услуги связи",
};

std::string replace(std::string text, const std::string& what, const std::string& with) {
  if (const auto at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

std::string two(int value) {
  std::string text = std::to_string(value);
  if (value < 10) text.insert(text.begin(), '0');
  return text;
}

std::string tenge(std::int64_t tiyn) {
  const std::int64_t magnitude = tiyn < 0 ? -tiyn : tiyn;
  std::string text = tiyn < 0 ? "-" : "";
  text += std::to_string(magnitude / 100);
  text += '.';
  text += two(static_cast<int>(magnitude % 100));
  return text;
}

struct Operation {
  std::string number;
  std::string date;  // "dd.mm.yyyy"
  std::string time;  // "hh:mm:ss"
  std::int64_t amount;
  std::string counterparty;
  std::string iik;
  std::string purpose;
};

// The same operations for every format: credits are payouts and customer payments,
// debits fees, rent, goods and the rest.
std::vector<Operation> operations(int count) {
  std::vector<Operation> list;
  list.reserve(static_cast<std::size_t>(count));
  std::uint32_t seed = 20260901;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int kind = static_cast<int>((seed >> 16) % 8);
    const int day_of_year = i * 365 / count;
    int month = 1;
    int day = day_of_year + 1;
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    while (day > lengths[month - 1]) day -= lengths[month++ - 1];
    const std::string date = two(day) + "." + two(month) + ".2026";
    const int second = static_cast<int>((seed >> 8) % 86400);
    const std::int64_t value = 100 + static_cast<std::int64_t>((seed >> 4) % 50'000'000);
    const bool credit = kind == 0 || kind == 2;
    std::string purpose = replace(purposes[kind], "{d}", day > 1 ? two(day - 1) + "." + two(month) + ".2026" : date);
    purpose = replace(purpose, "{n}", std::to_string(1000 + i % 9000));
    list.push_back({std::to_string(100000 + i), date, two(second / 3600) + ":" + two(second / 60 % 60) + ":" + two(second % 60),
                    credit ? value : -value, kind == 0 ? "АО «Kaspi Bank»\nИИН/БИН 971240001315"
                                                       : "ТОО «Ромашка " + std::to_string(i % 500) + "»\nИИН/БИН 080340012345",
                    "KZ" + std::to_string(10 + i % 89) + "722C0000" + std::to_string(10000000 + i % 500), purpose});
  }
  return list;
}

std::int64_t closing_of(const std::vector<Operation>& list) {
  std::int64_t total = opening_tiyn;
  for (const auto& operation : list) total += operation.amount;
  return total;
}

Rows statement_rows(const std::vector<Operation>& list) {
  Rows rows = {{"Выписка по текущему счету"},
               {"Текущий счет:", "", "KZ12722C000012345678"},
               {"Период:", "", "01.01.2026 - 31.12.2026"},
               {"Входящий остаток:", "", tenge(opening_tiyn), "", "KZT"},
               {"№ документа", "Дата операции", "Дебет", "Кредит", "Наименование бенефициара / отправителя денег",
                "ИИК бенефициара / отправителя денег", "БИК банка", "КНП", "Назначение платежа"}};
  std::int64_t debit = 0;
  std::int64_t credit = 0;
  for (const auto& operation : list) {
    const bool in = operation.amount > 0;
    (in ? credit : debit) += in ? operation.amount : -operation.amount;
    rows.push_back({operation.number, operation.date + " " + operation.time, in ? "" : tenge(-operation.amount),
                    in ? tenge(operation.amount) : "", operation.counterparty, operation.iik, "CASPKZKA", "190",
                    operation.purpose});
  }
  rows.push_back({"Итого обороты:", "", tenge(debit), tenge(credit)});
  rows.push_back({"Исходящий остаток:", "", tenge(closing_of(list)), "", "KZT"});
  return rows;
}

std::string csv_cell(const std::string& text) {
  if (text.find_first_of(";\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string csv(const Rows& rows) {
  std::string text;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i != 0) text += ';';
      text += csv_cell(row[i]);
    }
    text += "\r\n";
  }
  return text;
}

std::string to_cp1251(const std::string& utf8) {
  static const std::map<char16_t, char> bytes = [] {
    std::map<char16_t, char> table;
    for (int b = 0; b < 256; ++b) {
      const std::string one(1, static_cast<char>(b));
      table[platform::decode_cp1251(one)[0]] = static_cast<char>(b);
    }
    return table;
  }();
  std::string out;
  for (const char16_t c : utf8_to_wide(utf8)) out += bytes.at(c);
  return out;
}

std::string client_bank_exchange(const std::vector<Operation>& list) {
  std::string text =
      "1CClientBankExchange\r\nВерсияФормата=1.03\r\nКодировка=Windows\r\nДатаНачала=01.01.2026\r\n"
      "ДатаКонца=31.12.2026\r\nРасчСчет=KZ12722C000012345678\r\nСекцияРасчСчет\r\nДатаНачала=01.01.2026\r\n"
      "РасчСчет=KZ12722C000012345678\r\nНачальныйОстаток=" +
      tenge(opening_tiyn) + "\r\nКонечныйОстаток=" + tenge(closing_of(list)) + "\r\nКонецРасчСчет\r\n";
  for (const auto& operation : list) {
    const bool in = operation.amount > 0;
    std::string name = operation.counterparty.substr(0, operation.counterparty.find('\n'));
    text += "СекцияДокумент=Платежное поручение\r\nНомер=" + operation.number + "\r\nДата=" + operation.date +
            "\r\nСумма=" + tenge(in ? operation.amount : -operation.amount) + "\r\n" +
            (in ? "ДатаПоступило=" : "ДатаСписано=") + operation.date + "\r\nПлательщикСчет=" +
            (in ? operation.iik : "KZ12722C000012345678") + "\r\nПлательщик=" + (in ? name : "ИП Тестов") +
            "\r\nПолучательСчет=" + (in ? "KZ12722C000012345678" : operation.iik) + "\r\nПолучатель=" +
            (in ? "ИП Тестов" : name) + "\r\nНазначениеПлатежа=" + operation.purpose + "\r\nКонецДокумента\r\n";
  }
  return text + "КонецФайла\r\n";
}

// A worksheet as Excel writes one: every cell styled and referenced, rows with
// their spans and heights, empty styled cells in the table's columns.
std::string sheet_xml(const Rows& rows, testing::CellStrings strings, testing::SharedStrings& shared) {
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
        xml += "<c r=\"" + reference + "\" s=\"" + style + "\"><v>" + text + "</v></c>";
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

std::string workbook(const Rows& rows, testing::CellStrings strings) {
  testing::SharedStrings shared;
  const std::string sheet = sheet_xml(rows, strings, shared);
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

// The CSV export holds the operations' own columns only.
Rows csv_rows(const std::vector<Operation>& list) {
  Rows rows = {{"№ документа", "Дата операции", "Дебет", "Кредит", "Назначение платежа"}};
  for (const auto& operation : list) {
    const bool in = operation.amount > 0;
    rows.push_back({operation.number, operation.date + " " + operation.time, in ? "" : tenge(-operation.amount),
                    in ? tenge(operation.amount) : "", operation.purpose});
  }
  return rows;
}

std::string make_file(const std::string& format, int count) {
  const auto list = operations(count);
  if (format == "1c") return to_cp1251(client_bank_exchange(list));
  if (format == "xlsx-shared") return workbook(statement_rows(list), testing::CellStrings::shared);
  if (format == "xlsx-inline") return workbook(statement_rows(list), testing::CellStrings::inline_strings);
  if (format == "csv-utf8") return csv(csv_rows(list));
  return to_cp1251(csv(csv_rows(list)));
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// The high-water mark of this process's own memory since it started (after exec).
long peak_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  }
  return 0;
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
  std::printf("%zu %.6f %.6f %ld\n", rows, cold, warm, peak_kib());
  return 0;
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
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(output.c_str(), "%zu %lf %lf %ld", &figures.rows, &figures.cold, &figures.warm, &figures.peak_kib) != 4) {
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
  std::printf("%-12s %8s %9s %8s %11s %8s %11s %9s\n", "format", "rows", "file MiB", "cold s", "cold rows/s",
              "warm s", "warm rows/s", "peak MiB");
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
      std::printf("%-12s %8zu %9.2f %8.3f %11.0f %8.3f %11.0f %9.1f", format.c_str(), figures.rows, size / 1048576.0,
                  figures.cold, figures.rows / figures.cold, figures.warm, figures.rows / figures.warm,
                  figures.peak_kib / 1024.0);
      if (count == 10'000) {
        small = figures;
      } else {
        std::printf("   x%.1f cold, x%.1f warm of 10,000", figures.cold / small.cold, figures.warm / small.warm);
      }
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  std::filesystem::remove_all(folder);
  return 0;
}
