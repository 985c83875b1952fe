/*
 * Drives statement import through Application in its two steps, preview and commit. A preview
 * reads the file, stores nothing and hands out a key; a commit sends that key back with one entry
 * per previewed row, null for a row left out and an object of edits for a row to store. The
 * fixture gives each test its own book folder and a clock moved by hand, so session ages are
 * checked without waiting. Refusals are compared by their exact text, so rewording a message fails
 * here.
 */
#include <gtest/gtest.h>

#include "application_fixture.h"
#include "import/statement_reader.h"

namespace soleprop {

namespace {

using namespace std::chrono_literals;

// Three rows, so a well-formed commit list has three entries. The first amount, 150000, is stored
// as 15000000, a hundred times larger.
const std::string march =
    "Дата;Сумма;Описание\n02.03.2026;150000;Оплата от покупателя\n03.03.2026;-20000;Аренда\n"
    "04.03.2026;-500;Комиссия банка\n";

class ImportSessions : public ::testing::Test {
 protected:
  // Returns a marker instead of failing when nothing is thrown, so the caller's EXPECT_EQ shows
  // the missing refusal beside the expected text.
  std::string refusal(const std::function<void()>& action) {
    try {
      action();
    } catch (const std::exception& error) {
      return error.what();
    }
    return "<no exception>";
  }
  std::string preview_key(const std::string& file = march) {
    return app.preview_import(file, "march.csv", "bank", nullptr).at("key");
  }
  json commit(const std::string& key, json rows) { return app.write("commit", {{"key", key}, {"rows", rows}}); }

  testing::BookFolder folder;
  // The previews' clock, moved on by the tests.
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  // Members are initialised in the order declared, so the folder must stand before the application
  // that takes its path. The lambda reads the member at each call, which lets a test move the time
  // after construction.
  Application app{folder.path(), Application::Reading::what_the_period_rests_on, [this] { return now; }};
};

TEST_F(ImportSessions, PreviewWritesNothingAndCommitStoresTheTickedRows) {
  const json preview = app.preview_import(march, "C:\\data\\march.csv", "bank", nullptr);
  const std::string key = preview.at("key");
  EXPECT_EQ(key.size(), 48u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(preview["name"], "march.csv");
  ASSERT_EQ(preview["rows"].size(), 3u);
  // The statement as read, with the key and a flag in each row.
  json expected = read_statement(march, "march.csv", "bank", nullptr);
  expected["key"] = key;
  for (json& row : expected["rows"]) row["duplicate"] = false;
  EXPECT_EQ(preview, expected);
  EXPECT_EQ(app.book.list("operations"), json::array());
  // A second preview of the same file gets its own key and leaves the first session open: the
  // commit below still uses the first key.
  EXPECT_NE(app.preview_import(march, "march.csv", "bank", nullptr)["key"], key);

  // The entries match the previewed rows by position. From the last one only the kind is taken:
  // its amount and line are ignored, as the stored operation keeps those of the preview.
  const json edits = {json::object(), nullptr, {{"kind", "fee"}, {"amount", "1"}, {"line", 99}}};
  EXPECT_EQ(commit(key, edits), json({{"added", 2}}));
  const json stored = app.book.list("operations");
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]["file"], "march.csv");
  EXPECT_EQ(stored[0]["account"], "bank");
  EXPECT_EQ(stored[0]["amount"], 15000000);
  EXPECT_EQ(stored[0]["description"], "Оплата от покупателя");
  EXPECT_EQ(stored[1]["kind"], "fee");
  EXPECT_EQ(stored[1]["amount"], preview["rows"][2]["amount"]);
  EXPECT_EQ(stored[1]["line"], preview["rows"][2]["line"]);
  // A successful commit ends its session, so sending the same key twice cannot store the rows
  // twice.
  EXPECT_EQ(refusal([&] { commit(key, edits); }), "Обновите предпросмотр файла.");

  // Some rows stored: a new preview marks them; all stored: the file is refused.
  const json again = app.preview_import(march, "march.csv", "bank", nullptr);
  EXPECT_EQ(again["rows"][0]["duplicate"], true);
  EXPECT_EQ(again["rows"][1]["duplicate"], false);
  EXPECT_EQ(again["rows"][2]["duplicate"], true);
  EXPECT_EQ(refusal([&] { app.preview_import(march, "march.csv", "pos", nullptr); }),
            "Этот файл уже загружен как другой вид выписки.");
  EXPECT_EQ(commit(again["key"], {nullptr, json::object(), nullptr}), json({{"added", 1}}));
  EXPECT_EQ(refusal([&] { app.preview_import(march, "march.csv", "bank", nullptr); }),
            "Все строки этого файла уже загружены.");
}

// Ends with a successful commit under the key used for the refused ones, which shows that none of
// them closed the session.
TEST_F(ImportSessions, RefusalsKeepTheSession) {
  EXPECT_EQ(refusal([&] { app.preview_import(march, "march.csv", "Bank", nullptr); }),
            "Укажите выписку счёта или отчёт POS.");
  const std::string key = preview_key();
  EXPECT_EQ(refusal([&] { commit(key + "0", {nullptr, nullptr, nullptr}); }), "Обновите предпросмотр файла.");
  EXPECT_EQ(refusal([&] { commit(key, {nullptr, nullptr}); }), "Состав файла изменился. Загрузите его заново.");
  EXPECT_EQ(refusal([&] { app.write("commit", {{"key", key}}); }), "Состав файла изменился. Загрузите его заново.");
  EXPECT_EQ(refusal([&] {
              app.write("commit", {{"key", key}, {"rows", "all"}});
            }),
            "Состав файла изменился. Загрузите его заново.");
  EXPECT_EQ(refusal([&] { commit(key, {nullptr, nullptr, nullptr}); }), "Новых строк для импорта нет.");
  // The first row is acceptable and the second is not. The empty list below shows that a refusal
  // stores none of the rows, not even those before the bad one.
  EXPECT_EQ(refusal([&] {
              commit(key, {json::object(), {{"kind", "gift"}}, nullptr});
            }),
            "Выберите назначение операции.");
  EXPECT_EQ(app.book.list("operations"), json::array());
  // Spaces around the key are ignored, while the extra digit tried above makes it unknown.
  EXPECT_EQ(commit("  " + key + " ", {nullptr, json::object(), nullptr}), json({{"added", 1}}));
}

TEST_F(ImportSessions, AccountOfAnImportedRow) {
  const std::string bank_key = preview_key();
  // For a bank statement the channel does not move the money: the second row stays on the bank
  // account despite its cash channel, and only the third, which names an account, goes to cash.
  commit(bank_key, {{{"channel", "qr"}}, {{"channel", "cash"}}, {{"channel", "cash"}, {"account", "cash"}}});
  json stored = app.book.list("operations");
  EXPECT_EQ(stored[0]["account"], "bank");
  EXPECT_EQ(stored[1]["account"], "bank");
  EXPECT_EQ(stored[2]["account"], "cash");

  const std::string sales = "Дата;Сумма;Описание\n05.03.2026;1000;Продажа\n05.03.2026;2000;Продажа наличными\n";
  const std::string pos_key = app.preview_import(sales, "pos.csv", "pos", nullptr).at("key");
  // For a POS report the channel decides when no account is named: the qr sale gets an empty
  // account and the cash sale goes to cash.
  commit(pos_key, {{{"channel", "qr"}}, {{"channel", "cash"}}});
  stored = app.book.list("operations");
  ASSERT_EQ(stored.size(), 5u);
  EXPECT_EQ(stored[3]["account"], "");
  EXPECT_EQ(stored[4]["account"], "cash");
  EXPECT_EQ(stored[3]["source"], "pos");
}

TEST_F(ImportSessions, AtMostFiveSessionsOfAtMostThirtyMinutes) {
  // One preview a second: the sixth drops the oldest.
  std::vector<std::string> keys;
  // Previews are made at seconds 0 to 5 and the clock ends at 6. Nothing is committed, so the same
  // file can be previewed each time.
  for (int i = 0; i < 6; ++i) {
    keys.push_back(preview_key());
    now += 1s;
  }
  EXPECT_EQ(refusal([&] { commit(keys[0], {nullptr, nullptr, nullptr}); }), "Обновите предпросмотр файла.");
  // A commit with every row left out probes a session without ending it: a live one answers that
  // there are no new rows, a dropped one asks for a new preview.
  EXPECT_EQ(refusal([&] { commit(keys[1], {nullptr, nullptr, nullptr}); }), "Новых строк для импорта нет.");

  // Over 30 minutes old at the next preview: dropped; 30 minutes and less:
  // kept. Four remain, so no other session has to go.
  now += 30min - 3s;
  // The clock now stands at 30 min 3 s. The sessions made at seconds 1 and 2 are 30 min 2 s and 30
  // min 1 s old and go; the one made at second 3 is exactly 30 minutes old and stays.
  const std::string seventh = preview_key();
  for (const std::string& dropped : {keys[1], keys[2]}) {
    EXPECT_EQ(refusal([&] { commit(dropped, {nullptr, nullptr, nullptr}); }), "Обновите предпросмотр файла.");
  }
  for (const std::string& kept : {keys[3], keys[4], keys[5]}) {
    EXPECT_EQ(refusal([&] { commit(kept, {nullptr, nullptr, nullptr}); }), "Новых строк для импорта нет.");
  }

  // A commit does not look at the age of its session.
  now += 40min;
  EXPECT_EQ(commit(seventh, {json::object(), nullptr, nullptr}), json({{"added", 1}}));
}

TEST_F(ImportSessions, ReaderRefusalsPassThrough) {
  EXPECT_EQ(refusal([&] { app.preview_import("", "empty.csv", "bank", nullptr); }), "Файл пуст.");
  EXPECT_EQ(refusal([&] { app.preview_import(march, "march.csv", "bank", json::array()); }),
            "Некорректные настройки колонок.");
}

}  // namespace
}  // namespace soleprop
