// libFuzzer target: any bytes as a statement file. The first byte chooses the
// kind and the column settings; the rest is the file. A refusal is a
// std::runtime_error; any other exception, a crash, a leak or a hang is a fault.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "import/statement_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  soleprop::json settings;
  switch ((choice >> 1) & 3) {
    case 1:
      settings = {{"date", 0}, {"amount", 1}, {"description", 2}};
      break;
    case 2:
      settings = {{"date", "Дата"}, {"incoming", "Кредит"}, {"outgoing", "Дебет"}, {"point", ""}};
      break;
    case 3:
      settings = soleprop::json::object();
      break;
    default:
      break;
  }
  try {
    soleprop::read_statement(file, "fuzz", (choice & 1) ? "pos" : "bank", settings);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
