#include <gtest/gtest.h>

#include "book_fixture.h"
#include "storage/points_store.h"

namespace soleprop {
namespace {

using testing::BookFolder;
using testing::thrown_text;

using Rows = std::vector<std::vector<std::string>>;

TEST(SettingsStore, AProfileWrittenWithoutItsPeriodsKeepsTheStoredOnes) {
  BookFolder book;
  book.book->write_settings({{"profile", {{"name", "ИП"}, {"benefits", json::array({1})}, {"disability", 2}}}});
  book.book->write_settings({{"profile", {{"name", "ИП Б"}}}});
  EXPECT_EQ(book.book->settings()["profile"], json::parse(R"({"benefits":[1],"disability":2,"name":"ИП Б"})"));
  book.book->write_settings({{"profile", {{"benefits", json::array()}}}});
  EXPECT_EQ(book.book->settings()["profile"], json::parse(R"({"benefits":[],"disability":2})"));
  // Only the profile keeps members.
  book.book->write_settings({{"owner", {{"benefits", 1}}}});
  book.book->write_settings({{"owner", json::object()}});
  EXPECT_EQ(book.book->settings()["owner"], json::object());
  EXPECT_EQ(book.raw().rows("SELECT subject,before,after FROM audit WHERE subject='profile' ORDER BY id"),
            (Rows{{"profile", "", R"({"benefits":[1],"disability":2,"name":"ИП"})"},
                  {"profile", R"({"benefits":[1],"disability":2,"name":"ИП"})",
                   R"({"benefits":[1],"disability":2,"name":"ИП Б"})"},
                  {"profile", R"({"benefits":[1],"disability":2,"name":"ИП Б"})", R"({"benefits":[],"disability":2})"}}));
}

TEST(SettingsStore, EveryKeyGivenIsWrittenAndAuditedInKeyOrder) {
  BookFolder book;
  book.book->write_settings(json::object());
  EXPECT_EQ(book.raw().count("audit"), 0);
  book.book->write_settings({{"points", {{"А", json::object()}}}});
  book.book->write_settings({{"points", {{"А", json::object()}}}});
  EXPECT_EQ(book.raw().value("SELECT COUNT(*) FROM audit WHERE before=after"), "1");
  book.book->update_settings([](const json& current) {
    EXPECT_EQ(current, json::parse(R"({"points":{"А":{}}})"));
    return json{{"rate_reasons", {{"2026", "приказ"}}}, {"overrides", {{"2026", {{"mrp", 4325}}}}}};
  });
  EXPECT_EQ(book.raw().rows("SELECT subject FROM audit WHERE id>2 ORDER BY id"), (Rows{{"overrides"}, {"rate_reasons"}}));
  EXPECT_EQ(thrown_text<std::runtime_error>([&] {
              book.book->update_settings([](const json&) -> json { throw std::runtime_error("отказ"); });
            }),
            "отказ");
  EXPECT_EQ(book.raw().count("audit"), 4);
  book.raw().exec("UPDATE settings SET value='{' WHERE id='points'");
  EXPECT_NE(thrown_text<json::parse_error>([&] { book.book->settings(); }), "<no exception>");
}

class PointsStore : public ::testing::Test {
 protected:
  json setting(const char* key) { return book.book->settings().value(key, json()); }
  std::string fails(const std::function<void()>& action) { return thrown_text<std::runtime_error>(action); }
  BookFolder book;
  const std::string taken = "Такое название точки уже используется.";
};

TEST_F(PointsStore, NewPointsWithAndWithoutARate) {
  book.book->save_point("М", "2026", "", "", json::object(), std::string());
  EXPECT_EQ(setting("points"), json::parse(R"({"М":{}})"));
  EXPECT_EQ(setting("point_rates"), json::parse(R"({"2026":{}})"));
  EXPECT_EQ(setting("point_rate_reasons"), json::parse(R"({"2026":{}})"));
  book.book->save_point("Н", "2026", "3.00", "решение маслихата", json::object(), std::string());
  EXPECT_EQ(setting("points"), json::parse(R"({"М":{}})"));
  EXPECT_EQ(setting("point_rates"), json::parse(R"({"2026":{"Н":"3.00"}})"));
  EXPECT_EQ(setting("point_rate_reasons"), json::parse(R"({"2026":{"Н":"решение маслихата"}})"));
  EXPECT_EQ(fails([&] { book.book->save_point("Н", "2026", "", "", {{"city", "x"}}, std::string()); }), taken);
  EXPECT_EQ(fails([&] { book.book->save_point("М", "2027", "", "", json::object(), std::string()); }), taken);
  // Without a previous name nothing is checked: a rate for a name and requisites merged in.
  book.book->save_point("М", "2027", "2.00", "р", {{"city", "Астана"}}, std::nullopt);
  book.book->save_point("М", "2027", "", "", {{"ugd", "620"}}, std::nullopt);
  EXPECT_EQ(setting("points"), json::parse(R"({"М":{"city":"Астана","ugd":"620"}})"));
  EXPECT_EQ(setting("point_rates"), json::parse(R"({"2026":{"Н":"3.00"},"2027":{}})"));
  EXPECT_EQ(book.raw().rows("SELECT subject FROM audit WHERE id<=3 ORDER BY id"),
            (Rows{{"point_rate_reasons"}, {"point_rates"}, {"points"}}));
}

TEST_F(PointsStore, ARenameCarriesTheNewNameEverywhere) {
  book.book->save_point("А", "2026", "3.00", "р26", {{"city", "Астана"}}, std::string());
  book.book->save_point("А", "2025", "2.00", "р25", json::object(), std::nullopt);
  book.book->write_settings({{"profile", {{"point", "А"}}}});
  for (const char* point : {"А", "А", "В", "А"}) book.book->save("operations", {{"point", point}}, 0, false);
  book.book->save("employees", {{"point", "А"}}, 0, false);
  const auto audit_before = book.raw().count("audit");

  book.book->save_point("Б", "2026", "3.00", "р26", json::object(), std::string("А"));
  EXPECT_EQ(setting("points"), json::parse(R"({"Б":{"city":"Астана"}})"));
  EXPECT_EQ(setting("point_rates"), json::parse(R"({"2025":{"Б":"2.00"},"2026":{"Б":"3.00"}})"));
  EXPECT_EQ(setting("point_rate_reasons"), json::parse(R"({"2025":{"Б":"р25"},"2026":{"Б":"р26"}})"));
  EXPECT_EQ(setting("profile"), json::parse(R"({"point":"Б"})"));
  EXPECT_EQ(book.raw().rows("SELECT payload FROM operations ORDER BY id"),
            (Rows{{R"({"point":"Б"})"}, {R"({"point":"Б"})"}, {R"({"point":"В"})"}, {R"({"point":"Б"})"}}));
  EXPECT_EQ(book.raw().rows("SELECT subject,before,after FROM audit WHERE id>" + std::to_string(audit_before) +
                            " ORDER BY id"),
            (Rows{{"operations:1", R"({"point":"А"})", R"({"point":"Б"})"},
                  {"operations:2", R"({"point":"А"})", R"({"point":"Б"})"},
                  {"operations:4", R"({"point":"А"})", R"({"point":"Б"})"},
                  {"employees:1", R"({"point":"А"})", R"({"point":"Б"})"},
                  {"point_rate_reasons", R"({"2025":{"А":"р25"},"2026":{"А":"р26"}})",
                   R"({"2025":{"Б":"р25"},"2026":{"Б":"р26"}})"},
                  {"point_rates", R"({"2025":{"А":"2.00"},"2026":{"А":"3.00"}})",
                   R"({"2025":{"Б":"2.00"},"2026":{"Б":"3.00"}})"},
                  {"points", R"({"А":{"city":"Астана"}})", R"({"Б":{"city":"Астана"}})"},
                  {"profile", R"({"point":"А"})", R"({"point":"Б"})"}}));

  EXPECT_EQ(fails([&] { book.book->save_point("Г", "2026", "", "", json::object(), std::string("А")); }),
            "Точка уже была изменена. Откройте её карточку заново.");
  // A name that only records use is refused, and nothing changes.
  const auto audit_rows = book.raw().count("audit");
  EXPECT_EQ(fails([&] { book.book->save_point("В", "2026", "", "", json::object(), std::string("Б")); }), taken);
  EXPECT_EQ(book.raw().count("audit"), audit_rows);
  EXPECT_EQ(book.raw().value("SELECT payload FROM operations WHERE id=1"), R"({"point":"Б"})");
  book.book->write_settings({{"profile", {{"point", "Д"}}}});
  EXPECT_EQ(fails([&] { book.book->save_point("Д", "2026", "", "", json::object(), std::string("Б")); }), taken);
}

TEST_F(PointsStore, AnEmptyRateRemovesOnlyThatYear) {
  book.book->save_point("А", "2026", "3.00", "р26", json::object(), std::nullopt);
  book.book->save_point("А", "2025", "2.00", "р25", json::object(), std::nullopt);
  book.book->save_point("А", "2026", "", "ignored", json::object(), std::string("А"));
  EXPECT_EQ(setting("point_rates"), json::parse(R"({"2025":{"А":"2.00"},"2026":{}})"));
  EXPECT_EQ(setting("point_rate_reasons"), json::parse(R"({"2025":{"А":"р25"},"2026":{}})"));
}

TEST(PointNames, UseAndRename) {
  const json points = {{"А", json::object()}};
  const json rates = {{"2026", {{"Б", "3"}}}, {"2025", "not an object"}};
  EXPECT_TRUE(point_name_used(points, rates, "А"));
  EXPECT_TRUE(point_name_used(points, rates, "Б"));
  EXPECT_FALSE(point_name_used(points, rates, "not an object"));
  EXPECT_FALSE(point_name_used(json(), json(), "А"));
  json object = {{"a", 1}, {"b", 2}};
  rename_member(object, "a", "b");
  EXPECT_EQ(object, json::parse(R"({"b":1})"));
  rename_member(object, "x", "y");
  json text = "a";
  rename_member(text, "a", "b");
  EXPECT_EQ(object, json::parse(R"({"b":1})"));
  EXPECT_EQ(text, "a");
}

}  // namespace
}  // namespace soleprop
