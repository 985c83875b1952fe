#include <gtest/gtest.h>

#include "application_fixture.h"

namespace soleprop {
namespace {

// A book with an income, an expense, a refund beyond the half-year's income
// (so that its original sale's date is read) and one employee's accrual,
// then edited by another program.
class EditedBook {
 public:
  explicit EditedBook(const std::string& sql) {
    {
      Application app(folder_.path());
      testing::write_declaration_requisites(app.book, {});
      app.write("operation", {{"kind", "income"}, {"amount", "100"}, {"date", "2026-03-02"}});
      app.write("operation", {{"kind", "expense"}, {"amount", "10"}, {"date", "2026-03-03"}});
      app.write("operation",
                {{"kind", "refund"}, {"amount", "500"}, {"date", "2026-03-04"}, {"original_date", "2025-12-01"}});
      const json employee =
          app.write("employee", {{"name", "Иванов Иван"}, {"iin", "900101300124"}, {"birth", "1990-01-01"}});
      app.write("payroll",
                {{"employee", employee["id"]}, {"month", "2026-03"}, {"gross", "300000"}, {"paid_date", "2026-03-31"}});
    }
    testing::edit_book(folder_.path(), sql);
  }
  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  testing::BookFolder folder_;
};

std::string refusal(Application& app, const char* form) {
  return testing::thrown_text<std::exception>([&] { app.declaration(form, 2026, 1, false, false, nullptr, {}); });
}

// Where a failing record shows: listed among the snapshot's errors, as the
// snapshot's own failure, or not in the snapshot at all.
enum class InSnapshot { listed, thrown, absent };

// A record that another program edited into a value the calculation cannot
// read names itself, by its table and number or its employee and month,
// before the reading's own message: in the snapshot and in each form that
// reads it.
TEST(RecordFailure, AnEditedRecordIsNamedWhereverItFails) {
  const std::string accrual = "Сотрудник № 1 (Иванов Иван), начисление за 2026-03: ";
  const struct {
    const char* sql;
    std::string message;
    InSnapshot snapshot;
    bool form_910;  // refused by form 910 of the first half-year
  } edits[] = {
      {R"(UPDATE operations SET payload=json_set(payload,'$.date','x') WHERE id=1)",
       "Операция № 1 (таблица operations): Укажите дату ГГГГ-ММ-ДД.", InSnapshot::listed, true},
      {R"(UPDATE operations SET payload=json_set(payload,'$.amount','сто') WHERE id=1)",
       "Операция № 1 (таблица operations): Для расчёта требуется целое значение.", InSnapshot::listed, true},
      {R"(UPDATE operations SET payload=json_set(payload,'$.accrual_start','2026-13-01') WHERE id=2)",
       "Операция № 2 (таблица operations): Укажите действительную календарную дату.", InSnapshot::listed, true},
      {R"(UPDATE operations SET payload=json_set(payload,'$.original_date','x') WHERE id=3)",
       "Операция № 3 (таблица operations): Укажите дату ГГГГ-ММ-ДД.", InSnapshot::listed, true},
      {R"(UPDATE payroll SET payload=json_set(payload,'$.gross',-5))",
       accrual + "Суммы должны быть целыми неотрицательными значениями в тиынах.", InSnapshot::thrown, true},
      {R"(UPDATE payroll SET payload=json_set(payload,'$.paid_date','x'))",
       accrual + "Дата должна быть в формате ГГГГ-ММ-ДД.", InSnapshot::absent, false},
      // The month is the table's own column: named as it stands.
      {"UPDATE payroll SET month='2026-3'",
       "Сотрудник № 1 (Иванов Иван), начисление за 2026-3: Укажите дату в формате ГГГГ-ММ-ДД.", InSnapshot::thrown,
       true},
      {R"(UPDATE employees SET payload=json_set(payload,'$.birth','x'))", accrual + "Укажите дату ГГГГ-ММ-ДД.",
       InSnapshot::thrown, true},
  };
  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.sql);
    const EditedBook book(edit.sql);
    Application app(book.path());
    const std::string snapshot_failure = testing::thrown_text<std::exception>([&] {
      const json snapshot = app.snapshot("2026-01-01", "2026-06-30");
      const json expected = edit.snapshot == InSnapshot::listed ? json::array({edit.message}) : json::array();
      EXPECT_EQ(snapshot["errors"], expected);
      // The lists stay, for the user to find the record in them.
      EXPECT_EQ(snapshot["operations"].size(), 3u);
    });
    EXPECT_EQ(snapshot_failure, edit.snapshot == InSnapshot::thrown ? edit.message : "<no exception>");
    EXPECT_EQ(refusal(app, "910"), edit.form_910 ? edit.message : "<no exception>");
    EXPECT_EQ(refusal(app, "200"), edit.message);
  }
}

TEST(RecordFailure, TheNameIsInTheInterfaceLanguage) {
  const EditedBook book(R"(UPDATE operations SET payload=json_set(payload,'$.date','x') WHERE id=1;
                           UPDATE employees SET payload=json_set(payload,'$.name',''))");
  Application app(book.path());
  const testing::LanguageScope english(2);
  EXPECT_EQ(app.snapshot("2026-01-01", "2026-06-30")["errors"],
            json::array({"Transaction No. 1 (table operations): Enter the date in YYYY-MM-DD format."}));
  testing::edit_book(book.path(), R"(UPDATE operations SET payload=json_set(payload,'$.date','2026-03-02') WHERE id=1;
                                     UPDATE employees SET payload=json_set(payload,'$.birth','x'))");
  // A card without a name is named by its number alone.
  EXPECT_EQ(testing::thrown_text<std::exception>([&] { app.snapshot("2026-01-01", "2026-06-30"); }),
            "Employee No. 1, accrual for 2026-03: Enter the date in YYYY-MM-DD format.");
}

}  // namespace
}  // namespace soleprop
