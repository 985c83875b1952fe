/*
 * Checks how the data folder is picked from the start arguments and the local folder, and which
 * argument lists are refused with an error text.
 */
#include "core/data_folder.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace soleprop {
namespace {

using testing::thrown_text;

TEST(DataFolder, DefaultAndCommandLine) {
  const std::filesystem::path local = "/home/u/.local/share";
  EXPECT_EQ(choose_data_folder({}, local), local / "Tamerix");
  EXPECT_EQ(choose_data_folder({"--data", "D"}, local), "D");
  // The last --data wins, and no local folder is needed once one is given.
  EXPECT_EQ(choose_data_folder({"--data", "A", "--data", "B"}, std::nullopt), "B");
  EXPECT_EQ(choose_data_folder({"--data", "Папка с данными"}, std::nullopt), "Папка с данными");
}

TEST(DataFolder, Refusals) {
  const std::filesystem::path local = "/l";
  // The option must match exactly, letter case included, and have a value. A stray word is refused
  // even after a complete pair.
  const QStringList bad[] = {{"--data"}, {"--DATA", "D"}, {"-data", "D"}, {"D"}, {"--data", "A", "x"}};
  for (const QStringList& arguments : bad) {
    EXPECT_EQ(thrown_text<std::runtime_error>([&] { choose_data_folder(arguments, local); }),
              "Неизвестный параметр запуска.")
        << arguments.join(' ').toStdString();
  }
  EXPECT_EQ(thrown_text<std::runtime_error>([&] {
              choose_data_folder({"--data", ""}, local);
            }),
            "Не удалось найти папку данных Windows.");
  // Without an option the local folder is the only source, so its absence is an error.
  EXPECT_EQ(thrown_text<std::runtime_error>([&] { choose_data_folder({}, std::nullopt); }),
            "Не удалось найти папку данных Windows.");
}

}  // namespace
}  // namespace soleprop
