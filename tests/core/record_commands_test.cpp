/*
 * Sends the operation, employee, payroll and payroll_method commands through Application::write
 * and checks what the book then holds. gtest builds the fixture anew for each test, so a test
 * starts with its own folder and application and sees only its own records. Refused payloads are
 * compared by the exact message, accepted ones by the JSON read back from the book. Some tests end
 * a run of refusals by checking that the list is still empty, which shows that a refusal writes
 * nothing. Amounts are typed as text and stored as integers a hundred times larger.
 */
#include <gtest/gtest.h>

#include "application_fixture.h"
#include "core/operation_rules.h"

namespace soleprop {
namespace {

class RecordCommands : public ::testing::Test {
 protected:
  std::string refusal(std::string_view command, const json& payload) {
    return testing::write_refusal(app, command, payload);
  }
  // The id must belong to a stored operation, because the lookup result is dereferenced at once.
  json stored_operation(std::int64_t id) { return *find_operation_by_id(app.book.list("operations"), id); }

  // Must stay above app: members are built in order of declaration, and app opens the path of this
  // folder. They are destroyed in reverse, so the application goes first.
  testing::BookFolder folder;
  Application app{folder.path()};
};

// The shape of the payload is checked before the name: "nothing" with a text gets the form
// message, not the one for an unknown action. Names are case-sensitive, and refresh ignores
// members it does not know.
TEST_F(RecordCommands, DispatcherChecksThePayloadThenTheName) {
  EXPECT_EQ(refusal("refresh", json::array()), "Проверьте данные формы.");
  EXPECT_EQ(refusal("nothing", "text"), "Проверьте данные формы.");
  EXPECT_EQ(refusal("Operation", json::object()), "Действие не найдено.");
  EXPECT_EQ(app.write("refresh", {{"anything", 1}}), json::object());
}

// The kind decides the sign: "500" typed for an expense is stored as -50000. With no movement
// given, the date fills it.
TEST_F(RecordCommands, ManualOperationIsStoredNormalised) {
  const json result = app.write("operation", {{"kind", "expense"}, {"amount", "500"}, {"date", "2026-02-03"}});
  const json stored = stored_operation(result.at("id"));
  EXPECT_EQ(stored["source"], "manual");
  EXPECT_EQ(stored["amount"], -50000);
  EXPECT_EQ(stored["movement"], "2026-02-03");

  // An id in the payload makes this an edit of that record, answered with the same JSON as its
  // creation. The new kind turns the sign, so "7" becomes +700.
  const json edited =
      app.write("operation", {{"id", result["id"]}, {"kind", "income"}, {"amount", "7"}, {"movement", "2026-02-04"}});
  EXPECT_EQ(edited, result);
  EXPECT_EQ(stored_operation(result["id"])["amount"], 700);
  EXPECT_EQ(stored_operation(result["id"])["movement"], "2026-02-04");
}

// The kind is checked before the record is looked up, so the same missing id 99 gives two
// different messages.
TEST_F(RecordCommands, EditOfAMissingOperation) {
  EXPECT_EQ(refusal("operation", {{"id", 99}, {"amount", "1"}, {"date", "2026-01-01"}}),
            "Выберите назначение операции.");
  EXPECT_EQ(refusal("operation", {{"id", 99}, {"kind", "income"}, {"amount", "1"}, {"date", "2026-01-01"}}),
            "Операция не найдена.");
  // A failed edit must not create a record under the id it was given.
  EXPECT_EQ(app.book.list("operations"), json::array());
}

TEST_F(RecordCommands, ImportedOperationKeepsWhatItsFileSaid) {
  // Row amounts are already in stored units: 150000 here is read back as 150000, unlike the typed
  // texts of the commands.
  json row = testing::statement_row(4, "2026-03-02", 150000, "income", "bank");
  row["fee"] = 300;
  row["settlement_date"] = "2026-03-01";
  const json statement = testing::statement_of("march.csv", "bytes", json::array({row}));
  const json payload = {{"kind", "income"}, {"file", "march.csv"}, {"account", "bank"}};
  ASSERT_EQ(app.book.import(statement, "bank", "bytes", json::array({normalize_operation(payload, row)})), 1);
  const std::int64_t id = app.book.list("operations").at(0).at("id");

  // Only the kind and the date may change on an imported operation. The other values here differ
  // from the file's on purpose: "1" would show up as 100 if the edit took it.
  app.write("operation", {{"id", id},
                          {"kind", "settlement"},
                          {"amount", "1"},
                          {"movement", "2026-05-05"},
                          {"date", "2026-05-06"},
                          {"file", "other.csv"},
                          {"line", 9}});
  json stored = stored_operation(id);
  EXPECT_EQ(stored["kind"], "settlement");
  EXPECT_EQ(stored["date"], "2026-05-06");
  EXPECT_EQ(stored["amount"], 150000);
  EXPECT_EQ(stored["movement"], "2026-03-02");
  EXPECT_EQ(stored["fee"], 300);
  EXPECT_EQ(stored["file"], "march.csv");
  EXPECT_EQ(stored["line"], 4);
  EXPECT_EQ(stored["settlement_date"], "2026-03-01");

  // A settlement date left out, as in the edit above, keeps the file's value, while an empty one
  // clears it.
  app.write("operation",
            {{"id", id}, {"kind", "settlement"}, {"amount", "1"}, {"date", "2026-03-02"}, {"settlement_date", ""}});
  EXPECT_EQ(stored_operation(id)["settlement_date"], "");
  EXPECT_EQ(stored_operation(id)["amount"], 150000);
}

TEST_F(RecordCommands, EmployeeCitizenshipAndForeignWorker) {
  struct Case {
    const char* citizenship;
    bool flag;
    const char* stored;
    bool foreign;
  };
  // The code is trimmed and put in upper case, and then outweighs the flag: "de" is foreign even
  // with the flag off. Without a code the flag alone decides.
  const Case cases[] = {{"kz", false, "KZ", false},
                        {"de", false, "DE", true},
                        {"", true, "", true},
                        {"", false, "", false},
                        {" uz ", true, "UZ", true}};
  for (const Case& c : cases) {
    const json result = app.write(
        "employee",
        {{"name", "Асель"}, {"citizenship", c.citizenship}, {"foreign_worker", c.flag}, {"salary", "150000"}});
    const json card = *find_operation_by_id(app.book.list("employees"), result.at("id"));
    EXPECT_EQ(card["citizenship"], c.stored) << c.citizenship;
    EXPECT_EQ(card["foreign_worker"], c.foreign) << c.citizenship;
    EXPECT_EQ(card["salary"], 15000000);
  }
  // A flag that contradicts "kz" is refused rather than corrected, unlike the missing flag of "de"
  // above.
  EXPECT_EQ(refusal("employee", {{"name", "А"}, {"citizenship", "kz"}, {"foreign_worker", true}}),
            "Проверьте гражданство и признак иностранного работника.");
  EXPECT_EQ(refusal("employee", {{"name", "А"}, {"citizenship", "KAZ"}}),
            "Введите двухбуквенный код страны гражданства.");
  EXPECT_EQ(refusal("employee", {{"name", "А"}, {"citizenship", "К1"}}),
            "Введите двухбуквенный код страны гражданства.");
}

// A name of blanks counts as empty. "12345678901x" has the right length of twelve, so the
// characters are checked as well as their number.
TEST_F(RecordCommands, EmployeeChecks) {
  EXPECT_EQ(refusal("employee", {{"name", "  "}}), "Укажите имя сотрудника.");
  EXPECT_EQ(refusal("employee", {{"name", "А"}, {"iin", "12345678901"}}), "ИИН сотрудника должен содержать 12 цифр.");
  EXPECT_EQ(refusal("employee", {{"name", "А"}, {"iin", "12345678901x"}}), "ИИН сотрудника должен содержать 12 цифр.");
  EXPECT_EQ(refusal("employee", {{"name", "А"}, {"birth", "1990-02-30"}}), "Укажите действительную дату.");
  EXPECT_EQ(
      refusal("employee", {{"name", "А"}, {"benefits", {{"periods", {{{"kind", "x"}, {"from", "2026-01-01"}}}}}}}),
      "Выберите вид пенсии.");
  EXPECT_EQ(refusal("employee", {{"name", "А"}, {"disability", "нет"}}), "Проверьте сведения об инвалидности.");
  // None of the refused cards above may have been stored in part.
  EXPECT_EQ(app.book.list("employees"), json::array());
  // An empty IIN is allowed, so the rule of twelve digits applies once something is typed.
  EXPECT_NO_THROW(app.write("employee", {{"name", "А"}, {"iin", ""}, {"birth", "1990-02-28"}}));
}

TEST_F(RecordCommands, AccrualNamesItsEmployeeByAWholeNumberOnly) {
  const std::int64_t id = app.write("employee", {{"name", "Асель"}, {"birth", "1990-05-01"}}).at("id");
  const std::string text = std::to_string(id);
  const json accrual = {{"month", "2026-02"}, {"gross", "300000"}, {"paid_date", "2026-02-28"}};

  // A form may send the id as text; it is stored as a number, so that later comparisons with the
  // card's id hold.
  json by_text = accrual;
  by_text["employee"] = text;
  app.write("payroll", by_text);
  json stored = app.book.payroll();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["employee"], id);
  EXPECT_EQ(stored[0]["gross"], 30000000);

  // A fraction or a flag is no employee: neither may be cut down to some card's id.
  for (const json& wrong : {json(static_cast<double>(id) + 0.9), json(true), json(text + "a")}) {
    // Another month than the stored accrual's, so that a payload taken by mistake could not pass
    // for a rewrite of February.
    json payload = accrual;
    payload["month"] = "2026-03";
    payload["employee"] = wrong;
    EXPECT_EQ(refusal("payroll", payload), "Укажите целое число.") << wrong.dump();
  }
  // A whole number without a card and a null both ask to choose an employee, not to enter a
  // number.
  json unknown = accrual;
  unknown["employee"] = id + 100;
  EXPECT_EQ(refusal("payroll", unknown), "Выберите сотрудника.");
  unknown["employee"] = nullptr;
  EXPECT_EQ(refusal("payroll", unknown), "Выберите сотрудника.");
  EXPECT_EQ(app.book.payroll().size(), 1u);
}

TEST_F(RecordCommands, AccrualChecks) {
  const std::int64_t id = app.write("employee", {{"name", "Асель"}}).at("id");
  const json accrual = {{"month", "2026-02"}, {"employee", id}, {"gross", "100"}};
  // Overwrites members of a valid accrual, so each refusal below comes from the one member that
  // was changed.
  auto with = [&](json extra) {
    json payload = accrual;
    payload.update(extra);
    return payload;
  };
  EXPECT_EQ(refusal("payroll", with({{"month", "2026-13"}})), "Укажите действительную дату.");
  // The month exists in the calendar, but its year has no rules, which gives a different message
  // from month 13.
  EXPECT_EQ(refusal("payroll", with({{"month", "2031-01"}})),
            "Нет проверенных правил на 2031 год. Добавьте пакет для этого периода.");
  EXPECT_EQ(refusal("payroll", with({{"gross", "-1"}})), "Начисление и вычет должны быть неотрицательными.");
  // The smallest step below zero, typed with a decimal comma; a gross of "0" is accepted further
  // down.
  EXPECT_EQ(refusal("payroll", with({{"extra", "-0,01"}})), "Начисление и вычет должны быть неотрицательными.");
  EXPECT_EQ(refusal("payroll", with({{"paid_date", "28.02.2026"}})), "Укажите дату в формате ГГГГ-ММ-ДД.");

  // Without a change of benefit status within the month a split is not kept.
  app.write("payroll", with({{"gross", "0"},
                             {"benefit_split", {{"2026-02-01", 5}}},
                             {"exemptions", {"opv", "x", "iit"}},
                             {"assessed_on", ""}}));
  // An empty assessment date is dropped rather than stored as empty text, and the unknown
  // exemption "x" is left out while the others keep their order.
  const json stored = app.book.payroll().at(0);
  EXPECT_FALSE(stored.contains("benefit_split"));
  EXPECT_FALSE(stored.contains("assessed_on"));
  EXPECT_EQ(stored["exemptions"], json({"opv", "iit"}));
}

// The method is matched with its case, and the month needs two digits.
TEST_F(RecordCommands, PayrollMethod) {
  EXPECT_EQ(refusal("payroll_method", {{"month", "2026-02"}, {"method", "Unified"}}),
            "Выберите порядок обложения зарплаты.");
  EXPECT_EQ(refusal("payroll_method", {{"month", "2026-2"}, {"method", "unified"}}),
            "Укажите дату в формате ГГГГ-ММ-ДД.");
  const std::int64_t id = app.write("employee", {{"name", "Асель"}}).at("id");
  app.write("payroll", {{"month", "2026-02"}, {"employee", id}, {"gross", "100"}});
  app.write("payroll_method", {{"month", "2026-02"}, {"method", "unified"}});
  // The accrual was written before the method was chosen, yet it is read back as unified: the
  // choice reaches accruals already in the book.
  EXPECT_EQ(app.book.payroll().at(0)["unified"], true);
}

}  // namespace
}  // namespace soleprop
