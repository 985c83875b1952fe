/*
 * Builds a repeatable list of account operations for 2026 and renders it in several layouts. The
 * list from operations() goes either to statement_rows() or csv_rows(), whose cells csv() can join
 * into text, or to client_bank_exchange(), which writes key=value lines directly. Amounts stay
 * signed integer tiyn until tenge() prints them, and each layout turns the sign into a debit or
 * credit side. Text is UTF-8 until to_cp1251(), which a caller applies last to the finished text.
 */
#pragma once
// Kaspi-like statements of the current account for the benchmarks: the same
// year of operations as delimited text, 1C client-bank exchange text or the
// rows of a workbook.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/utf_conversion.h"
#include "platform/code_pages.h"

namespace soleprop::bench {

using Rows = std::vector<std::vector<std::string>>;

// In tiyn, a hundredth of a tenge: tenge() prints it as 1250000.00.
inline constexpr std::int64_t opening_tiyn = 125'000'000;

// Indexed by the kind drawn in operations(), so the number of entries must match its modulus of 8,
// and entries 0 and 2 must stay the incoming ones.
inline const char* const purposes[] = {
    "Выплата Kaspi Pay за {d}",  "Комиссия за обслуживание", "Оплата от покупателя № {n}", "Аренда помещения",
    "Инкассация выручки",        "Оплата за товар № {n}",     "Личные средства ИП",          "Услуги связи",
};

// Replaces the first occurrence only; a text without the placeholder comes back unchanged, so
// every purpose can go through both substitutions.
inline std::string replace(std::string text, const std::string& what, const std::string& with) {
  if (const auto at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

inline std::string two(int value) {
  std::string text = std::to_string(value);
  if (value < 10) text.insert(text.begin(), '0');
  return text;
}

// The sign is set apart before dividing, because -50 / 100 is 0 and would lose it: -50 gives
// "-0.50".
inline std::string tenge(std::int64_t tiyn) {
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
  // Tiyn, positive for a credit and negative for a debit.
  std::int64_t amount;
  // The name, a line feed, then the ИИН/БИН line.
  std::string counterparty;
  std::string iik;
  std::string purpose;
};

// The same operations for every format: credits are payouts and customer payments,
// debits fees, rent, goods and the rest.
inline std::vector<Operation> operations(int count) {
  std::vector<Operation> list;
  list.reserve(static_cast<std::size_t>(count));
  std::uint32_t seed = 20260901;
  for (int i = 0; i < count; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, so the fixed seed gives the same sequence on every
    // run. The draws below shift the low bits away, since those repeat with short periods in such
    // a generator.
    seed = seed * 1103515245u + 12345u;
    const int kind = static_cast<int>((seed >> 16) % 8);
    // Spreads the list evenly over the year in date order: of 2000 operations, number 1000 gets
    // 182, hence day 183, which the loop below turns into 02.07.
    const int day_of_year = i * 365 / count;
    int month = 1;
    int day = day_of_year + 1;
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    while (day > lengths[month - 1]) day -= lengths[month++ - 1];
    const std::string date = two(day) + "." + two(month) + ".2026";
    const int second = static_cast<int>((seed >> 8) % 86400);
    // From 1.00 to 500000.99 tenge; never zero, so the sign alone tells credit from debit.
    const std::int64_t value = 100 + static_cast<std::int64_t>((seed >> 4) % 50'000'000);
    const bool credit = kind == 0 || kind == 2;
    // A payout names the day before it, except on the first of a month, where its own date is used
    // to avoid stepping back a month.
    std::string purpose = replace(purposes[kind], "{d}", day > 1 ? two(day - 1) + "." + two(month) + ".2026" : date);
    purpose = replace(purpose, "{n}", std::to_string(1000 + i % 9000));
    list.push_back({std::to_string(100000 + i), date, two(second / 3600) + ":" + two(second / 60 % 60) + ":" + two(second % 60),
                    credit ? value : -value, kind == 0 ? "АО «Kaspi Bank»\nИИН/БИН 971240001315"
                                                       : "ТОО «Ромашка " + std::to_string(i % 500) + "»\nИИН/БИН 080340012345",
                    "KZ" + std::to_string(10 + i % 89) + "722C0000" + std::to_string(10000000 + i % 500), purpose});
  }
  return list;
}

// Shared by the workbook rows and the exchange text, so both state the same closing balance.
inline std::int64_t closing_of(const std::vector<Operation>& list) {
  std::int64_t total = opening_tiyn;
  for (const auto& operation : list) total += operation.amount;
  return total;
}

inline Rows statement_rows(const std::vector<Operation>& list) {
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
    // Exactly one of the two amount cells is filled, and without a sign: the column carries the
    // direction.
    rows.push_back({operation.number, operation.date + " " + operation.time, in ? "" : tenge(-operation.amount),
                    in ? tenge(operation.amount) : "", operation.counterparty, operation.iik, "CASPKZKA", "190",
                    operation.purpose});
  }
  // Empty second cell keeps the totals under the debit and credit columns.
  rows.push_back({"Итого обороты:", "", tenge(debit), tenge(credit)});
  rows.push_back({"Исходящий остаток:", "", tenge(closing_of(list)), "", "KZT"});
  return rows;
}

// Quotes a cell holding a separator, a quote or a line feed, doubling inner quotes: a"b becomes
// "a""b".
inline std::string csv_cell(const std::string& text) {
  if (text.find_first_of(";\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

inline std::string csv(const Rows& rows) {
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

inline std::string to_cp1251(const std::string& utf8) {
  // Inverts the decoder once, on the first call, by decoding each of the 256 byte values.
  static const std::map<char16_t, char> bytes = [] {
    std::map<char16_t, char> table;
    for (int b = 0; b < 256; ++b) {
      const std::string one(1, static_cast<char>(b));
      table[platform::decode_cp1251(one)[0]] = static_cast<char>(b);
    }
    return table;
  }();
  std::string out;
  // Throws std::out_of_range for a character that no byte decodes to.
  for (const char16_t c : utf8_to_wide(utf8)) out += bytes.at(c);
  return out;
}

inline std::string client_bank_exchange(const std::vector<Operation>& list) {
  std::string text =
      "1CClientBankExchange\r\nВерсияФормата=1.03\r\nКодировка=Windows\r\nДатаНачала=01.01.2026\r\n"
      "ДатаКонца=31.12.2026\r\nРасчСчет=KZ12722C000012345678\r\nСекцияРасчСчет\r\nДатаНачала=01.01.2026\r\n"
      "РасчСчет=KZ12722C000012345678\r\nНачальныйОстаток=" +
      tenge(opening_tiyn) + "\r\nКонечныйОстаток=" + tenge(closing_of(list)) + "\r\nКонецРасчСчет\r\n";
  for (const auto& operation : list) {
    const bool in = operation.amount > 0;
    // The format holds one key per line, so only the name before the line feed is kept.
    std::string name = operation.counterparty.substr(0, operation.counterparty.find('\n'));
    // The amount is unsigned here too; direction shows in the date key and in which side, payer or
    // recipient, holds the own account.
    text += "СекцияДокумент=Платежное поручение\r\nНомер=" + operation.number + "\r\nДата=" + operation.date +
            "\r\nСумма=" + tenge(in ? operation.amount : -operation.amount) + "\r\n" +
            (in ? "ДатаПоступило=" : "ДатаСписано=") + operation.date + "\r\nПлательщикСчет=" +
            (in ? operation.iik : "KZ12722C000012345678") + "\r\nПлательщик=" + (in ? name : "ИП Тестов") +
            "\r\nПолучательСчет=" + (in ? "KZ12722C000012345678" : operation.iik) + "\r\nПолучатель=" +
            (in ? "ИП Тестов" : name) + "\r\nНазначениеПлатежа=" + operation.purpose + "\r\nКонецДокумента\r\n";
  }
  return text + "КонецФайла\r\n";
}

// The CSV export holds the operations' own columns only.
inline Rows csv_rows(const std::vector<Operation>& list) {
  // No title, balance or total rows, so the column names are the first line.
  Rows rows = {{"№ документа", "Дата операции", "Дебет", "Кредит", "Назначение платежа"}};
  for (const auto& operation : list) {
    const bool in = operation.amount > 0;
    rows.push_back({operation.number, operation.date + " " + operation.time, in ? "" : tenge(-operation.amount),
                    in ? tenge(operation.amount) : "", operation.purpose});
  }
  return rows;
}


}  // namespace soleprop::bench
