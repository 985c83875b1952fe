/*
 * Checks the rates, point_rate, owner and profile commands by the entries they leave in the book's
 * settings. Within a test the writes build on one another, so their order matters: a reset or a
 * rename works on what the earlier lines stored. Refusals mostly come first, followed by a check
 * that the setting is still absent. The owner's base is also compared with income, which the tests
 * create through the operation command.
 */
#include <gtest/gtest.h>

#include "application_fixture.h"
#include "core/json_readers.h"

namespace soleprop {
namespace {

class SettingsCommands : public ::testing::Test {
 protected:
  std::string refusal(std::string_view command, const json& payload) {
    return testing::write_refusal(app, command, payload);
  }
  // A key that was not written reads as null, which lets a test tell "nothing stored" from an
  // entry that is stored but empty.
  json setting(const char* key) { return json_value(app.book.settings(), key, nullptr); }
  std::int64_t income(const char* date, const char* amount) {
    return app.write("operation", {{"kind", "income"}, {"amount", amount}, {"date", date}}).at("id");
  }

  // Declared before app, which needs the path of a folder that already exists as an object.
  testing::BookFolder folder;
  Application app{folder.path()};
};

// The year must be four digits: "26" is too short and "2O26" has a letter among them. A manual
// value also needs a reason and a year that has rules.
TEST_F(SettingsCommands, RatesOfAYear) {
  EXPECT_EQ(refusal("rates", {{"year", "26"}}), "Укажите год.");
  EXPECT_EQ(refusal("rates", {{"year", "2O26"}}), "Укажите год.");
  EXPECT_EQ(refusal("rates", {{"year", "2026"}, {"mrp", "4500"}}), "Укажите основание для ручного значения.");
  EXPECT_EQ(refusal("rates", {{"year", "2027"}, {"mrp", "4500"}, {"reason", "приказ"}}),
            "Нет проверенных правил на 2027 год. Добавьте пакет для этого периода.");
  // Only the fact of a refusal matters here, so the text is compared with the marker for no
  // exception.
  EXPECT_NE(refusal("rates", {{"year", "2026"}, {"snr", "7"}, {"reason", "приказ"}}), "<no exception>");
  EXPECT_TRUE(setting("overrides").is_null());

  // Blanks around the year and the value are trimmed, the value stays text, and a name that is no
  // rate is dropped without an error.
  app.write("rates", {{"year", " 2026 "}, {"snr", " 3.5 "}, {"not_a_rate", "1"}, {"reason", "решение маслихата"}});
  EXPECT_EQ(setting("overrides"), json({{"2026", {{"snr", "3.5"}}}}));
  EXPECT_EQ(setting("rate_reasons"), json({{"2026", "решение маслихата"}}));

  // A reset touches its own year only. It needs no reason, and the missing one is stored as empty
  // text.
  app.write("rates", {{"year", "2025"}, {"reset", true}});
  EXPECT_EQ(setting("overrides"), json({{"2026", {{"snr", "3.5"}}}}));
  EXPECT_EQ(setting("rate_reasons"), json({{"2025", ""}, {"2026", "решение маслихата"}}));
  // Reset outweighs a rate sent along with it: "5" is not stored, and the year's entry goes away
  // altogether.
  app.write("rates", {{"year", "2026"}, {"reset", true}, {"snr", "5"}, {"reason", "отмена"}});
  EXPECT_EQ(setting("overrides"), json::object());
  // A reason without rates leaves an empty object for the year, where a reset would remove the
  // key.
  app.write("rates", {{"year", "2026"}, {"reason", "только основание"}});
  EXPECT_EQ(setting("overrides"), json({{"2026", json::object()}}));
}

TEST_F(SettingsCommands, PointRate) {
  EXPECT_EQ(refusal("point_rate", {{"point", ""}, {"year", "2026"}}), "Укажите год и название точки.");
  EXPECT_EQ(refusal("point_rate", {{"point", "Рынок"}, {"year", "26"}}), "Укажите год и название точки.");
  // Values just outside the range. Its ends, 2 and 6, are accepted below, and "0" is a rate out of
  // range, not a request to remove it.
  for (const char* rate : {"1,99", "6,01", "0"}) {
    EXPECT_EQ(refusal("point_rate", {{"point", "Рынок"}, {"year", "2026"}, {"rate", rate}, {"reason", "р"}}),
              "Ставка СНР для точки должна быть от 2 до 6%.")
        << rate;
  }
  EXPECT_EQ(refusal("point_rate", {{"point", "Рынок"}, {"year", "2026"}, {"rate", "3"}}),
            "Укажите основание местной ставки.");

  // Rates are kept as text with a point and two decimals, so "2,5" becomes "2.50". Each round
  // overwrites the rate of the same point.
  const std::pair<const char*, const char*> stored[] = {{"2", "2.00"}, {"2,5", "2.50"}, {"6", "6.00"}};
  for (const auto& [typed, kept] : stored) {
    app.write("point_rate",
              {{"point", "Рынок"}, {"year", " 2026 "}, {"rate", typed}, {"reason", "решение"}, {"city", "Шымкент"}});
    EXPECT_EQ(setting("point_rates")["2026"]["Рынок"], kept);
  }
  EXPECT_EQ(setting("points")["Рынок"]["city"], "Шымкент");
  // An empty rate removes the local rate and needs no reason. The point itself stays, as the
  // rename below relies on it.
  app.write("point_rate", {{"point", "Рынок"}, {"year", "2026"}, {"rate", ""}, {"reason", ""}});
  // The default covers the case where the year's entry is gone together with its last rate.
  EXPECT_FALSE(json_value(setting("point_rates"), "2026", json::object()).contains("Рынок"));
  // A rename must start from a point that still exists under its previous name.
  EXPECT_EQ(refusal("point_rate", {{"point", "Базар"}, {"year", "2026"}, {"previous_point", "Нет такой"}}),
            "Точка уже была изменена. Откройте её карточку заново.");
  app.write("point_rate", {{"point", "Базар"}, {"year", "2026"}, {"previous_point", "Рынок"}});
  EXPECT_TRUE(setting("points").contains("Базар"));
  EXPECT_FALSE(setting("points").contains("Рынок"));
}

// A month is replaced as a whole, never merged: members left out of the payload return to their
// defaults.
TEST_F(SettingsCommands, OwnerMonthIsStoredWholeAndChecked) {
  EXPECT_EQ(refusal("owner", {{"month", "2026-02"}, {"base", "-1"}}), "Укажите неотрицательную базу.");
  EXPECT_EQ(refusal("owner", {{"month", "2026-13"}}), "Укажите действительную дату.");
  EXPECT_EQ(refusal("owner", {{"month", "2027-01"}}),
            "Нет проверенных правил на 2027 год. Добавьте пакет для этого периода.");
  EXPECT_TRUE(setting("owner").is_null());

  // "iit" is not kept among the owner's exemptions, though an employee's accrual does keep it.
  app.write("owner", {{"month", "2026-02"}, {"suspended", true}, {"exemptions", {"opv", "iit", "so"}}});
  // The text "да" is read as true.
  app.write("owner", {{"month", "2026-03"}, {"voluntary_opv", "да"}});
  // The whole setting is compared, so a new member of a month has to be added here too.
  EXPECT_EQ(setting("owner"), json({{"2026-02",
                                     {{"base", 0},
                                      {"exemptions", {"opv", "so"}},
                                      {"suspended", true},
                                      {"voluntary_opv", false},
                                      {"voluntary_opvr", false}}},
                                    {"2026-03",
                                     {{"base", 0},
                                      {"exemptions", json::array()},
                                      {"suspended", false},
                                      {"voluntary_opv", true},
                                      {"voluntary_opvr", false}}}}));
  // With nothing but the month given, February's suspension is cleared, and March keeps its own
  // values.
  app.write("owner", {{"month", "2026-02"}});
  EXPECT_EQ(setting("owner")["2026-02"]["suspended"], false);
  EXPECT_EQ(setting("owner")["2026-03"]["voluntary_opv"], true);
}

// The base may not exceed the month's income: with 100000 received, 150000 is refused and 90000 is
// accepted.
TEST_F(SettingsCommands, OwnerBaseIsCheckedAgainstTheIncomeTheCalculationUses) {
  income("2026-04-10", "100000");
  EXPECT_EQ(refusal("owner", {{"month", "2026-04"}, {"base", "150000"}}),
            "Выбранная база ИП превышает доход за месяц.");
  EXPECT_NO_THROW(app.write("owner", {{"month", "2026-04"}, {"base", "90000"}}));

  // A second copy of the same bank credit does not count twice: a base that
  // only the copy would carry is refused here rather than failing the month later.
  const std::int64_t first = income("2026-05-10", "100000");
  const std::int64_t second = income("2026-05-10", "100000");
  // Until this call the two credits are separate income, and their sum of 200000 would carry the
  // base of 150000.
  testing::make_bank_repeat(folder.path(), first, second);
  EXPECT_EQ(refusal("owner", {{"month", "2026-05"}, {"base", "150000"}}),
            "Выбранная база ИП превышает доход за месяц.");
  EXPECT_FALSE(setting("owner").contains("2026-05"));
}

TEST_F(SettingsCommands, ProfileChecks) {
  // A payload that passes, with an amount typed with a space and a decimal comma. Each case below
  // spoils it through with.
  const json good = {{"name", "ИП Тест"},
                     {"iin", "900101300123"},
                     {"opening_date", "2026-01-01"},
                     {"opening_bank", "1 000,50"},
                     {"rules_url", testing::closed_rules_url}};
  auto with = [&](json extra) {
    json payload = good;
    payload.update(extra);
    return payload;
  };
  EXPECT_EQ(refusal("profile", with({{"iin", "90010130012"}})), "ИИН должен содержать 12 цифр.");
  EXPECT_EQ(refusal("profile", with({{"owner_birth", "1990-02-30"}})), "Укажите действительную дату.");
  // The bank amount is emptied as well, so the cash amount alone calls for the date.
  EXPECT_EQ(refusal("profile", with({{"opening_date", ""}, {"opening_cash", "100"}, {"opening_bank", ""}})),
            "Для начальных остатков укажите дату.");
  EXPECT_NE(refusal("profile", with({{"opening_bank", "сто"}})), "<no exception>");
  for (const char* url : {"HTTPS://rules.example.kz", "http://rules.example.kz", "https:/", "ftp://x"}) {
    EXPECT_EQ(refusal("profile", with({{"rules_url", url}})), "Адрес пакета должен начинаться с https://.") << url;
  }
  EXPECT_EQ(json_text(setting("profile"), "name", ""), "");

  app.write("profile", with({{"iin", ""}, {"city", "  Шымкент  "}, {"unknown_key", "x"}}));
  const json profile = setting("profile");
  // The profile has the same members whatever was sent: unknown_key is dropped, and missing ones
  // such as legal_name are filled with empty text.
  EXPECT_EQ(profile.size(), 18u);
  EXPECT_EQ(profile["city"], "Шымкент");
  EXPECT_EQ(profile["iin"], "");
  // Opening amounts stay as they were typed and are not turned into numbers here.
  EXPECT_EQ(profile["opening_bank"], "1 000,50");
  EXPECT_EQ(profile["legal_name"], "");
}

// Benefits left out of the payload keep the stored periods; an empty list, being given, clears
// them.
TEST_F(SettingsCommands, ProfileKeepsStoredPeriodsUnlessGiven) {
  const json periods = {{"periods", json::array({{{"kind", "pension_age"}, {"from", "2026-01-01"}, {"to", ""}}})}};
  app.write("profile", {{"name", "ИП"}, {"benefits", periods}});
  const json stored = setting("profile")["benefits"];
  ASSERT_EQ(stored["periods"].size(), 1u);
  app.write("profile", {{"name", "ИП 2"}});
  EXPECT_EQ(setting("profile")["benefits"], stored);
  app.write("profile", {{"name", "ИП 3"}, {"benefits", {{"periods", json::array()}}}});
  EXPECT_EQ(setting("profile")["benefits"]["periods"], json::array());
}

}  // namespace
}  // namespace soleprop
