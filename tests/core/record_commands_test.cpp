#include <gtest/gtest.h>

#include "application_fixture.h"
#include "core/operation_rules.h"

namespace soleprop {
namespace {

class RecordCommands : public ::testing::Test {
 protected:
  std::string refusal(std::string_view command, const json& payload) {
    try {
      app.write(command, payload);
    } catch (const std::exception& error) {
      return error.what();
    }
    return "<no exception>";
  }
  json stored_operation(std::int64_t id) { return *find_operation_by_id(app.book.list("operations"), id); }

  testing::BookFolder folder;
  Application app{folder.path()};
};

TEST_F(RecordCommands, DispatcherChecksThePayloadThenTheName) {
  EXPECT_EQ(refusal("refresh", json::array()), "Проверьте данные формы.");
  EXPECT_EQ(refusal("nothing", "text"), "Проверьте данные формы.");
  EXPECT_EQ(refusal("Operation", json::object()), "Действие не найдено.");
  EXPECT_EQ(app.write("refresh", {{"anything", 1}}), json::object());
}

TEST_F(RecordCommands, ManualOperationIsStoredNormalised) {
  const json result = app.write("operation", {{"kind", "expense"}, {"amount", "500"}, {"date", "2026-02-03"}});
  const json stored = stored_operation(result.at("id"));
  EXPECT_EQ(stored["source"], "manual");
  EXPECT_EQ(stored["amount"], -50000);
  EXPECT_EQ(stored["movement"], "2026-02-03");

  const json edited =
      app.write("operation", {{"id", result["id"]}, {"kind", "income"}, {"amount", "7"}, {"movement", "2026-02-04"}});
  EXPECT_EQ(edited, result);
  EXPECT_EQ(stored_operation(result["id"])["amount"], 700);
  EXPECT_EQ(stored_operation(result["id"])["movement"], "2026-02-04");
}

TEST_F(RecordCommands, EditOfAMissingOperation) {
  EXPECT_EQ(refusal("operation", {{"id", 99}, {"amount", "1"}, {"date", "2026-01-01"}}),
            "Выберите назначение операции.");
  EXPECT_EQ(refusal("operation", {{"id", 99}, {"kind", "income"}, {"amount", "1"}, {"date", "2026-01-01"}}),
            "Операция не найдена.");
  EXPECT_EQ(app.book.list("operations"), json::array());
}

TEST_F(RecordCommands, ImportedOperationKeepsWhatItsFileSaid) {
  json row = testing::statement_row(4, "2026-03-02", 150000, "income", "bank");
  row["fee"] = 300;
  row["settlement_date"] = "2026-03-01";
  const json statement = testing::statement_of("march.csv", "bytes", json::array({row}));
  const json payload = {{"kind", "income"}, {"file", "march.csv"}, {"account", "bank"}};
  ASSERT_EQ(app.book.import(statement, "bank", "bytes", json::array({normalize_operation(payload, row)})), 1);
  const std::int64_t id = app.book.list("operations").at(0).at("id");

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

  app.write("operation",
            {{"id", id}, {"kind", "settlement"}, {"amount", "1"}, {"date", "2026-03-02"}, {"settlement_date", ""}});
  EXPECT_EQ(stored_operation(id)["settlement_date"], "");
  EXPECT_EQ(stored_operation(id)["amount"], 150000);
}

}  // namespace
}  // namespace soleprop
