#include "statement_fixtures.h"

#include "core/utf_conversion.h"
#include "import/xlsx_builder.h"
#include "platform/code_pages.h"

namespace soleprop::testing {
namespace {

std::string utf16_little_endian(const std::string& utf8) {
  std::string bytes;
  for (const char16_t c : utf8_to_wide(utf8)) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// Single-byte bytes of a UTF-8 text whose characters the code page holds.
std::string single_byte(const std::string& utf8, bool cp866) {
  std::string bytes;
  for (const char16_t c : utf8_to_wide(utf8)) {
    for (int b = 0; b < 256; ++b) {
      const std::string one(1, static_cast<char>(b));
      if ((cp866 ? platform::decode_cp866(one) : platform::decode_cp1251(one))[0] == c) {
        bytes += one;
        break;
      }
    }
  }
  return bytes;
}

const std::vector<std::vector<std::string>> bank_rows = {
    {"Выписка по счету KZ12722C000012345678"},
    {"Период: 01.01.2025 - 31.01.2025"},
    {"Входящий остаток на 01.01.2025", "1 000,00"},
    {"Дата операции", "Дебет", "Кредит", "Назначение платежа", "Номер документа"},
    {"02.01.2025 10:15:00", "", "700,00", "Выплата Kaspi Pay за 01.01.2025", "11"},
    {"03.01.2025", "200,00", "", "Аренда помещения", "12"},
    {"04.01.2025", "1,50", "", "Комиссия за обслуживание счета", "13"},
    {"Итого обороты", "201,50", "700,00"},
    {"Исходящий остаток на 31.01.2025", "1 498,50"},
};

const std::vector<std::vector<std::string>> pos_rows = {
    {"Отчёт по продажам"},
    {"Дата и время", "Тип операции", "Сумма операции", "Способ оплаты", "Торговая точка", "Статус", "Комиссия"},
    {"45658.5", "Продажа", "1500", "Kaspi QR", "Магазин 1", "Оплачено", "-15"},
    {"45658.75", "Возврат", "-500", "Kaspi Gold", "Магазин 1", "Оплачено", "5"},
    {"45659", "Продажа", "800", "Наличные", "Магазин 2", "Ожидает оплаты", "0"},
};

std::string delimited(const std::vector<std::vector<std::string>>& rows, char delimiter) {
  std::string text;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i != 0) text += delimiter;
      text += row[i].find(delimiter) == std::string::npos ? row[i] : "\"" + row[i] + "\"";
    }
    text += "\r\n";
  }
  return text;
}

std::string html(const std::vector<std::vector<std::string>>& rows) {
  std::string page = "<html><head><meta charset=\"utf-8\"></head><body><table border=1>\n";
  for (const auto& row : rows) {
    page += "<tr>";
    for (const auto& cell : row) page += "<td>" + cell + "</td>";
    page += "</tr>\n";
  }
  return page + "</table></body></html>\n";
}

const char* const client_bank_exchange =
    "1CClientBankExchange\r\nВерсияФормата=1.03\r\nКодировка=Windows\r\nСекцияРасчСчет\r\n"
    "РасчСчет=KZ12722C000012345678\r\nНачальныйОстаток=1000.00\r\nКонечныйОстаток=1498.50\r\nКонецРасчСчет\r\n"
    "СекцияДокумент=Платежное поручение\r\nНомер=11\r\nДата=02.01.2025\r\nСумма=700.00\r\n"
    "ДатаПоступило=02.01.2025\r\nПолучательИИК=KZ12722C000012345678\r\n"
    "НазначениеПлатежа=Выплата Kaspi Pay за 01.01.2025\r\nКонецДокумента\r\n"
    "СекцияДокумент=Платежное поручение\r\nНомер=12\r\nДата=03.01.2025\r\nСуммаРасход=201.50\r\n"
    "НазначениеПлатежа=Аренда помещения\r\nКонецДокумента\r\nКонецФайла\r\n";

}  // namespace

std::vector<StatementFixture> statement_fixtures() {
  return {
      {"bank.csv", "bank", delimited(bank_rows, ';'), 3},
      {"bank-utf16.txt", "bank", utf16_little_endian(delimited(bank_rows, '\t')), 3},
      {"pos-cp1251.csv", "pos", single_byte(delimited(pos_rows, ','), false), 2},
      {"bank.html", "bank", html(bank_rows), 3},
      {"kl_to_1c.txt", "bank", single_byte(client_bank_exchange, false), 2},
      {"bank-cp866.txt", "bank", single_byte(delimited(bank_rows, '|'), true), 3},
      {"bank.xlsx", "bank", make_xlsx({{"Инструкция", {{"Выгрузка"}}}, {"Выписка", bank_rows}}), 3},
      {"pos.xlsx", "pos", make_xlsx({{"Продажи", pos_rows}}, CellStrings::inline_strings, true), 2},
  };
}

}  // namespace soleprop::testing
