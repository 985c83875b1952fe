/*
 * Checks how a book keeps its settings as JSON texts, one row per key, and how saving a point
 * changes several of these rows together. Changes go in through write_settings, update_settings or
 * save_point and are read back through settings() or, where the exact text and the audit rows
 * matter, through raw SQL. A text that cannot be used reads as absent, yet a write must not wipe
 * it by accident, and the tests on points rely on the same rule. A rename must also reach the
 * operations and employees that carry the name.
 */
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
  // benefits and disability are carried over when a write leaves them out, but the name is not, so
  // it disappears here. An empty list counts as given and replaces the stored one.
  book.book->write_settings({{"profile", {{"benefits", json::array()}}}});
  EXPECT_EQ(book.book->settings()["profile"], json::parse(R"({"benefits":[],"disability":2})"));
  // Only the profile keeps members.
  book.book->write_settings({{"owner", {{"benefits", 1}}}});
  book.book->write_settings({{"owner", json::object()}});
  EXPECT_EQ(book.book->settings()["owner"], json::object());
  // An empty before marks a key that had no row yet. The after text is what was stored,
  // carried-over members included, not what the caller passed.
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
  // Writing an equal value still adds an audit row, the one whose before and after are the same.
  book.book->write_settings({{"points", {{"А", json::object()}}}});
  EXPECT_EQ(book.raw().value("SELECT COUNT(*) FROM audit WHERE before=after"), "1");
  book.book->update_settings([](const json& current) {
    EXPECT_EQ(current, json::parse(R"({"points":{"А":{}}})"));
    return json{{"rate_reasons", {{"2026", "приказ"}}}, {"overrides", {{"2026", {{"mrp", 4325}}}}}};
  });
  // The callback listed rate_reasons first, but the audit follows key order. Ids 1 and 2 belong to
  // the two writes of points above.
  EXPECT_EQ(book.raw().rows("SELECT subject FROM audit WHERE id>2 ORDER BY id"), (Rows{{"overrides"}, {"rate_reasons"}}));
  EXPECT_EQ(thrown_text<std::runtime_error>([&] {
              book.book->update_settings([](const json&) -> json { throw std::runtime_error("отказ"); });
            }),
            "отказ");
  // Two rows from the points and two from the update make 4; the callback that threw added none.
  EXPECT_EQ(book.raw().count("audit"), 4);
}

// Texts another program may leave in a row: none parses as JSON.
const char* const unreadable[] = {"{", "", "{\"2026-01\":{\"income\":1e999}}", "1e999", "\"\\ud800\"",
                                  "{\"a\":\"\xC3\"}", "[1,]"};

// A value that does not parse, or that is not an object where the program
// keeps one, reads as absent and is named; the other rows read as stored.
TEST(SettingsStore, ADamagedValueIsLeftOutAndNamed) {
  const std::vector<std::string> book_keys = {"overrides",   "owner",  "point_rate_reasons", "point_rates",
                                              "points",      "profile", "rate_reasons"};
  std::vector<std::string> damaged_texts(std::begin(unreadable), std::end(unreadable));
  for (const char* wrong_type : {"[]", "5", "\"x\"", "true"}) damaged_texts.push_back(wrong_type);
  for (const std::string& key : book_keys) {
    BookFolder book;
    for (const std::string& text : damaged_texts) {
      // Writing both keys anew in each round repairs what the round before damaged when the key
      // under test is one of them.
      book.book->write_settings({{"profile", {{"name", "ИП"}}}, {"points", {{"А", json::object()}}}});
      book.raw().exec("INSERT OR REPLACE INTO settings VALUES('" + key + "','" + text + "')");
      std::vector<std::string> damaged;
      const json settings = book.book->settings(&damaged);
      EXPECT_EQ(damaged, std::vector<std::string>{key}) << key << " = " << text;
      EXPECT_FALSE(settings.contains(key)) << key << " = " << text;
      // With owner damaged, profile and points remain, which makes 2; with profile damaged, points
      // alone remains, which makes 1.
      EXPECT_EQ(settings.size(), key == "profile" || key == "points" ? 1u : 2u) << key << " = " << text;
    }
  }
  // A key of another program may hold any value, but it must parse; a null
  // reads as null, as the readers take it for absent anyway.
  BookFolder book;
  book.raw().exec("INSERT INTO settings VALUES('other','[5]'),('broken','{'),('owner','null'),('empty','')");
  std::vector<std::string> damaged;
  EXPECT_EQ(book.book->settings(&damaged), json::parse(R"({"other":[5],"owner":null})"));
  EXPECT_EQ(damaged, (std::vector<std::string>{"broken", "empty"}));
  EXPECT_NO_THROW(book.book->settings());
}

// Writing a damaged key replaces it, its text kept in the audit row; a write
// of an empty object, which is all its readers saw, leaves it as it is.
TEST(SettingsStore, AWriteReplacesADamagedValueAndAnEmptyOneLeavesIt) {
  BookFolder book;
  // Both texts lack their last closing brace, so neither parses, yet a person can still read the
  // figures in them.
  const std::string owner = R"({"2026-01":{"income":1e999},"2026-02":{"base":5})";
  const std::string profile = R"({"name":"ИП","benefits":[1])";
  book.raw().exec("INSERT INTO settings VALUES('owner','" + owner + "'),('profile','" + profile + "')");
  // Over a readable value an empty object is a real write, as the first test shows with owner.
  // Here both ways of writing must skip the row and its audit entry, or the damaged text would be
  // replaced by nothing.
  book.book->write_settings({{"owner", json::object()}});
  book.book->update_settings([](const json&) { return json{{"owner", json::object()}}; });
  EXPECT_EQ(book.raw().value("SELECT value FROM settings WHERE id='owner'"), owner);
  EXPECT_EQ(book.raw().count("audit"), 0);

  book.book->write_settings({{"owner", {{"2026-03", {{"base", 1}}}}}, {"profile", {{"name", "ИП Б"}}}});
  // Nothing of the damaged profile is carried over, its periods included.
  EXPECT_EQ(book.book->settings(), json::parse(R"({"owner":{"2026-03":{"base":1}},"profile":{"name":"ИП Б"}})"));
  EXPECT_EQ(book.raw().rows("SELECT subject,before,after FROM audit ORDER BY id"),
            (Rows{{"owner", owner, R"({"2026-03":{"base":1}})"}, {"profile", profile, R"({"name":"ИП Б"})"}}));
}

class PointsStore : public ::testing::Test {
 protected:
  json setting(const char* key) { return book.book->settings().value(key, json()); }
  std::string fails(const std::function<void()>& action) { return thrown_text<std::runtime_error>(action); }
  BookFolder book;
  const std::string taken = "Такое название точки уже используется.";
};

TEST_F(PointsStore, NewPointsWithAndWithoutARate) {
  // The last argument selects the check: an empty text means a new point whose name must be free,
  // a name means an edit or rename of that point, and nullopt means no check. With neither rate
  // nor requisites the point still gets an empty entry in points, or its name would be stored
  // nowhere.
  book.book->save_point("М", "2026", "", "", json::object(), std::string());
  EXPECT_EQ(setting("points"), json::parse(R"({"М":{}})"));
  EXPECT_EQ(setting("point_rates"), json::parse(R"({"2026":{}})"));
  EXPECT_EQ(setting("point_rate_reasons"), json::parse(R"({"2026":{}})"));
  book.book->save_point("Н", "2026", "3.00", "решение маслихата", json::object(), std::string());
  // Н has a rate but no requisites, so the rate tables alone record it; that is enough for the
  // name to count as taken below.
  EXPECT_EQ(setting("points"), json::parse(R"({"М":{}})"));
  EXPECT_EQ(setting("point_rates"), json::parse(R"({"2026":{"Н":"3.00"}})"));
  EXPECT_EQ(setting("point_rate_reasons"), json::parse(R"({"2026":{"Н":"решение маслихата"}})"));
  EXPECT_EQ(fails([&] { book.book->save_point("Н", "2026", "", "", {{"city", "x"}}, std::string()); }), taken);
  EXPECT_EQ(fails([&] { book.book->save_point("М", "2027", "", "", json::object(), std::string()); }), taken);
  // Without a previous name nothing is checked: a rate for a name and requisites merged in.
  book.book->save_point("М", "2027", "2.00", "р", {{"city", "Астана"}}, std::nullopt);
  // The empty rate takes out the 2.00 saved for 2027 just before but leaves that year's empty
  // object, while ugd joins the stored city.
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

  // The call gives only 2026 and no requisites, yet the 2025 rate and the stored city must move to
  // the new name too. The third operation belongs to В, so it keeps its payload and gets no audit
  // row.
  book.book->save_point("Б", "2026", "3.00", "р26", json::object(), std::string("А"));
  EXPECT_EQ(setting("points"), json::parse(R"({"Б":{"city":"Астана"}})"));
  EXPECT_EQ(setting("point_rates"), json::parse(R"({"2025":{"Б":"2.00"},"2026":{"Б":"3.00"}})"));
  EXPECT_EQ(setting("point_rate_reasons"), json::parse(R"({"2025":{"Б":"р25"},"2026":{"Б":"р26"}})"));
  EXPECT_EQ(setting("profile"), json::parse(R"({"point":"Б"})"));
  EXPECT_EQ(book.raw().rows("SELECT payload FROM operations ORDER BY id"),
            (Rows{{R"({"point":"Б"})"}, {R"({"point":"Б"})"}, {R"({"point":"В"})"}, {R"({"point":"Б"})"}}));
  // Operations and employees are audited before the settings, which follow in key order; the count
  // taken earlier cuts off the rows of the setup.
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

  // No А is left after the rename, so a caller that still passes it works from an outdated card
  // and is told to open it again.
  EXPECT_EQ(fails([&] { book.book->save_point("Г", "2026", "", "", json::object(), std::string("А")); }),
            "Точка уже была изменена. Откройте её карточку заново.");
  // A name that only records use is refused, and nothing changes.
  const auto audit_rows = book.raw().count("audit");
  // В stands in no settings table, only in the third operation. Accepting it would put the records
  // of two points under one name, with nothing left to tell them apart. The same goes for Д below,
  // which only the profile names.
  EXPECT_EQ(fails([&] { book.book->save_point("В", "2026", "", "", json::object(), std::string("Б")); }), taken);
  EXPECT_EQ(book.raw().count("audit"), audit_rows);
  EXPECT_EQ(book.raw().value("SELECT payload FROM operations WHERE id=1"), R"({"point":"Б"})");
  book.book->write_settings({{"profile", {{"point", "Д"}}}});
  EXPECT_EQ(fails([&] { book.book->save_point("Д", "2026", "", "", json::object(), std::string("Б")); }), taken);
}

// A point saved while a table of the points is damaged: the tables it puts
// something into replace the damaged ones, the others stay as they were.
TEST_F(PointsStore, ASaveKeepsTheDamagedTablesItPutsNothingInto) {
  book.raw().exec("INSERT INTO settings VALUES('point_rates','{\"2026\":{\"А\":\"3.00\"}'),"
                  "('point_rate_reasons','[]'),('points','{')");
  // An empty rate normally leaves an empty year object behind, as for М above. Over a damaged
  // table even that is held back, so the old text survives and nothing is audited.
  book.book->save_point("Б", "2026", "", "", json::object(), std::nullopt);
  EXPECT_EQ(book.raw().rows("SELECT id,value FROM settings ORDER BY id"),
            (Rows{{"point_rate_reasons", "[]"}, {"point_rates", R"({"2026":{"А":"3.00"})"}, {"points", "{"}}));
  EXPECT_EQ(book.raw().count("audit"), 0);

  book.book->save_point("Б", "2026", "", "", {{"city", "Астана"}}, std::string());
  EXPECT_EQ(setting("points"), json::parse(R"({"Б":{"city":"Астана"}})"));
  EXPECT_EQ(book.raw().value("SELECT value FROM settings WHERE id='point_rates'"), R"({"2026":{"А":"3.00"})");
  EXPECT_EQ(book.raw().value("SELECT before FROM audit WHERE subject='points'"), "{");

  // Giving the point's own name as the previous one makes this an edit, so the name does not clash
  // with itself. The new rate replaces the damaged table, and the 3.00 of А remains only in the
  // audit row.
  book.book->save_point("Б", "2026", "2.50", "решение", json::object(), std::string("Б"));
  EXPECT_EQ(setting("point_rates"), json::parse(R"({"2026":{"Б":"2.50"}})"));
  EXPECT_EQ(setting("point_rate_reasons"), json::parse(R"({"2026":{"Б":"решение"}})"));
  EXPECT_EQ(book.raw().rows("SELECT subject,before FROM audit WHERE subject LIKE 'point_rate%' ORDER BY id"),
            (Rows{{"point_rate_reasons", "[]"}, {"point_rates", R"({"2026":{"А":"3.00"})"}}));
}

TEST_F(PointsStore, AnEmptyRateRemovesOnlyThatYear) {
  book.book->save_point("А", "2026", "3.00", "р26", json::object(), std::nullopt);
  book.book->save_point("А", "2025", "2.00", "р25", json::object(), std::nullopt);
  // The reason goes with the rate: the old р26 is removed, and a reason passed along with an empty
  // rate is not stored.
  book.book->save_point("А", "2026", "", "ignored", json::object(), std::string("А"));
  EXPECT_EQ(setting("point_rates"), json::parse(R"({"2025":{"А":"2.00"},"2026":{}})"));
  EXPECT_EQ(setting("point_rate_reasons"), json::parse(R"({"2025":{"А":"р25"},"2026":{}})"));
}

TEST(PointNames, UseAndRename) {
  const json points = {{"А", json::object()}};
  const json rates = {{"2026", {{"Б", "3"}}}, {"2025", "not an object"}};
  EXPECT_TRUE(point_name_used(points, rates, "А"));
  EXPECT_TRUE(point_name_used(points, rates, "Б"));
  // A year whose value is not an object is passed over, so its text is not mistaken for a point
  // name. Null tables hold no names.
  EXPECT_FALSE(point_name_used(points, rates, "not an object"));
  EXPECT_FALSE(point_name_used(json(), json(), "А"));
  json object = {{"a", 1}, {"b", 2}};
  // An existing target is overwritten: b held 2 and ends with the 1 of a. Code that must keep the
  // target has to check the name before renaming.
  rename_member(object, "a", "b");
  EXPECT_EQ(object, json::parse(R"({"b":1})"));
  // A missing source member changes nothing and creates no y; a value that is not an object is
  // left alone as well.
  rename_member(object, "x", "y");
  json text = "a";
  rename_member(text, "a", "b");
  EXPECT_EQ(object, json::parse(R"({"b":1})"));
  EXPECT_EQ(text, "a");
}

}  // namespace
}  // namespace soleprop
